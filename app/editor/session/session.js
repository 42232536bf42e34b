// The editor session: which post is open, how it got there, and how its edits
// reach the local database. It owns the save state, the edit counter, the
// autosave and slug timers, the provisional "__untitled__" slot and the
// recovery of a local draft. It touches no DOM: the page hands it the editor
// state, the request function, the screen's answers and the timers.
import { makeDebounce } from './debounce.js'
import { makeEditCounter } from './edit-counter.js'
import { makeWriteQueue } from './write-queue.js'
import { relTime } from './rel-time.js'
import { LABELS, resolveSaveState } from './save-states.js'
import { PROVISIONAL_SLUG, editorHasContent, metaFromData, needsRecovery } from './draft-rules.js'

export const AUTOSAVE_MS = 1200
export const SLUG_MS = 900
export const WORD_COUNT_MS = 400
export const MIN_TITLE = 2

export const TEXTS = Object.freeze({
  saved: 'Draft saved ✓',
  autosaveFailed: message => `Autosave failed — ${message || 'will retry on next edit'}`,
  openFailed: 'Couldn’t open the post',
  discardFailed: 'Couldn’t discard the draft',
  recoveryTitle: when => `You have unsaved changes from ${when}.`,
  recoveryKeep: 'Keep = keep your unsaved edits.',
  recoveryDiscard: 'Discard = discard them and load the last published version.',
  discardedSnapshot: 'Local draft before discard',
  untitledGone: 'That untitled draft is no longer available.',
  untitledDiscarded: 'Untitled draft discarded',
  untitledDiscardFailed: 'Couldn’t discard the untitled draft — please try again.',
  jotsTitle: 'Leave without keeping your jots?',
  jotsText: 'The rough-draft jots on this post can’t be saved while another untitled draft holds the save slot.',
  foreignTitle: 'Leave without keeping this post?',
  foreignText: 'Another tab holds the untitled draft slot, so this post can’t be kept until it has a title. Stay and add a title to keep it.',
  failedTitle: 'Leave without keeping your changes?',
  failedText: 'The last save of this post failed, so your latest changes are only on screen. Stay to try again with Ctrl+S.'
})

const blocksPath = slug => `/posts/${encodeURIComponent(slug)}/blocks`
const emptyDoc = () => ({ version: 1, blocks: [] })
const call = (fn, ...args) => (typeof fn === 'function' ? fn(...args) : undefined)

/**
 * The session over:
 * - `api(path, {method, body})`: the route table's request function.
 * - `editor`: the editor state: doc(), meta(), slug(), setSlug(slug),
 *   load({doc, meta, slug}) (replaces the open post, clears the selection and
 *   both undo stacks), render(), mkId(), defaultMeta().
 * - `ui`: showSaveState({state, label, dirty}), isChat(), isEditorShown(),
 *   setEditorSection(s), go(view), mintPostSession(), toast(text),
 *   showError(err, {title, onRetry}), confirm({title, text, okText,
 *   cancelText, danger}) → boolean, askRecovery({title, lines}) → "keep",
 *   "discard" or "dismiss", fields({title, meta}) (fills the title,
 *   description and series fields), showUntitledCard(info or null),
 *   loadPosts().
 * - `hooks`: later features, each optional: thread {id(), setId(id),
 *   saveNow(), flushPending(), load(slug), startFresh(), migrate(from, to),
 *   hasJots(), awaitJotClaim(), uncapturedWork(), cancelPending()},
 *   chatRelease(), setAskMode(on), resetSessionWords(), resetCompose(),
 *   loadEditorSettings(), updateWordCount().
 * - `timers` {setTimeout, clearTimeout}, `now()` in milliseconds, `queue`
 *   (the shared per-id write queue).
 */
