// The publish flow: the pre-publish check, Publish with its slug self-heal,
// Schedule behind the same safety gate, and the rail's take-down, republish
// and delete. No DOM here: the page hands in the editor state, the session,
// the request function and the screen's answers.
import { publishMeta, publishWireForm, scheduleWireForm, committedLabel } from './publish-meta.js'
import { readScheduleInput } from './schedule-time.js'
import { isAlreadyGone } from './delete-outcome.js'

export const FLOW_TEXTS = Object.freeze({
  titleRequired: 'Title required',
  checkFailed: 'Pre-publish check failed',
  checkFailedShort: 'Check failed',
  checkUnavailable: err => `Pre-publish check unavailable (${err?.message || 'error'}).`,
  publishAnyway: 'Publish anyway?',
  scheduleAnyway: 'Schedule anyway?',
  addTitle: 'Add a title before publishing.',
  addTitleSchedule: 'Add a title before scheduling.',
  noSlug: 'Publish failed: couldn’t create a web address from that title — try a longer title.',
  noSlugSchedule: 'Couldn’t create a web address from that title — try a longer title.',
  publishing: 'Publishing…',
  scheduling: 'Scheduling…',
  publishFailed: 'Publish failed',
  scheduleFailed: 'Schedule failed',
  couldntPublish: 'Couldn’t publish',
  couldntSchedule: 'Couldn’t schedule',
  newPost: 'New post',
  scheduledNotice: 'Scheduled. It goes live automatically on the date.',
  draftNotice: 'Saved as draft (not yet live on your site).',
  liveNotice: slug => `Published live → ${slug}`,
  scheduledFor: when => `Scheduled for ${when} — it stays hidden until then.`,
  saveFirst: 'Save the post first',
  republishAsk: 'Republish to the live site?',
  takedownAsk: 'Take this post down?',
  republished: 'Republished',
  takenDown: 'Taken down',
  couldntRepublish: 'Couldn’t republish',
  couldntTakedown: 'Couldn’t take down',
  notOnSite: 'This post isn’t on your site yet — publish it first.',
  nothingToDelete: 'Nothing to delete',
  deleteAsk: 'Permanently delete this post from the live site?',
  discardAsk: 'Discard this draft?',
  discardText: 'It was never published, so it exists only on this device. A copy is kept in its version history.',
  discardSnapshot: 'Local draft before discard',
  discarded: 'Draft discarded',
  deleted: 'Deleted',
  alreadyDeleted: 'Already deleted',
  couldntDelete: 'Couldn’t delete'
})

export const ANNOUNCE_SOURCE_MAX = 1500

const postPath = (slug, rest = '') => `/posts/${encodeURIComponent(slug)}${rest}`
const call = (fn, ...args) => (typeof fn === 'function' ? fn(...args) : undefined)

/**
 * The flow over:
 * - `api(path, {method, body})`: the route table's request function.
 * - `editor`: doc(), meta(), slug(), setSlug(slug or null), edits() (the
 *   count of edits so far, bumped by every markDirty).
 * - `session`: setSaveState(state, label), holdSaveState(state, label) and
 *   releaseSaveState() → the state entered meanwhile or null (a commit owns
 *   the indicator until it answers), writeStamp() → {tab, edits, at},
 *   cancelAutosave(), rearmAutosaveIfDirty(), reserveSlug({surface}) → slug
 *   or null.
 * - `ui`: toast(text), showError(err, {title, onRetry}), confirm(opts) →
 *   boolean, busy(name, on) for "check", "publish", "schedule", "takedown"
 *   and "delete", showPanel(result, action or null), scheduleValue(),
 *   scheduleHint(text), closeSchedule(), syncRail(), go(view), loadPosts(),
 *   formatMoment(ms) → the author's locale text.
 * - `hooks`, each optional until its feature lands: sendCompose() (awaits
 *   the compose bar's pending text), offerAnnounce({url, source}),
 *   snippet(doc, title), docToText(doc).
 * - `now()` in milliseconds.
 */
