// The editor session on the page: the save indicator, the title field, Back,
// Ctrl+S, the unload guard, the recovery question and the titleless-draft
// card, over the session of session-logic.js. The editor state is handed in, so
// this module works over whichever editor the page builds.
import { makeEditorSession, TEXTS } from './session-logic.js'
import { SAVE_STATES } from './save-states.js'
import { relTime } from './rel-time.js'
import { makeWriteQueue } from './write-queue.js'
import { makeRescueStore } from './rescue.js'
import { provideAll, caller } from '../../page-registry.js'
import { makeOverlay } from '../../ui/sheet.js'
import { h, fragment } from '../../../src/shared/markup.js'

/** The page's one write queue; the conversation store takes the same one. */
export const writeQueue = makeWriteQueue()

const BACK_LABELS = Object.freeze({ write: '← Write', posts: '← Posts' })

/**
 * Install the session over `win`. `editor` is the editor state adapter of
 * makeEditorSession; `page` holds the page functions {api, toast, showError,
 * brixConfirm, go, setEditorSection, mintPostSession, loadPosts}; `hooks` the
 * later features (see makeEditorSession). Returns the session.
 */
export function installEditorSession ({ win, editor, page, hooks = {} }) {
  const doc = win.document
  const el = id => doc.getElementById(id)
  const isEditorShown = () => doc.body.classList.contains('editor-open')

  function showSaveState ({ state, label }) {
    const status = el('editorStatus')
    const text = el('editorStatusText')
    if (status) {
      status.dataset.save = state
      status.style.setProperty('--save-dot', SAVE_STATES[state].dot)
    }
    if (text) text.textContent = label
  }

  // While no document of the open post is loaded, the canvas, the title and
  // the rail take no input: the author sees the empty document, never the
  // previous post's text under "Loading…".
  function setEditable (on) {
    for (const part of [doc.querySelector('#v-editor .ed-main'), el('editorRail')]) {
      if (!part) continue
      part.inert = !on
      if (on) part.removeAttribute('aria-busy')
      else part.setAttribute('aria-busy', 'true')
    }
  }

  function localStore () {
    try {
      return win.localStorage || null
    } catch (err) {
      // Storage blocked by the browser: the rescue is simply not there.
      console.warn('Local storage is not available:', err)
      return null
    }
  }

  function fields ({ title, meta }) {
    const input = el('editorTitle')
    if (input) input.value = title ?? ''
    for (const [id, value] of [['metaDesc', meta?.description], ['seriesName', meta?.series], ['seriesPart', meta?.seriesPart]]) {
      const field = el(id)
      if (field) field.value = value ?? ''
    }
  }

  const store = localStore()
  const session = makeEditorSession({
    api: page.api,
    editor,
    hooks,
    queue: writeQueue,
    rescue: store ? makeRescueStore(store) : null,
    timers: { setTimeout: (fn, ms) => win.setTimeout(fn, ms), clearTimeout: t => win.clearTimeout(t) },
    now: () => Date.now(),
    ui: {
      showSaveState,
      isChat: () => Boolean(hooks.isChat?.()),
      isEditorShown,
      setEditorSection: s => { page.setEditorSection(s); syncEditorBack() },
      go: view => page.go(view),
      mintPostSession: page.mintPostSession,
      toast: page.toast,
      showError: page.showError,
      confirm: page.brixConfirm,
      askRecovery: opts => askRecovery(win, opts),
      fields,
      showUntitledCard: info => paintUntitledCard(info),
      loadPosts: () => page.loadPosts?.(),
      setEditable,
      // The rail's post actions need a slug; a new post has one from now on.
      slugReserved: caller('syncActionBtns')
    }
  })

  function syncEditorBack () {
    const btn = el('editorBackBtn')
    if (btn) btn.textContent = BACK_LABELS[session.editorSection()] || BACK_LABELS.posts
  }

  function paintUntitledCard (info) {
    const card = untitledCard()
    if (!card) return
    card.replaceChildren()
    card.hidden = !info
    if (!info) return
    const chip = doc.createElement('span')
    chip.className = 'chip'
    chip.textContent = 'Untitled draft'
    const kept = doc.createElement('span')
    kept.className = 'untitled-kept'
    kept.textContent = info.savedAt ? `kept ${relTime(info.savedAt)}` : ''
    const line = doc.createElement('p')
    line.textContent = 'You started a post without a title — your writing was saved and can be picked up here.'
    const open = doc.createElement('button')
    open.type = 'button'
    open.className = 'btn'
    open.textContent = 'Open untitled draft'
    open.addEventListener('click', () => session.openUntitledDraft())
    const discard = doc.createElement('button')
    discard.type = 'button'
    discard.className = 'btn ghost'
    discard.textContent = 'Discard'
    discard.addEventListener('click', () => session.discardUntitledDraft())
    card.append(chip, kept, line, open, discard)
  }

  // The card lives on the New-post view; it is made there when the view has none.
  function untitledCard () {
    let card = el('untitledRecovery')
    const view = el('v-newpost')
    if (!card && view) {
      card = doc.createElement('div')
      card.id = 'untitledRecovery'
      card.className = 'card'
      card.hidden = true
      view.prepend(card)
    }
    return card
  }

  doc.addEventListener('input', e => { if (e.target?.id === 'editorTitle') session.onTitleInput(e.target.value) })
  doc.addEventListener('focusout', e => { if (e.target?.id === 'editorTitle') session.onTitleBlur() })
  doc.addEventListener('click', e => { if (e.target?.closest?.('#editorBackBtn')) session.back() })

  doc.addEventListener('keydown', e => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || String(e.key).toLowerCase() !== 's') return
    e.preventDefault()
    if (isEditorShown()) session.saveNow()
  })

  win.addEventListener('beforeunload', e => {
    if (!session.hasUncapturedWork()) return
    e.preventDefault()
    e.returnValue = ''
  })
  win.addEventListener('pagehide', () => session.onPageHide())

  provideAll({
    startNewPost: seed => session.startNewPost(seed),
    openBlockEditor: slug => session.openBlockEditor(slug),
    openUntitledDraft: () => session.openUntitledDraft(),
    discardUntitledDraft: () => session.discardUntitledDraft(),
    refreshUntitledRecovery: () => session.refreshUntitledRecovery(),
    enterNewPost: () => session.refreshUntitledRecovery(),
    sweepOrphanUntitledThread: () => session.sweepOrphanUntitledThread(),
    relTime
  })
  return Object.assign(session, { syncEditorBack })
}