export function makeEditorSession ({ api, editor, ui, hooks = {}, timers, now = () => Date.now(), queue = makeWriteQueue() }) {
  const thread = () => hooks.thread || {}
  const counter = makeEditCounter()
  let dirty = false
  let saveState = 'saved'
  let ownsProvisional = false
  // False while the editor holds no document of the open post (loading, or a
  // failed load): nothing may then be written under its slug.
  let loaded = true
  // Each open or start gets a number; answers for an older one are dropped.
  let generation = 0
  let editorSection = 'posts'
  let reserving = null
  // Why the last save attempt left the work uncaptured, if it did.
  let lastMiss = null

  const autosaveTimer = makeDebounce({ ms: AUTOSAVE_MS, run: () => autosaveDraft(), timers })
  const slugTimer = makeDebounce({ ms: SLUG_MS, run: () => reserveSlug(), timers })
  const wordTimer = makeDebounce({ ms: WORD_COUNT_MS, run: () => call(hooks.updateWordCount), timers })

  function setSaveState (state, label) {
    const shown = resolveSaveState(state, label, { chat: Boolean(call(ui.isChat)) })
    saveState = state
    dirty = shown.dirty
    call(ui.showSaveState, shown)
  }

  function markDirty () {
    counter.bump()
    setSaveState('dirty')
    autosaveTimer.arm()
    wordTimer.arm()
  }

  function rearmAutosaveIfDirty () {
    if (dirty) autosaveTimer.arm()
  }

  // The payload is copied when it is taken, so an edit made while the write
  // waits can neither slip into it nor be counted as saved.
  const payload = () => structuredClone({ doc: editor.doc(), meta: editor.meta() })

  function failed (err) {
    setSaveState('error')
    lastMiss = 'failed'
    call(ui.toast, TEXTS.autosaveFailed(err?.message))
    return { wrote: false, reason: 'failed', error: err }
  }

  async function provisionalDraftExists () {
    try {
      const answer = await api(blocksPath(PROVISIONAL_SLUG))
      return answer?.source === 'draft'
    } catch {
      return false
    }
  }

  let lastSave = Promise.resolve()

  /** Save the open post now. Resolves {wrote, reason?} once the attempt is over. */
  function autosaveDraft () {
    const attempt = saveOpenPost()
    lastSave = attempt.catch(() => {})
    return attempt
  }

  async function saveOpenPost () {
    autosaveTimer.cancel()
    if (!loaded) return { wrote: false, reason: 'not-loaded' }
    const gen = generation
    if (!editor.slug()) await reserveSlug()
    if (gen !== generation) return { wrote: false, reason: 'switched' }
    const slug = editor.slug()
    if (!slug) return saveProvisional(gen)

    setSaveState('saving')
    const stamp = counter.stamp()
    const body = payload()
    try {
      await api(blocksPath(slug), { method: 'PUT', body })
    } catch (err) {
      if (gen !== generation) return { wrote: false, reason: 'failed', error: err }
      return failed(err)
    }
    if (gen !== generation) return { wrote: true }
    lastMiss = null
    if (counter.unchanged(stamp)) setSaveState('saved', LABELS.draftSaved)
    return { wrote: true }
  }

  async function saveProvisional (gen) {
    if (!editorHasContent(editor.doc())) {
      setSaveState('idle', LABELS.newPost)
      lastMiss = null
      return { wrote: false, reason: 'empty' }
    }
    setSaveState('saving')
    const stamp = counter.stamp()
    const body = payload()
    let wrote
    try {
      // The ownership check runs inside the unit, so a claim that took the
      // slot while this unit waited is respected.
      wrote = await queue.run(PROVISIONAL_SLUG, async () => {
        if (!ownsProvisional && await provisionalDraftExists()) return false
        await api(blocksPath(PROVISIONAL_SLUG), { method: 'PUT', body })
        return true
      })
    } catch (err) {
      if (gen !== generation) return { wrote: false, reason: 'failed', error: err }
      return failed(err)
    }
    if (gen !== generation) return { wrote, reason: wrote ? undefined : 'foreign' }
    if (!wrote) {
      setSaveState('dirty', LABELS.foreignSlot)
      lastMiss = 'foreign'
      return { wrote: false, reason: 'foreign' }
    }
    ownsProvisional = true
    lastMiss = null
    const t = thread()
    if (typeof t.id === 'function' && !t.id()) {
      call(t.setId, PROVISIONAL_SLUG)
      Promise.resolve(call(t.saveNow)).catch(() => {})
    }
    if (counter.unchanged(stamp)) setSaveState('saved', LABELS.untitledKept)
    await refreshUntitledRecovery()
    return { wrote: true }
  }

  /** Cancel the timer and save now. */
  function flushAutosaveNow () {
    return autosaveTimer.flush()
  }

  /** Ctrl+S and the palette's "Save draft": save now, and say so only when it wrote. */
  async function saveNow () {
    const result = await flushAutosaveNow()
    if (result?.wrote) call(ui.toast, TEXTS.saved)
    return result
  }

  function onTitleInput (value) {
    editor.meta().title = String(value ?? '')
    markDirty()
    if (!editor.slug()) slugTimer.arm()
  }

  function onTitleBlur () {
    if (editor.slug() || String(editor.meta().title ?? '').trim().length < MIN_TITLE) return
    slugTimer.cancel()
    return reserveSlug()
  }

  /** The open post's slug, reserving one from its title when it has none; null when none can be had. */
  function reserveSlug ({ surface = false } = {}) {
    const existing = editor.slug()
    if (existing) return Promise.resolve(existing)
    // The title timer, a blur and an autosave share one look-up of the same title.
    const title = String(editor.meta().title ?? '').trim()
    if (reserving && !surface && reserving.title === title) return reserving.attempt
    const attempt = lookUpSlug(surface)
    if (!surface) {
      const mine = { title, attempt }
      reserving = mine
      attempt.finally(() => { if (reserving === mine) reserving = null }).catch(() => {})
    }
    return attempt
  }

  async function lookUpSlug (surface) {
    const gen = generation
    const title = String(editor.meta().title ?? '').trim()
    if (title.length < MIN_TITLE) return null
    let answer
    try {
      answer = await api(`/slug?title=${encodeURIComponent(title)}`)
    } catch (err) {
      if (surface) throw err
      return null
    }
    const slug = String((typeof answer === 'string' ? answer : answer?.slug) ?? '').trim()
    if (!slug || gen !== generation) return null
    if (editor.slug()) return editor.slug()
    editor.setSlug(slug)
    slugTimer.cancel()
    await foldProvisional(slug, gen)
    const t = thread()
    if (typeof t.id === 'function') {
      if (t.id() === PROVISIONAL_SLUG) await Promise.resolve(call(t.migrate, PROVISIONAL_SLUG, slug)).catch(() => {})
      else if (!t.id()) {
        call(t.setId, slug)
        await Promise.resolve(call(t.saveNow)).catch(() => {})
      }
    }
    return slug
  }

  // Moves the untitled draft to its new slug. A unit of the provisional lane:
  // it deletes the slot, and a titleless autosave of another tab must not
  // land in between.
  async function foldProvisional (slug, gen) {
    if (!ownsProvisional) return
    const moved = await queue.run(PROVISIONAL_SLUG, async () => {
      if (!await provisionalDraftExists()) return 'gone'
      try {
        const there = await api(blocksPath(slug))
        if (there?.source === 'draft') return 'kept'
      } catch {}
      try {
        await api(blocksPath(slug), { method: 'PUT', body: payload() })
        await api(blocksPath(PROVISIONAL_SLUG), { method: 'DELETE' })
        return 'moved'
      } catch {
        return 'failed'
      }
    })
    if (gen !== generation || moved === 'failed') return
    ownsProvisional = false
    await refreshUntitledRecovery()
  }

  // Before another post replaces this one: save what is pending, and when the
  // work still cannot be kept, ask before dropping it.
  async function settleOutgoing () {
    if (!dirty || !loaded) return true
    let result = await flushAutosaveNow()
    // An edit that came in while that save ran gets one more.
    if (dirty && result?.wrote) result = await flushAutosaveNow()
    if (!dirty || result?.wrote) return true
    const reason = result?.reason || lastMiss
    if (reason !== 'foreign' && reason !== 'failed') return true
    const foreign = reason === 'foreign'
    return Boolean(await ui.confirm({
      title: foreign ? TEXTS.foreignTitle : TEXTS.failedTitle,
      text: foreign ? TEXTS.foreignText : TEXTS.failedText,
      okText: 'Leave',
      cancelText: 'Stay',
      danger: true
    }))
  }

  function beginPost ({ section, slug, doc, meta }) {
    generation += 1
    call(ui.mintPostSession)
    call(hooks.chatRelease)
    autosaveTimer.cancel()
    slugTimer.cancel()
    reserving = null
    lastMiss = null
    editorSection = section
    call(ui.setEditorSection, section)
    ownsProvisional = false
    editor.load({ doc, meta, slug })
    call(hooks.setAskMode, false)
    return generation
  }

  function newTextDoc () {
    return { version: 1, blocks: [{ id: editor.mkId(), type: 'text', html: '' }] }
  }

  /** Start a new post (from `seed`, a block document, or one empty text block); false when the author stayed. */
  async function startNewPost (seed) {
    if (!await settleOutgoing()) return false
    const doc = seed && Array.isArray(seed.blocks) ? seed : newTextDoc()
    beginPost({ section: 'write', slug: null, doc, meta: editor.defaultMeta() })
    loaded = true
    call(hooks.resetCompose)
    call(ui.fields, { title: '', meta: editor.meta() })
    setSaveState('idle', LABELS.newPost)
    dirty = false
    call(thread().startFresh)
    call(editor.render)
    call(hooks.updateWordCount)
    call(ui.go, 'editor')
    call(hooks.loadEditorSettings)
    return true
  }

  /** Open an existing post; true once its document loaded. */
  async function openBlockEditor (slug) {
    if (!await settleOutgoing()) return false
    const gen = beginPost({ section: 'posts', slug, doc: emptyDoc(), meta: metaFromData({}, slug) })
    loaded = false
    dirty = false
    call(hooks.resetSessionWords)
    setSaveState('loading', LABELS.loading)
    await Promise.resolve(call(thread().load, slug)).catch(() => {})
    if (gen !== generation) return false
    call(ui.go, 'editor')
    let answer
    try {
      answer = await api(blocksPath(slug))
    } catch (err) {
      if (gen !== generation) return false
      setSaveState('error', LABELS.loadFailed)
      call(ui.showError, err, { title: TEXTS.openFailed, onRetry: () => openBlockEditor(slug) })
      return false
    }
    if (gen !== generation) return false
    showLoaded(slug, answer)
    if (needsRecovery(answer)) await askRecovery(slug, answer, gen)
    return true
  }

  function showLoaded (slug, answer) {
    const published = answer?.source === 'sidecar' || answer?.source === 'legacy'
    editor.load({ doc: answer?.doc || emptyDoc(), meta: metaFromData(answer?.data, slug, { published }), slug })
    loaded = true
    call(ui.fields, { title: editor.meta().title, meta: editor.meta() })
    setSaveState('saved', LABELS.draftSaved)
    call(hooks.resetSessionWords)
    call(editor.render)
    call(hooks.updateWordCount)
    call(hooks.loadEditorSettings)
  }

  async function askRecovery (slug, answer, gen) {
    const choice = await ui.askRecovery({
      title: TEXTS.recoveryTitle(relTime(answer.draftSavedAt, now())),
      lines: [TEXTS.recoveryKeep, TEXTS.recoveryDiscard]
    })
    if (gen !== generation) return
    // Closing the question without an answer keeps the draft as it is stored.
    if (choice === 'keep') markDirty()
    else if (choice === 'discard') await discardRecovered(slug, gen)
  }

  // The draft is snapshotted into version history before it goes, so an
  // author who picked Discard by mistake can still restore it.
  async function discardRecovered (slug, gen) {
    try {
      await api(`/posts/${encodeURIComponent(slug)}/versions`, {
        method: 'POST',
        body: { ...payload(), label: TEXTS.discardedSnapshot }
      })
      await api(blocksPath(slug), { method: 'DELETE' })
    } catch (err) {
      if (gen === generation) call(ui.showError, err, { title: TEXTS.discardFailed })
      return
    }
    let answer
    try {
      answer = await api(blocksPath(slug))
    } catch (err) {
      if (gen !== generation) return
      // The draft is gone from the store but still on screen: keep it guarded
      // and saved again rather than leave it only in memory.
      markDirty()
      call(ui.showError, err, { title: TEXTS.discardFailed })
      return
    }
    if (gen !== generation) return
    showLoaded(slug, answer)
    dirty = false
  }

  /** The editor's Back button; false when the author chose to stay. */
  async function back () {
    const t = thread()
    const slug = editor.slug()
    if (!slug && typeof t.id === 'function' && !t.id() && call(t.hasJots)) {
      await Promise.resolve(call(t.awaitJotClaim)).catch(() => {})
      if (!t.id()) {
        const leave = await ui.confirm({ title: TEXTS.jotsTitle, text: TEXTS.jotsText, okText: 'Leave', danger: true })
        if (!leave) return false
      }
    }
    if (dirty && loaded) {
      if (slug || ownsProvisional) {
        autosaveTimer.cancel()
        autosaveDraft().catch(() => {})
      } else if (!await settleOutgoing()) {
        return false
      }
    }
    dirty = false
    if (editorSection === 'write') {
      call(ui.go, 'newpost')
      refreshUntitledRecovery()
    } else {
      call(ui.go, 'posts')
      call(ui.loadPosts)
    }
    return true
  }

  /** Work that leaving the page would lose. */
  function hasUncapturedWork () {
    if (dirty) return true
    return Boolean(call(ui.isEditorShown) && call(thread().uncapturedWork))
  }

  /** The page is going away: fire what is pending through the normal paths. */
  function onPageHide () {
    Promise.resolve(call(thread().flushPending)).catch(() => {})
    if (dirty && loaded) flushAutosaveNow().catch(() => {})
  }

  async function untitledAnswer () {
    try {
      const answer = await api(blocksPath(PROVISIONAL_SLUG))
      return answer?.source === 'draft' ? answer : null
    } catch {
      return null
    }
  }

  /** Show the titleless-draft card when the provisional slot holds a draft. */
  async function refreshUntitledRecovery () {
    const answer = await untitledAnswer()
    call(ui.showUntitledCard, answer ? { savedAt: answer.draftSavedAt || null, kept: answer.draftSavedAt ? relTime(answer.draftSavedAt, now()) : null } : null)
  }

  /** Reopen the titleless draft in this tab, which then owns the slot. */
  async function openUntitledDraft () {
    if (!await settleOutgoing()) return false
    const answer = await untitledAnswer()
    if (!answer) {
      call(ui.toast, TEXTS.untitledGone)
      refreshUntitledRecovery()
      return false
    }
    const meta = { ...metaFromData(answer.data, ''), title: '' }
    const doc = answer.doc && Array.isArray(answer.doc.blocks) ? answer.doc : newTextDoc()
    beginPost({ section: 'write', slug: null, doc, meta })
    ownsProvisional = true
    loaded = true
    call(hooks.resetCompose)
    await Promise.resolve(call(thread().load, PROVISIONAL_SLUG)).catch(() => {})
    call(hooks.resetSessionWords)
    call(ui.fields, { title: '', meta: editor.meta() })
    setSaveState('saved', LABELS.untitledKept)
    dirty = false
    call(editor.render)
    call(hooks.updateWordCount)
    call(ui.go, 'editor')
    call(hooks.loadEditorSettings)
    return true
  }

  /** Delete the titleless draft and its conversation, after asking. */
  async function discardUntitledDraft () {
    const ok = await ui.confirm({ title: 'Discard the untitled draft?', text: 'This can’t be undone.', okText: 'Discard', danger: true })
    if (!ok) return false
    const t = thread()
    // Synchronously, before anything waits: no stale conversation save may
    // recreate the record that is about to go.
    if (typeof t.id === 'function' && t.id() === PROVISIONAL_SLUG) {
      call(t.cancelPending)
      call(t.setId, null)
    }
    let done = true
    try {
      await queue.run(PROVISIONAL_SLUG, async () => {
        await api(blocksPath(PROVISIONAL_SLUG), { method: 'DELETE' })
        await api(`/thread/${PROVISIONAL_SLUG}`, { method: 'DELETE' })
      })
    } catch {
      done = false
    }
    ownsProvisional = false
    call(ui.toast, done ? TEXTS.untitledDiscarded : TEXTS.untitledDiscardFailed)
    await refreshUntitledRecovery()
    return done
  }

  function composingUntitled () {
    const t = thread()
    if (ownsProvisional) return true
    if (typeof t.id === 'function' && t.id() === PROVISIONAL_SLUG) return true
    return Boolean(call(ui.isEditorShown) && !editor.slug())
  }

  /** Boot's silent sweep of an untitled conversation whose block draft is gone. */
  function sweepOrphanUntitledThread () {
    return queue.run(PROVISIONAL_SLUG, async () => {
      if (composingUntitled()) return false
      let conversation
      try {
        conversation = await api(`/thread/${PROVISIONAL_SLUG}`)
      } catch {
        return false
      }
      if (!conversation) return false
      try {
        const answer = await api(blocksPath(PROVISIONAL_SLUG))
        if (answer?.source === 'draft') return false
      } catch (err) {
        if (err?.status !== 404) return false
      }
      if (composingUntitled()) return false
      await api(`/thread/${PROVISIONAL_SLUG}`, { method: 'DELETE' })
      return true
    }).catch(() => false)
  }

  return {
    setSaveState,
    markDirty,
    flushAutosaveNow,
    rearmAutosaveIfDirty,
    /** Drop the pending autosave: a commit about to save explicitly must not race it. */
    cancelAutosave: () => autosaveTimer.cancel(),
    autosaveDraft,
    saveNow,
    reserveSlug,
    onTitleInput,
    onTitleBlur,
    startNewPost,
    openBlockEditor,
    openUntitledDraft,
    discardUntitledDraft,
    refreshUntitledRecovery,
    provisionalDraftExists,
    editorHasContent: () => editorHasContent(editor.doc()),
    sweepOrphanUntitledThread,
    back,
    hasUncapturedWork,
    onPageHide,
    queue,
    /** Read-only views of the session for the page and its tests. */
    isDirty: () => dirty,
    /** The post's one count of edits, for callers that apply the edit counter rule themselves. */
    edits: () => counter.stamp(),
    saveState: () => saveState,
    ownsProvisional: () => ownsProvisional,
    editorSection: () => editorSection,
    autosavePending: () => autosaveTimer.pending(),
    /** Resolves once the latest save attempt is over. */
    saveSettled: () => lastSave
  }
}