export function makePublishFlow ({ api, editor, session, ui, hooks = {}, now = () => Date.now() }) {
  let publishing = false
  let scheduling = false
  let deleting = false

  const meta = () => editor.meta()
  const titleOf = () => String(meta().title ?? '').trim()
  const checkSlug = () => editor.slug() || 'post'
  const wireForm = () => publishMeta(meta(), editor.doc(), hooks.snippet ? { snippet: hooks.snippet } : {})

  /** POST the open post to the checker. */
  function runPrepublishCheck () {
    const m = meta()
    return api(postPath(checkSlug(), '/check'), {
      method: 'POST',
      body: { doc: editor.doc(), meta: { title: m.title, tags: m.tags, description: m.description, date: m.date } }
    })
  }

  /** The editor bar's check button: review only. */
  async function reviewCheck () {
    ui.busy('check', true)
    try {
      ui.showPanel(await runPrepublishCheck(), null)
    } catch (err) {
      ui.showError(err, { title: FLOW_TEXTS.checkFailed })
    } finally {
      ui.busy('check', false)
    }
  }

  /** Ctrl/Cmd+Enter and the palette's "Pre-publish check": the check with the publish action. */
  async function checkForPublish () {
    let result
    try {
      result = await runPrepublishCheck()
    } catch (err) {
      ui.showError(err, { title: FLOW_TEXTS.checkFailedShort })
      return
    }
    ui.showPanel(result, doPublish)
  }

  /** What Publish would commit now: "Published live", "Saved as draft" or "Scheduled". */
  const commitStatus = () => committedLabel(publishWireForm(wireForm(), now()))

  async function sendPendingCompose () {
    await Promise.resolve(call(hooks.sendCompose)).catch(() => {})
  }

  /** The Publish button: check, then let the panel hold the decision. */
  async function pressPublish () {
    if (!titleOf()) return ui.toast(FLOW_TEXTS.titleRequired)
    await sendPendingCompose()
    ui.busy('publish', true)
    let result
    try {
      result = await runPrepublishCheck()
    } catch (err) {
      ui.busy('publish', false)
      const go = await ui.confirm({ title: FLOW_TEXTS.checkUnavailable(err), text: FLOW_TEXTS.publishAnyway, okText: 'Publish' })
      if (go) await doPublish()
      return
    }
    ui.busy('publish', false)
    ui.showPanel(result, doPublish)
  }

  // A post without a slug gets one from its title; failures say why and
  // leave the edits with a pending save. {slug} or {stopped: true}.
  async function selfHealSlug ({ onEmpty, failedState, failedTitle, retry, onNoSlug }) {
    if (editor.slug()) return { slug: editor.slug() }
    if (!titleOf()) {
      onEmpty()
      return { stopped: true }
    }
    let slug
    try {
      slug = await session.reserveSlug({ surface: true })
    } catch (err) {
      session.setSaveState('error', failedState)
      ui.showError(err, { title: failedTitle, onRetry: retry })
      session.rearmAutosaveIfDirty()
      return { stopped: true }
    }
    if (!slug) {
      onNoSlug()
      session.rearmAutosaveIfDirty()
      return { stopped: true }
    }
    return { slug }
  }

  // The document and wire form as they are at send time: block editors change
  // blocks in place, and the route runs in this page, so an edit typed while
  // the commit runs must not slip into it. The stamp tells the route which
  // local draft the commit covers.
  const committedPayload = wire => ({ ...structuredClone({ doc: editor.doc(), meta: wire }), stamp: session.writeStamp() })

  // After a commit: the post is clean only when no edit came in meanwhile;
  // otherwise the indicator says what became of the newer edits (an
  // autosave may have kept them already) and they keep a pending save.
  function settleAfterCommit (stamp, label) {
    const meanwhile = session.releaseSaveState()
    if (editor.edits() === stamp) {
      session.setSaveState('saved', label)
    } else {
      session.setSaveState(meanwhile?.state || 'dirty', meanwhile?.label)
      session.rearmAutosaveIfDirty()
    }
    call(ui.syncRail)
  }

  function commitFailed (state, err, title, retry) {
    session.releaseSaveState()
    session.setSaveState('error', state)
    ui.showError(err, { title, onRetry: retry })
    session.rearmAutosaveIfDirty()
  }

  function snapshotSilently (slug, label, payload) {
    Promise.resolve()
      .then(() => api(postPath(slug, '/versions'), { method: 'POST', body: { label, doc: payload.doc, meta: payload.meta } }))
      .catch(() => {})
  }

  /** Commit the open post as one Git commit through the publish route. */
  async function doPublish () {
    if (publishing) return
    publishing = true
    try {
      await publishOnce()
    } finally {
      publishing = false
    }
  }

  async function publishOnce () {
    session.cancelAutosave()
    const healed = await selfHealSlug({
      onEmpty: () => {
        ui.toast(FLOW_TEXTS.addTitle)
        // Re-arm first: the idle state clears the unsaved flag.
        session.rearmAutosaveIfDirty()
        session.setSaveState('idle', FLOW_TEXTS.newPost)
      },
      failedState: FLOW_TEXTS.publishFailed,
      failedTitle: FLOW_TEXTS.couldntPublish,
      retry: () => doPublish(),
      onNoSlug: () => ui.toast(FLOW_TEXTS.noSlug)
    })
    if (healed.stopped) return
    const slug = healed.slug
    ui.busy('publish', true)
    try {
      // "Publishing…" until the commit answers, whatever an autosave does meanwhile.
      session.holdSaveState('saving', FLOW_TEXTS.publishing)
      const wire = publishWireForm(wireForm(), now())
      const stamp = editor.edits()
      const payload = committedPayload(wire)
      let answer
      try {
        answer = await api(postPath(slug, '/publish'), { method: 'POST', body: payload })
      } catch (err) {
        commitFailed(FLOW_TEXTS.publishFailed, err, FLOW_TEXTS.couldntPublish, () => doPublish())
        return
      }
      // The go-live time was dropped because it had passed: the editor follows the commit.
      if (!wire.publishAt && meta().publishAt) meta().publishAt = ''
      const label = committedLabel(wire)
      settleAfterCommit(stamp, label)
      snapshotSilently(slug, label, payload)
      await tellAuthor(label, answer, slug, payload)
    } finally {
      // Whatever happened, later states show again.
      session.releaseSaveState()
      ui.busy('publish', false)
    }
  }

  async function tellAuthor (label, answer, slug, payload) {
    if (label === 'Scheduled') return ui.toast(FLOW_TEXTS.scheduledNotice)
    if (label === 'Saved as draft') return ui.toast(FLOW_TEXTS.draftNotice)
    const url = answer?.url
    if (url && typeof hooks.offerAnnounce === 'function') {
      const title = String(payload.meta.title ?? '')
      const text = typeof hooks.docToText === 'function' ? String(hooks.docToText(payload.doc) ?? '') : ''
      const source = `${title}\n\n${text}`.slice(0, ANNOUNCE_SOURCE_MAX)
      await Promise.resolve(hooks.offerAnnounce({ url, source })).catch(() => {})
      return
    }
    // Without the announce bar the address is still worth saying.
    ui.toast(FLOW_TEXTS.liveNotice(answer?.slug || slug))
  }

  /** The Schedule button: the panel opens once the compose bar's text is in. */
  async function pressSchedule (open) {
    if (!titleOf()) return ui.toast(FLOW_TEXTS.titleRequired)
    await sendPendingCompose()
    open()
  }

  /** The schedule panel's confirm button. */
  async function doSchedule () {
    if (scheduling) return
    scheduling = true
    try {
      await scheduleOnce()
    } finally {
      scheduling = false
    }
  }

  function hint (text) {
    ui.scheduleHint(text)
    session.rearmAutosaveIfDirty()
  }

  async function scheduleOnce () {
    session.cancelAutosave()
    const read = readScheduleInput(ui.scheduleValue(), now())
    if (read.hint) return hint(read.hint)

    // A scheduled post goes live later, unattended, with exactly this
    // content, and the commit itself does not sanitise: same gate as Publish.
    ui.busy('schedule', true)
    let result
    try {
      result = await runPrepublishCheck()
    } catch (err) {
      ui.busy('schedule', false)
      const go = await ui.confirm({ title: FLOW_TEXTS.checkUnavailable(err), text: FLOW_TEXTS.scheduleAnyway, okText: 'Schedule' })
      if (!go) return session.rearmAutosaveIfDirty()
    }
    ui.busy('schedule', false)
    if (result && Array.isArray(result.errors) && result.errors.length) {
      ui.closeSchedule()
      ui.showPanel(result, null)
      return session.rearmAutosaveIfDirty()
    }

    const healed = await selfHealSlug({
      onEmpty: () => ui.scheduleHint(FLOW_TEXTS.addTitleSchedule),
      failedState: FLOW_TEXTS.scheduleFailed,
      failedTitle: FLOW_TEXTS.couldntSchedule,
      retry: () => doSchedule(),
      onNoSlug: () => ui.scheduleHint(FLOW_TEXTS.noSlugSchedule)
    })
    if (healed.stopped) return session.rearmAutosaveIfDirty()
    const slug = healed.slug

    ui.busy('schedule', true)
    try {
      session.holdSaveState('saving', FLOW_TEXTS.scheduling)
      const wire = scheduleWireForm(wireForm(), read.moment)
      const stamp = editor.edits()
      const payload = committedPayload(wire)
      try {
        await api(postPath(slug, '/publish'), { method: 'POST', body: payload })
      } catch (err) {
        commitFailed(FLOW_TEXTS.scheduleFailed, err, FLOW_TEXTS.couldntSchedule, () => doSchedule())
        return
      }
      meta().draft = true
      meta().publishAt = wire.publishAt
      ui.closeSchedule()
      settleAfterCommit(stamp, 'Scheduled')
      snapshotSilently(slug, 'Scheduled', payload)
      ui.toast(FLOW_TEXTS.scheduledFor(ui.formatMoment(read.moment)))
    } finally {
      session.releaseSaveState()
      ui.busy('schedule', false)
    }
  }

  /** The rail's Take down / Republish. */
  async function railTakedown () {
    const slug = editor.slug()
    if (!slug) return ui.toast(FLOW_TEXTS.saveFirst)
    const republish = meta().draft === true
    const ok = await ui.confirm(republish
      ? { title: FLOW_TEXTS.republishAsk, okText: 'Republish' }
      : { title: FLOW_TEXTS.takedownAsk, okText: 'Take down', danger: true })
    if (!ok) return
    ui.busy('takedown', true)
    try {
      await api(postPath(slug, republish ? '/republish' : '/takedown'), { method: 'POST' })
    } catch (err) {
      // A post that exists only on this device has nothing on the site to flip.
      if (isAlreadyGone(err)) return ui.toast(FLOW_TEXTS.notOnSite)
      ui.showError(err, { title: republish ? FLOW_TEXTS.couldntRepublish : FLOW_TEXTS.couldntTakedown, onRetry: () => railTakedown() })
      return
    } finally {
      ui.busy('takedown', false)
    }
    // Only when the editor is still on the post the commit changed.
    if (editor.slug() !== slug) return
    meta().draft = !republish
    // Taking down ends the schedule too, as the commit did.
    if (!republish) meta().publishAt = ''
    call(ui.syncRail)
    ui.toast(republish ? FLOW_TEXTS.republished : FLOW_TEXTS.takenDown)
  }

  /** The rail's Delete: from the repository, or, for a post that was never published, from this device. */
  async function railDelete () {
    if (deleting) return
    const slug = editor.slug()
    if (!slug) return ui.toast(FLOW_TEXTS.nothingToDelete)
    deleting = true
    try {
      ui.busy('delete', true)
      let published
      try {
        published = Boolean(await api(postPath(slug)))
      } catch (err) {
        ui.showError(err, { title: FLOW_TEXTS.couldntDelete, onRetry: () => railDelete() })
        return
      } finally {
        ui.busy('delete', false)
      }
      if (published) await deletePublished(slug)
      else await discardLocal(slug)
    } finally {
      deleting = false
      ui.busy('delete', false)
    }
  }

  async function deletePublished (slug) {
    const ok = await ui.confirm({ title: FLOW_TEXTS.deleteAsk, okText: 'Delete', danger: true })
    if (!ok) return
    ui.busy('delete', true)
    let notice = FLOW_TEXTS.deleted
    try {
      await api(postPath(slug), { method: 'DELETE' })
    } catch (err) {
      if (!isAlreadyGone(err)) {
        ui.showError(err, { title: FLOW_TEXTS.couldntDelete, onRetry: () => railDelete() })
        return
      }
      notice = FLOW_TEXTS.alreadyDeleted
    }
    // The post is gone from the site: a local draft left behind would bring it back.
    await api(postPath(slug, '/blocks'), { method: 'DELETE' }).catch(err => console.warn('The deleted post’s local draft stays:', err))
    leaveDeleted(slug, notice)
  }

  // A post that exists only on this device: the question says so, and the
  // work goes into its version history before its draft is removed.
  async function discardLocal (slug) {
    const ok = await ui.confirm({ title: FLOW_TEXTS.discardAsk, text: FLOW_TEXTS.discardText, okText: 'Discard', danger: true })
    if (!ok) return
    ui.busy('delete', true)
    try {
      await api(postPath(slug, '/versions'), { method: 'POST', body: { label: FLOW_TEXTS.discardSnapshot, doc: structuredClone(editor.doc()), meta: wireForm() } })
      await api(postPath(slug, '/blocks'), { method: 'DELETE' })
    } catch (err) {
      ui.showError(err, { title: FLOW_TEXTS.couldntDelete, onRetry: () => railDelete() })
      return
    }
    leaveDeleted(slug, FLOW_TEXTS.discarded)
  }

  function leaveDeleted (slug, notice) {
    ui.toast(notice)
    if (editor.slug() === slug) {
      // No pending autosave may write the deleted post back as a local draft.
      session.cancelAutosave()
      editor.setSlug(null)
      session.setSaveState('idle', FLOW_TEXTS.newPost)
      call(ui.syncRail)
    }
    ui.go('posts')
    call(ui.loadPosts)
  }

  return { runPrepublishCheck, reviewCheck, checkForPublish, commitStatus, pressPublish, doPublish, pressSchedule, doSchedule, railTakedown, railDelete }
}
