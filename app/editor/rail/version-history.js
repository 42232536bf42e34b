// Version history: snapshots of the open post's document and meta, taken on
// publish and schedule and by hand, listed newest first and restored only
// after a safety snapshot of the current state was stored.
import { orderSnapshots, restoredMeta, snapshotTag, SAFETY_LABEL } from './rail-logic.js'
import { makeOverlay } from '../../ui/sheet.js'
import { icon } from '../../ui/markup.js'
import { h, fragment } from '../../../src/shared/markup.js'

export const HISTORY_TEXTS = Object.freeze({
  needTitle: 'Add a title first — then I can snapshot it',
  saved: 'Snapshot saved ✓',
  saveFailed: 'Couldn’t save snapshot',
  needSave: 'Save the post first — then its history appears here',
  loading: 'Loading snapshots…',
  loadFailed: 'Couldn’t load history.',
  empty: 'No snapshots yet.',
  emptyHint: 'Snapshots are saved automatically when you publish, or tap “Save snapshot”.',
  restoreText: 'Your current state is snapshotted first, so this is undoable.',
  restoreCancelled: 'Restore cancelled — couldn’t save the safety snapshot of your current state, so nothing was changed.',
  restored: 'Restored — saving…'
})

const versionsPath = slug => `/posts/${encodeURIComponent(slug)}/versions`

/**
 * History over {win, editor (the page state), api, toast, showError,
 * brixConfirm, brixPrompt, setBusy, relTime, metaFromData, markDirty,
 * renderBlocks, reserveSlug() → slug or null, loadEditorSettings(),
 * publishMeta() (the meta in its publish form)}.
 */