const recoveries = new WeakMap()

// One recovery dialog per page, built on first use; `ask(resolve)` hands it the next question's answer.
function recoveryDialog (win) {
  let dialog = recoveries.get(win)
  if (dialog) return dialog
  let settle = null
  const surface = makeOverlay({
    win,
    id: 'recoverDlg',
    title: '',
    titleId: 'recoverTitle',
    closeId: 'recoverX',
    body: { id: 'recoverText' },
    foot: fragment(
      h('button', { id: 'recoverDiscard', class: 'btn danger', type: 'button' }, 'Discard'),
      h('button', { id: 'recoverKeep', class: 'btn', type: 'button' }, 'Keep')),
    // Escape, ✕ and the backdrop dismiss: the draft stays.
    onClose: reason => {
      const done = settle
      settle = null
      done?.(reason === 'keep' || reason === 'discard' ? reason : 'dismiss')
    }
  })
  const doc = win.document
  doc.getElementById('recoverKeep').addEventListener('click', () => surface.close('keep'))
  doc.getElementById('recoverDiscard').addEventListener('click', () => surface.close('discard'))
  dialog = {
    surface,
    ask (resolve) {
      // A question still open is answered as dismissed first, so no caller waits for ever.
      if (settle) surface.close('dismiss')
      settle = resolve
    }
  }
  recoveries.set(win, dialog)
  return dialog
}

/**
 * The recovery question: "keep", "discard" (the danger button), or
 * "dismiss" for Escape, ✕ or a click beside the card, which keep the draft.
 */
export function askRecovery (win, { title, lines }) {
  const doc = win.document
  const dialog = recoveryDialog(win)
  doc.getElementById('recoverTitle').textContent = title
  doc.getElementById('recoverText').replaceChildren(...lines.map(line => {
    const p = doc.createElement('p')
    p.textContent = line
    return p
  }))
  return new Promise(resolve => {
    dialog.ask(resolve)
    dialog.surface.open({ focus: () => doc.getElementById('recoverKeep') })
  })
}

export { TEXTS }
