// The editor session: which post is open, how it got there, and how its edits
// reach the local database. It owns the save state, the edit counter, the
// autosave and slug timers, the provisional "__untitled__" slot and the
// recovery of a local draft. It touches no DOM: the page hands it the editor
// state, the request function, the screen's answers and the timers.
//
// Every write carries a stamp {tab, post, edits, at}: this page's id, the
// open post's, and the page's count of edits when the payload was taken. The route keeps the newest work by
// it, whatever order writes land in, and a publish removes only the draft its
// commit covers.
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
const newTabId = () => globalThis.crypto?.randomUUID?.() ?? `tab-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`
// Leaving writes again while edits keep arriving during the write, a few times at most.
const LEAVE_WRITES = 4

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
 *   loadPosts(), setEditable(on) (false while no document of the open post
 *   is loaded: what is typed then would belong to no post), slugReserved().
 * - `hooks`: later features, each optional: thread {id(), setId(id),
 *   saveNow(), flushPending(), load(slug), startFresh(), migrate(from, to),
 *   hasJots(), awaitJotClaim(), uncapturedWork(), cancelPending()},
 *   chatRelease(), setAskMode(on), resetSessionWords(), resetCompose(),
 *   loadEditorSettings(), updateWordCount().
 * - `timers` {setTimeout, clearTimeout}, `now()` in milliseconds, `queue`
 *   (the shared per-id write queue), `tabId` (this page's writer id), and
 *   `rescue` (optional; the synchronous store of work the page could not
 *   finish writing as it went away: write(record), clear(tab, edits),
 *   pending(tab) → [{key, record}] of other pages, remove(key)).
 */
export function makeEditorSession ({ api, editor, ui, hooks = {}, timers, now = () => Date.now(), queue = makeWriteQueue(), tabId = newTabId(), rescue = null }) {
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
  // While a commit runs the indicator keeps its label; the session's own
  // states are tracked meanwhile and shown when the commit answers.
  let holding = false
  let heldUnder = null

  const autosaveTimer = makeDebounce({ ms: AUTOSAVE_MS, run: () => autosaveDraft(), timers })
  const slugTimer = makeDebounce({ ms: SLUG_MS, run: () => reserveSlug(), timers })
  const wordTimer = makeDebounce({ ms: WORD_COUNT_MS, run: () => call(hooks.updateWordCount), timers })

  function setSaveState (state, label) {
    const shown = resolveSaveState(state, label, { chat: Boolean(call(ui.isChat)) })
    saveState = state
    dirty = shown.dirty
    if (holding) {
      heldUnder = shown
      return
    }
    call(ui.showSaveState, shown)
  }

  /** Show `state`/`label` until releaseSaveState: a commit in flight owns the indicator. */
  function holdSaveState (state, label) {
    holding = false
    setSaveState(state, label)
    holding = true
    heldUnder = null
  }

  /** End the hold; returns the state the session entered meanwhile ({state, label, dirty}) or null. */
  function releaseSaveState () {
    holding = false
    const under = heldUnder
    heldUnder = null
    return under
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
  /** This page's stamp for the open post's work up to now. */
  const writeStamp = () => ({ tab: tabId, post: `${tabId}:${generation}`, edits: counter.stamp(), at: now() })
  // The payload and the stamp of the same moment.
  const writeBody = () => ({ ...payload(), stamp: writeStamp() })
  // A post without a slug is worth keeping once it has content or a title.
  const hasWork = () => editorHasContent(editor.doc()) || String(editor.meta().title ?? '').trim() !== ''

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
    return track(saveOpenPost())
  }

  function track (attempt) {
    lastSave = attempt.catch(() => {})
    return attempt
  }

  // `offline`: write to the post's own slot without asking GitHub for a slug
  // first (leaving the post, the page going away); a post without a slug
  // then goes to the untitled slot.
  async function saveOpenPost ({ offline = false } = {}) {
    autosaveTimer.cancel()
    if (!loaded) return { wrote: false, reason: 'not-loaded' }
    const gen = generation
    if (!editor.slug() && !offline) await reserveSlug()
    if (gen !== generation) return { wrote: false, reason: 'switched' }
    const slug = editor.slug()
    if (!slug) return saveProvisional(gen)

    setSaveState('saving')
    const body = writeBody()
    try {
      await api(blocksPath(slug), { method: 'PUT', body })
    } catch (err) {
      if (gen !== generation) return { wrote: false, reason: 'failed', error: err }
      return failed(err)
    }
    if (gen !== generation) return { wrote: true }
    lastMiss = null
    // A write refused as older still means newer work of this page is stored.
    if (counter.unchanged(body.stamp.edits)) setSaveState('saved', LABELS.draftSaved)
    return { wrote: true }
  }

  async function saveProvisional (gen) {
    if (!hasWork()) {
      setSaveState('idle', LABELS.newPost)
      lastMiss = null
      return { wrote: false, reason: 'empty' }
    }
    setSaveState('saving')
    const body = writeBody()
    let wrote
    try {
      // One unit of the slot's lane, and one request decided in one local
      // transaction: a tab that does not own the slot writes only while it is
      // free, so a claim made by another tab meanwhile is respected.
      wrote = await queue.run(PROVISIONAL_SLUG, async () => {
        const answer = await api(blocksPath(PROVISIONAL_SLUG), { method: 'PUT', body: { ...body, ifFree: !ownsProvisional } })
        return answer?.saved !== false || answer?.reason === 'newer'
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
    if (counter.unchanged(body.stamp.edits)) setSaveState('saved', LABELS.untitledKept)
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
    call(ui.slugReserved, slug)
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
  // land in between. The payload is taken now: by the time the unit runs,
  // another post may be open.
  async function foldProvisional (slug, gen) {
    if (!ownsProvisional) return
    const body = writeBody()
    const moved = await queue.run(PROVISIONAL_SLUG, async () => {
      if (!await provisionalDraftExists()) return 'gone'
      try {
        // Claimed only while no other writer's draft holds the slug; this
        // page's own later save there already carries the work.
        const answer = await api(blocksPath(slug), { method: 'PUT', body: { ...body, ifFree: true } })
        if (answer?.saved === false && answer.reason === 'taken') return 'kept'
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

  // Before another post replaces this one, or Back leaves it: its pending
  // work goes to its own slot now, from this device alone (a slug look-up
  // still answering must not hold it up, nor find another post open when it
  // lands). Only when that slot is not this page's to write does it wait for
  // a slug; when the work still cannot be kept, it asks before dropping it.
  async function leaveOutgoing () {
    slugTimer.cancel()
    if (!dirty || !loaded) return true
    let result
    for (let i = 0; i < LEAVE_WRITES && dirty; i++) {
      result = await track(saveOpenPost({ offline: true }))
      if (!result.wrote) break
    }
    if (result?.reason === 'foreign' && !editor.slug()) result = await autosaveDraft()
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
    if (!await leaveOutgoing()) return false
    const doc = seed && Array.isArray(seed.blocks) ? seed : newTextDoc()
    beginPost({ section: 'write', slug: null, doc, meta: editor.defaultMeta() })
    loaded = true
    call(ui.setEditable, true)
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
    if (!await leaveOutgoing()) return false
    const gen = beginPost({ section: 'posts', slug, doc: emptyDoc(), meta: metaFromData({}, slug) })
    loaded = false
    dirty = false
    // The outgoing post leaves the screen now: nothing typed while this one
    // loads may land on a document that belongs to neither.
    call(ui.setEditable, false)
    call(ui.fields, { title: '', meta: editor.meta() })
    call(editor.render)
    call(hooks.updateWordCount)
    call(hooks.resetSessionWords)
    setSaveState('loading', LABELS.loading)
    await Promise.resolve(call(thread().load, slug)).catch(() => {})
    if (gen !== generation) return false
    call(ui.go, 'editor')
    let answer
    try {
      // Work kept from a page that closed mid-write is stored before any read.
      await rescued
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
    call(ui.setEditable, true)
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
    if (!await leaveOutgoing()) return false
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

  // The pending work as one record for the rescue store, or null when there
  // is none to keep.
  function rescueRecord () {
    const slug = editor.slug()
    if (slug) return { id: slug, ...writeBody() }
    if (!hasWork()) return null
    return { id: PROVISIONAL_SLUG, ...writeBody(), ifFree: !ownsProvisional }
  }

  /**
   * The page is going away. The pending work is written synchronously to the
   * rescue store first: a page that closes does not live to see a database
   * write finish. Then the normal write starts, from this device alone; when
   * it lands (the page lived on) the rescued copy is dropped.
   */
  function onPageHide () {
    Promise.resolve(call(thread().flushPending)).catch(() => {})
    if (!dirty || !loaded) return
    const record = rescueRecord()
    if (record && rescue) rescue.write(record)
    track(saveOpenPost({ offline: true })).then(result => {
      if (result?.wrote && record && rescue) rescue.clear(tabId, record.stamp.edits)
    }, () => {})
  }

  // Work rescued by pages that closed mid-write, written where it belongs.
  // It runs as the first unit of the untitled lane, so no claim of the slot
  // can come before a rescued claim.
  async function foldRescues () {
    for (const { key, record } of rescue ? rescue.pending(tabId) : []) {
      try {
        const answer = await storeRescued(record.id, record, record.ifFree === true)
        // Another post held the untitled slot: a titled post gets a slug of its own now.
        if (answer?.saved === false && answer.reason === 'taken' && record.id === PROVISIONAL_SLUG) await rehome(record)
        rescue.remove(key)
      } catch (err) {
        // Kept for the next start.
        console.warn('Work kept from a closed page could not be stored yet:', err)
      }
    }
  }

  const storeRescued = (id, record, ifFree) => api(blocksPath(id), {
    method: 'PUT',
    body: { doc: record.doc, meta: record.meta, stamp: record.stamp, ifFree, rescue: true }
  })

  async function rehome (record) {
    const title = String(record.meta?.title ?? '').trim()
    if (title.length < MIN_TITLE) {
      console.warn('Untitled work from a closed page found the untitled slot taken and was not kept.')
      return
    }
    const answer = await api(`/slug?title=${encodeURIComponent(title)}`)
    const slug = String((typeof answer === 'string' ? answer : answer?.slug) ?? '').trim()
    if (slug) await storeRescued(slug, record, true)
  }
  const rescued = queue.run(PROVISIONAL_SLUG, foldRescues).catch(() => {})

  async function untitledAnswer () {
    await rescued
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
    if (!await leaveOutgoing()) return false
    const answer = await untitledAnswer()
    if (!answer) {
      call(ui.toast, TEXTS.untitledGone)
      refreshUntitledRecovery()
      return false
    }
    // A title typed before its slug came back was kept with the work; it
    // reserves a slug again. Without one the title stays empty, never the
    // slot's name.
    const kept = String(answer.data?.title ?? '').trim() ? String(answer.data.title) : ''
    const meta = { ...metaFromData(answer.data, ''), title: kept }
    const doc = answer.doc && Array.isArray(answer.doc.blocks) ? answer.doc : newTextDoc()
    beginPost({ section: 'write', slug: null, doc, meta })
    ownsProvisional = true
    loaded = true
    call(ui.setEditable, true)
    call(hooks.resetCompose)
    await Promise.resolve(call(thread().load, PROVISIONAL_SLUG)).catch(() => {})
    call(hooks.resetSessionWords)
    call(ui.fields, { title: kept, meta: editor.meta() })
    setSaveState('saved', LABELS.untitledKept)
    dirty = false
    call(editor.render)
    call(hooks.updateWordCount)
    call(ui.go, 'editor')
    call(hooks.loadEditorSettings)
    if (kept.trim().length >= MIN_TITLE) slugTimer.arm()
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
    holdSaveState,
    releaseSaveState,
    writeStamp,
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
    saveSettled: () => lastSave,
    /** Resolves once work rescued from closed pages is stored. */
    rescueSettled: () => rescued,
    tabId
  }
}
