// The editor session on the page: the save indicator, the title field, Back,
// Ctrl+S, the unload guard, the recovery question and the titleless-draft
// card, over the session of session-logic.js. The editor state is handed in, so
// this module works over whichever editor the page builds.
import { makeEditorSession, TEXTS } from './session-logic.js'
import { SAVE_STATES } from './save-states.js'
import { relTime } from './rel-time.js'
import { makeWriteQueue } from './write-queue.js'
import { makeRescueStore } from './rescue.js'
import { watchSurface } from '../../ui/surfaces.js'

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
      slugReserved: () => { if (typeof win.syncActionBtns === 'function') win.syncActionBtns() }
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

  Object.assign(win, {
    startNewPost: seed => session.startNewPost(seed),
    openBlockEditor: slug => session.openBlockEditor(slug),
    openUntitledDraft: () => session.openUntitledDraft(),
    discardUntitledDraft: () => session.discardUntitledDraft(),
    refreshUntitledRecovery: () => session.refreshUntitledRecovery(),
    enterNewPost: () => session.refreshUntitledRecovery(),
    __sweepOrphanUntitledThread: () => session.sweepOrphanUntitledThread(),
    relTime
  })
  return Object.assign(session, { syncEditorBack })
}

/**
 * The recovery question: "keep", "discard" (the danger button), or
 * "dismiss" for Escape, ✕ or a click beside the card, which keep the draft.
 */
export function askRecovery (win, { title, lines }) {
  const doc = win.document
  let overlay = doc.getElementById('recoverDlg')
  if (!overlay) {
    overlay = doc.createElement('div')
    overlay.id = 'recoverDlg'
    overlay.className = 'pp-overlay'
    overlay.hidden = true
    overlay.innerHTML = `<div class="pp-card" role="dialog" aria-modal="true" aria-labelledby="recoverTitle">
  <div class="pp-head"><h2 id="recoverTitle"></h2><button id="recoverX" class="pp-x" type="button" aria-label="Close">✕</button></div>
  <div class="pp-body" id="recoverText"></div>
  <div class="pp-foot"><button id="recoverDiscard" class="btn danger" type="button">Discard</button><button id="recoverKeep" class="btn" type="button">Keep</button></div>
</div>`
    doc.body.append(overlay)
    // Focus hand-over and the Tab trap, as for every overlay made by script.
    try { watchSurface(overlay) } catch {}
  }
  doc.getElementById('recoverTitle').textContent = title
  doc.getElementById('recoverText').replaceChildren(...lines.map(line => {
    const p = doc.createElement('p')
    p.textContent = line
    return p
  }))
  return new Promise(resolve => {
    const offs = []
    const on = (target, type, fn, capture = false) => {
      target.addEventListener(type, fn, capture)
      offs.push(() => target.removeEventListener(type, fn, capture))
    }
    const settle = answer => {
      offs.forEach(off => off())
      overlay.hidden = true
      resolve(answer)
    }
    on(doc.getElementById('recoverKeep'), 'click', () => settle('keep'))
    on(doc.getElementById('recoverDiscard'), 'click', () => settle('discard'))
    on(doc.getElementById('recoverX'), 'click', () => settle('dismiss'))
    on(overlay, 'click', e => { if (e.target === overlay) settle('dismiss') })
    on(doc, 'keydown', e => {
      if (e.key !== 'Escape') return
      e.preventDefault()
      e.stopImmediatePropagation()
      settle('dismiss')
    }, true)
    overlay.hidden = false
    win.requestAnimationFrame(() => { if (!overlay.hidden) doc.getElementById('recoverKeep').focus() })
  })
}

export { TEXTS }
