// The publish flow on the page: the pre-publish panel with its link check,
// the schedule panel, the editor bar's Check, Publish and Schedule buttons
// and the rail's post actions, over the flow of publish-flow.js.
import { makePublishFlow } from './publish-flow.js'
import { initialScheduleValue } from './schedule-time.js'
import {
  panelTitle, publishLabel, commitLineHtml, findingsHtml, polishHtml, readabilityHtml, linkFailureHtml
} from './prepublish-panel.js'
import { provideAll, call } from '../page-registry.js'

export const SCHEDULE_TEXTS = Object.freeze({
  title: 'Schedule this post',
  text: 'Pick when it goes live. It’s committed as a hidden draft now and published automatically on the date — your computer does not need to be on. Nothing is visible until then.',
  label: 'Go live at',
  schedule: 'Schedule',
  reschedule: 'Reschedule'
})

const PANEL_MARKUP = `<div class="pp-card pp-prepublish" role="dialog" aria-modal="true" aria-labelledby="ppTitle">
  <div class="pp-head"><h2 id="ppTitle">Pre-publish check</h2><button id="ppClose" class="pp-x" type="button" aria-label="Close">✕</button></div>
  <div class="pp-body" id="ppBody"></div>
  <div class="pp-foot"><button id="ppCancel" class="btn ghost" type="button">Close</button><button id="ppShare" class="btn ghost" type="button">📣 Share preview</button><button id="ppPublish" class="btn" type="button" hidden>Publish</button></div>
</div>`

const SCHEDULE_MARKUP = `<div class="pp-card pp-schedule" role="dialog" aria-modal="true" aria-labelledby="schTitle">
  <div class="pp-head"><h2 id="schTitle">${SCHEDULE_TEXTS.title}</h2><button id="schClose" class="pp-x" type="button" aria-label="Close">✕</button></div>
  <div class="pp-body">
    <p class="sch-text">${SCHEDULE_TEXTS.text}</p>
    <label class="sch-label" for="schWhen">${SCHEDULE_TEXTS.label}</label>
    <input id="schWhen" type="datetime-local">
    <p id="schHint" class="sch-hint" role="status"></p>
  </div>
  <div class="pp-foot"><button id="schCancel" class="btn ghost" type="button">Cancel</button><button id="schConfirm" class="btn" type="button">${SCHEDULE_TEXTS.schedule}</button></div>
</div>`

// Which buttons each request marks busy. The rail's actions exist twice
// (desktop rail and phone sheet); both carry the rail's data-rail name.
const BUSY_TARGETS = Object.freeze({
  check: '#checkBtn',
  publish: '#editorPublishBtn',
  schedule: '#schConfirm',
  takedown: '[data-rail="takedown"]',
  delete: '[data-rail="delete"]'
})

function overlay (doc, id, markup, watchSurface) {
  let el = doc.getElementById(id)
  if (el) return el
  el = doc.createElement('div')
  el.id = id
  el.className = 'pp-overlay'
  el.hidden = true
  el.innerHTML = markup
  doc.body.append(el)
  // Focus hand-over and the Tab trap, as for every overlay made by script.
  try { watchSurface?.(el) } catch {}
  return el
}

/**
 * Install the flow over `win`. `editor` and `session` are the adapters
 * makePublishFlow takes; `page` holds {api, toast, showError, brixConfirm,
 * setBusy, go, loadPosts, watchSurface}; `hooks` the later
 * features (sendCompose, offerAnnounce, docToText, snippet, readability(doc,
 * meta) → lines, openSharePreview). Returns the flow with the panel functions.
 */
export function installPublishFlow ({ win, editor, session, page, hooks = {} }) {
  const doc = win.document
  const el = id => doc.getElementById(id)
  const panel = overlay(doc, 'prepublishPanel', PANEL_MARKUP, page.watchSurface)
  const schedule = overlay(doc, 'schedulePanel', SCHEDULE_MARKUP, page.watchSurface)
  // A link check answers only while it is the newest one and its panel is open.
  let linkSeq = 0
  let panelAction = null

  const busy = (name, on) => doc.querySelectorAll(BUSY_TARGETS[name]).forEach(b => page.setBusy(b, on))

  function closePanel () {
    linkSeq += 1
    panelAction = null
    panel.hidden = true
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
    el('ppBody').innerHTML =
      findingsHtml(result) +
      (label === null ? '' : commitLineHtml(status)) +
      `<div class="pp-polish" data-role="polish">${polishHtml(result, { checking: true })}</div>` +
      readabilityHtml(readabilityLines())
    const btn = el('ppPublish')
    btn.hidden = label === null
    btn.textContent = label || ''
    panelAction = label === null ? null : action
    panel.hidden = false
    win.requestAnimationFrame(() => { if (!panel.hidden) (btn.hidden ? el('ppCancel') : btn).focus() })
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
      if (line) line.outerHTML = linkFailureHtml(err?.message)
      return
    }
    if (stale()) return
    const report = panel.querySelector('[data-role="polish"]')
    if (report) report.innerHTML = polishHtml(answer, { skipped: Boolean(answer?.externalSkipped) })
  }

  function closeSchedule () {
    schedule.hidden = true
  }

  /** Open the schedule panel for the open post. */
  function openSchedule () {
    const when = el('schWhen')
    const at = String(editor.meta().publishAt ?? '').trim()
    when.value = initialScheduleValue(at, Date.now())
    el('schHint').textContent = ''
    el('schConfirm').textContent = at ? SCHEDULE_TEXTS.reschedule : SCHEDULE_TEXTS.schedule
    schedule.hidden = false
    win.requestAnimationFrame(() => { if (!schedule.hidden) when.focus() })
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

  el('ppClose').addEventListener('click', closePanel)
  el('ppCancel').addEventListener('click', closePanel)
  panel.addEventListener('click', e => { if (e.target === panel) closePanel() })
  el('ppPublish').addEventListener('click', () => {
    const action = panelAction
    closePanel()
    if (typeof action === 'function') action()
  })
  el('ppShare').addEventListener('click', () => {
    closePanel()
    hooks.openSharePreview?.()
  })
  el('schClose').addEventListener('click', closeSchedule)
  el('schCancel').addEventListener('click', closeSchedule)
  schedule.addEventListener('click', e => { if (e.target === schedule) closeSchedule() })
  el('schConfirm').addEventListener('click', () => flow.doSchedule())

  // Escape closes the top one of these two overlays; the shared dialog and
  // the error dialog, when open above them, take the key first.
  doc.addEventListener('keydown', e => {
    if (e.key !== 'Escape' || e.defaultPrevented) return
    const shows = id => { const o = el(id); return Boolean(o && !o.hidden) }
    if (shows('brixDlg') || shows('errOverlay')) return
    if (!schedule.hidden) closeSchedule()
    else if (!panel.hidden) closePanel()
    else return
    e.preventDefault()
  })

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