export function makeVersionHistory (deps) {
  const { win, editor, api, toast } = deps
  const doc = win.document
  const el = id => doc.getElementById(id)
  let restoring = false

  // The publish form carries no date; the post's own date rides along, so a
  // restore can never move a published post to another day.
  function metaForSnapshot () {
    const meta = deps.publishMeta()
    if (editor.meta?.date !== undefined && meta.date === undefined) meta.date = editor.meta.date
    return meta
  }

  async function slugOrReserve () {
    if (editor.currentSlug) return editor.currentSlug
    try { return (await deps.reserveSlug?.()) || editor.currentSlug || null } catch { return null }
  }

  /** Store a snapshot of the open post; the record, or null. */
  async function snapshotCurrent (label, { silent = false } = {}) {
    const slug = await slugOrReserve()
    if (!slug) {
      if (!silent) toast(HISTORY_TEXTS.needTitle)
      return null
    }
    const body = { label: label || 'Snapshot', doc: structuredClone(editor.doc), meta: metaForSnapshot() }
    try {
      const snap = await api(versionsPath(slug), { method: 'POST', body })
      if (!silent) toast(HISTORY_TEXTS.saved)
      return snap
    } catch (err) {
      if (!silent) deps.showError(err, { title: HISTORY_TEXTS.saveFailed, onRetry: () => snapshotCurrent(label, { silent }) })
      return null
    }
  }

  let surface = null
  function panel () {
    if (surface) return surface
    surface = makeOverlay({
      win,
      id: 'historyPanel',
      cardClass: 'hist-card',
      title: 'Version history',
      titleId: 'historyTitle',
      closeId: 'historyClose',
      body: {
        content: fragment(
          h('button', { id: 'historySave', class: 'btn', type: 'button' }, icon('plus'), 'Save snapshot'),
          h('div', { id: 'historyList', class: 'hist-list' }))
      }
    })
    el('historySave').addEventListener('click', saveByHand)
    return surface
  }

  function line (text, cls = 'hist-note') {
    const p = doc.createElement('p')
    p.className = cls
    p.textContent = text
    return p
  }

  async function list () {
    const box = el('historyList')
    const slug = editor.currentSlug
    box.replaceChildren(line(HISTORY_TEXTS.loading))
    let snaps
    try {
      const answer = await api(versionsPath(slug))
      snaps = orderSnapshots(Array.isArray(answer) ? answer : answer?.versions)
    } catch (err) {
      box.replaceChildren(line(HISTORY_TEXTS.loadFailed), line(String(err?.message ?? ''), 'hist-note hist-detail'))
      return
    }
    if (editor.currentSlug !== slug) return
    if (!snaps.length) {
      box.replaceChildren(line(HISTORY_TEXTS.empty), line(HISTORY_TEXTS.emptyHint, 'hist-note hist-detail'))
      return
    }
    box.replaceChildren(...snaps.map(snap => row(snap)))
  }

  function row (snap) {
    const r = doc.createElement('div')
    r.className = 'hist-row'
    r.dataset.seq = String(snap.seq ?? '')
    const label = doc.createElement('span')
    label.className = 'hist-label'
    label.textContent = snap.label || 'Snapshot'
    r.append(label)
    const tag = snapshotTag(snap.label)
    if (tag) {
      const t = doc.createElement('span')
      t.className = `chip hist-tag hist-tag-${tag.kind}`
      t.textContent = tag.text
      r.append(t)
    }
    const when = doc.createElement('span')
    when.className = 'hist-when'
    when.textContent = deps.relTime(snap.ts)
    const restore = doc.createElement('button')
    restore.type = 'button'
    restore.className = 'btn ghost hist-restore'
    restore.textContent = 'Restore'
    restore.addEventListener('click', () => restoreSnapshot(snap))
    r.append(when, restore)
    return r
  }

  async function openHistory () {
    const slug = await slugOrReserve()
    if (!slug) {
      toast(HISTORY_TEXTS.needSave)
      return false
    }
    const history = panel()
    el('historyList').replaceChildren(line(HISTORY_TEXTS.loading))
    history.open({ focus: () => el('historyClose') })
    await list()
    return true
  }

  // Focus goes back to where it was when the panel opened.
  function closeHistory () {
    surface?.close('close')
  }

  async function saveByHand () {
    const btn = el('historySave')
    deps.setBusy(btn, true)
    try {
      const answer = await deps.brixPrompt({ title: 'Label this snapshot', placeholder: 'optional', okText: 'Snapshot' })
      const label = String(answer ?? '').trim() || 'Snapshot'
      await snapshotCurrent(label)
    } finally {
      deps.setBusy(btn, false)
    }
    await list()
  }

  /** Restore `snap` after asking and after a safety snapshot; true when restored. */
  async function restoreSnapshot (snap) {
    if (restoring) return false
    restoring = true
    const slug = editor.currentSlug
    try {
      const ok = await deps.brixConfirm({
        title: `Restore “${snap.label || 'Snapshot'}” from ${deps.relTime(snap.ts)}?`,
        text: HISTORY_TEXTS.restoreText,
        okText: 'Restore'
      })
      if (!ok) return false
      const safety = await snapshotCurrent(SAFETY_LABEL, { silent: true })
      if (!safety) {
        toast(HISTORY_TEXTS.restoreCancelled)
        return false
      }
      // Another post opened while the safety snapshot was written: leave it be.
      if (editor.currentSlug !== slug) return false
      const blocks = snap.doc && Array.isArray(snap.doc.blocks) ? structuredClone(snap.doc) : { version: 1, blocks: [] }
      editor.doc = blocks
      editor.meta = restoredMeta(deps.metaFromData, snap.meta, editor.meta, editor.currentSlug)
      editor.selectedId = null
      const title = el('editorTitle')
      if (title) title.value = editor.meta.title ?? ''
      for (const id of ['metaDesc', 'mMetaDesc']) {
        const f = el(id)
        if (f) f.value = editor.meta.description ?? ''
      }
      deps.renderBlocks()
      Promise.resolve(deps.loadEditorSettings?.()).catch(() => {})
      closeHistory()
      toast(HISTORY_TEXTS.restored)
      deps.markDirty()
      return true
    } finally {
      restoring = false
    }
  }

  return { snapshotCurrent, openHistory, closeHistory, restoreSnapshot }
}
