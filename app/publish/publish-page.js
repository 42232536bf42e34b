// The publish flow on the page: the pre-publish panel with its link check,
// the schedule panel, the editor bar's Check, Publish and Schedule buttons
// and the rail's post actions, over the flow of publish-flow.js.
import { makePublishFlow } from './publish-flow.js'
import { initialScheduleValue } from './schedule-time.js'
import {
  panelTitle, publishLabel, commitLineHtml, findingsHtml, polishHtml, readabilityHtml, linkFailureHtml
} from './prepublish-panel.js'
import { provideAll, call } from '../page-registry.js'
import { makeOverlay } from '../ui/sheet.js'
import { h, fragment } from '../../src/shared/markup.js'

export const SCHEDULE_TEXTS = Object.freeze({
  title: 'Schedule this post',
  text: 'Pick when it goes live. It’s committed as a hidden draft now and published automatically on the date — your computer does not need to be on. Nothing is visible until then.',
  label: 'Go live at',
  schedule: 'Schedule',
  reschedule: 'Reschedule'
})

const button = (id, cls, text, hidden = false) => h('button', { id, class: cls, type: 'button', hidden }, text)

const PANEL_FOOT = fragment(
  button('ppCancel', 'btn ghost', 'Close'),
  button('ppShare', 'btn ghost', '📣 Share preview'),
  button('ppPublish', 'btn', 'Publish', true))

const SCHEDULE_BODY = fragment(
  h('p', { class: 'sch-text' }, SCHEDULE_TEXTS.text),
  h('label', { class: 'sch-label', for: 'schWhen' }, SCHEDULE_TEXTS.label),
  h('input', { id: 'schWhen', type: 'datetime-local' }),
  h('p', { id: 'schHint', class: 'sch-hint', role: 'status' }))

const SCHEDULE_FOOT = fragment(
  button('schCancel', 'btn ghost', 'Cancel'),
  button('schConfirm', 'btn', SCHEDULE_TEXTS.schedule))

// Which buttons each request marks busy. The rail's actions exist twice
// (desktop rail and phone sheet); both carry the rail's data-rail name.
const BUSY_TARGETS = Object.freeze({
  check: '#checkBtn',
  publish: '#editorPublishBtn',
  schedule: '#schConfirm',
  takedown: '[data-rail="takedown"]',
  delete: '[data-rail="delete"]'
})

/**
 * Install the flow over `win`. `editor` and `session` are the adapters
 * makePublishFlow takes; `page` holds {api, toast, showError, brixConfirm,
 * setBusy, go, loadPosts}; `hooks` the later
 * features (sendCompose, offerAnnounce, docToText, snippet, readability(doc,
 * meta) → lines, openSharePreview). Returns the flow with the panel functions.
 */
export function installPublishFlow ({ win, editor, session, page, hooks = {} }) {
  const doc = win.document
  const el = id => doc.getElementById(id)
  // A link check answers only while it is the newest one and its panel is open.
  let linkSeq = 0
  let panelAction = null
  const panelSurface = makeOverlay({
    win,
    id: 'prepublishPanel',
    cardClass: 'pp-prepublish',
    title: 'Pre-publish check',
    titleId: 'ppTitle',
    closeId: 'ppClose',
    body: { id: 'ppBody' },
    foot: PANEL_FOOT,
    onClose: () => {
      linkSeq += 1
      panelAction = null
    }
  })
  const scheduleSurface = makeOverlay({
    win,
    id: 'schedulePanel',
    cardClass: 'pp-schedule',
    title: SCHEDULE_TEXTS.title,
    titleId: 'schTitle',
    closeId: 'schClose',
    body: { content: SCHEDULE_BODY },
    foot: SCHEDULE_FOOT
  })
  const panel = panelSurface.el

  const busy = (name, on) => doc.querySelectorAll(BUSY_TARGETS[name]).forEach(b => page.setBusy(b, on))

  function closePanel () {
    panelSurface.close('close')
  }

  function readabilityLines () {
    if (typeof hooks.readability !== 'function') return []
    try { return hooks.readability(editor.doc(), editor.meta()) || [] } catch { return [] }
  }

  /** Fill and show the panel for `result`; with an action and no errors it offers the publish button. */
  function renderPrepublish (result, action = null) {
    // The button and its line say which status the commit will carry.
    const status = flow.commitStatus()
    const label = publishLabel(result, typeof action === 'function', status)
    el('ppTitle').textContent = panelTitle(result)
    el('ppBody').innerHTML = String(fragment(
      findingsHtml(result),
      label !== null && commitLineHtml(status),
      h('div', { class: 'pp-polish', 'data-role': 'polish' }, polishHtml(result, { checking: true })),
      readabilityHtml(readabilityLines())))
    const btn = el('ppPublish')
    btn.hidden = label === null
    btn.textContent = label || ''
    panelAction = label === null ? null : action
    panelSurface.open({ focus: () => (btn.hidden ? el('ppCancel') : btn) })
    if (Number(result?.externalCount) > 0) linkCheck()
  }

  async function linkCheck () {
    const seq = ++linkSeq
    const slug = editor.slug() || 'post'
    const m = editor.meta()
    const stale = () => seq !== linkSeq || panel.hidden
    let answer
    try {
      answer = await page.api(`/posts/${encodeURIComponent(slug)}/lint`, {
        method: 'POST',
        body: { doc: editor.doc(), meta: { title: m.title, tags: m.tags, description: m.description, date: m.date }, slug }
      })
    } catch (err) {
      if (stale()) return
      const line = panel.querySelector('[data-role="checking"]')
      if (line) line.outerHTML = String(linkFailureHtml(err?.message))
      return
    }
    if (stale()) return
    const report = panel.querySelector('[data-role="polish"]')
    if (report) report.innerHTML = String(polishHtml(answer, { skipped: Boolean(answer?.externalSkipped) }))
  }

  function closeSchedule () {
    scheduleSurface.close('close')
  }

  /** Open the schedule panel for the open post. */
  function openSchedule () {
    const when = el('schWhen')
    const at = String(editor.meta().publishAt ?? '').trim()
    when.value = initialScheduleValue(at, Date.now())
    el('schHint').textContent = ''
    el('schConfirm').textContent = at ? SCHEDULE_TEXTS.reschedule : SCHEDULE_TEXTS.schedule
    scheduleSurface.open({ focus: when })
  }

  const flow = makePublishFlow({
    api: page.api,
    editor,
    session,
    hooks,
    ui: {
      toast: page.toast,
      showError: page.showError,
      confirm: page.brixConfirm,
      busy,
      showPanel: renderPrepublish,
      scheduleValue: () => el('schWhen').value,
      scheduleHint: text => { el('schHint').textContent = text },
      closeSchedule,
      // Without the rail's sync functions there is no rail to sync.
      syncRail: () => {
        for (const name of ['syncDraftUI', 'syncActionBtns']) call(name)
      },
      go: view => page.go(view),
      loadPosts: () => page.loadPosts?.(),
      formatMoment: ms => new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' })
    }
  })

  el('ppCancel').addEventListener('click', closePanel)
  el('ppPublish').addEventListener('click', () => {
    const action = panelAction
    closePanel()
    if (typeof action === 'function') action()
  })
  el('ppShare').addEventListener('click', () => {
    closePanel()
    hooks.openSharePreview?.()
  })
  el('schCancel').addEventListener('click', closeSchedule)
  el('schConfirm').addEventListener('click', () => flow.doSchedule())

  // The editor bar is painted by its own module; its buttons are found by id
  // at each click. The rail calls railTakedown and railDelete itself.
  doc.addEventListener('click', e => {
    const target = e.target?.closest?.('#checkBtn, #editorPublishBtn, #editorScheduleBtn')
    if (!target || target.disabled) return
    if (target.id === 'checkBtn') flow.reviewCheck()
    else if (target.id === 'editorPublishBtn') flow.pressPublish()
    else flow.pressSchedule(openSchedule)
  })

  provideAll({
    openSchedule,
    railTakedown: () => flow.railTakedown(),
    railDelete: () => flow.railDelete()
  })
  return { ...flow, renderPrepublish, closePanel, openSchedule, closeSchedule }
}
