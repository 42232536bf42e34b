// The post's settings beside the canvas, and their twin in the "Post
// settings" sheet on narrow screens. Every control writes the editor meta
// record and marks the post dirty; nothing is sent until the next autosave
// or publish.
import {
  ACCENTS, TEMPLATE_LABELS, VALID_TEMPLATES, flattenTopics, seriesHint, seriesNames,
  seriesPartFrom, templateOf, themeForTemplate, toggledTags
} from './rail-logic.js'
import { makeSheet } from '../../ui/sheet.js'

// The rail's controls carry these ids; the sheet's twins the same with "m"
// in front and the next letter capitalised (topicChips → mTopicChips).
const twin = id => `m${id[0].toUpperCase()}${id.slice(1)}`

/**
 * The rail over {win, editor (the page state: meta, currentSlug), api,
 * markDirty, hooks: {syncGlyphUI, openGlyphPicker, takeDown, remove,
 * openHistory} (each optional: absent until its feature lands)}.
 */
export function makeSettingsRail ({ win, editor, api, markDirty, hooks = {} }) {
  const doc = win.document
  const el = id => doc.getElementById(id)
  const both = id => [el(id), el(twin(id))].filter(Boolean)
  const meta = () => editor.meta
  const hook = name => (typeof hooks[name] === 'function' ? hooks[name] : null)
  let topicsCache = null
  let settingsSheet = null

  function panel (prefix) {
    const id = name => (prefix ? twin(name) : name)
    const wrap = doc.createElement('div')
    wrap.className = 'rail-panel'
    wrap.innerHTML = `
<details class="rail-sec" open><summary>Topic &amp; series</summary>
  <div class="rail-chips" id="${id('topicChips')}"></div>
  <label class="rail-label" for="${id('seriesName')}">Series</label>
  <input type="text" class="rail-input" id="${id('seriesName')}" list="seriesNames" autocomplete="off" placeholder="Series name">
  <input type="number" class="rail-input rail-part" id="${id('seriesPart')}" min="1" step="1" placeholder="Part #" aria-label="Part number">
  <p class="rail-hint" id="${id('seriesHint')}"></p>
</details>
<details class="rail-sec" open><summary>Look</summary>
  <div class="rail-label">Accent</div>
  <div class="rail-swatches">${ACCENTS.map(a => `<button type="button" class="rail-swatch" data-accent="${a.color}" title="${a.name}" aria-label="${a.name}" style="background:${a.color}"></button>`).join('')}</div>
  <div class="rail-label">Reading template</div>
  <div class="rail-chips">${VALID_TEMPLATES.map(t => `<button type="button" class="chip" data-tpl="${t}">${TEMPLATE_LABELS[t]}</button>`).join('')}</div>
  <p class="rail-hint" id="${id('tplHint')}"></p>
  <div class="rail-label">Icon</div>
  <div class="rail-glyph"><span class="rail-glyph-preview" data-glyph-preview></span>
    <button type="button" class="btn ghost" data-glyph="choose">Choose icon…</button>
    <button type="button" class="btn ghost" data-glyph="default">Default</button></div>
</details>
<details class="rail-sec" open><summary>Publishing</summary>
  <div class="seg rail-status"><button type="button" data-draft="true">Draft</button><button type="button" data-draft="false">Live</button></div>
  <label class="rail-label" for="${id('metaDesc')}">Description</label>
  <textarea class="rail-input rail-desc" id="${id('metaDesc')}" rows="3" placeholder="What search results and shares show"></textarea>
  <button type="button" class="btn ghost" data-rail="history">Version history</button>
  <div class="rail-actions" data-actions hidden>
    <div class="rail-label">Actions</div>
    <button type="button" class="btn ghost" data-rail="takedown">Take down</button>
    <button type="button" class="btn ghost danger" data-rail="delete">Delete</button>
  </div>
</details>`
    return wrap
  }

  function mount () {
    if (el('editorRail')) return
    const view = el('v-editor')
    if (!view) return
    const rail = doc.createElement('aside')
    rail.id = 'editorRail'
    rail.className = 'ed-rail'
    rail.setAttribute('aria-label', 'Post settings')
    rail.append(panel(''))
    const list = doc.createElement('datalist')
    list.id = 'seriesNames'
    rail.append(list)
    view.append(rail)

    const openBtn = doc.createElement('button')
    openBtn.type = 'button'
    openBtn.id = 'settingsBtn'
    openBtn.className = 'btn ghost ed-settings-btn'
    openBtn.textContent = 'Post settings'
    openBtn.addEventListener('click', openMobileSettings)
    // Among the tools, just before Schedule.
    const schedule = el('editorScheduleBtn')
    if (schedule) schedule.before(openBtn)
    else el('editorBar')?.append(openBtn)

    // The phone form: the same panel in the "Post settings" sheet.
    settingsSheet = makeSheet({
      win,
      id: 'settings',
      titleId: 'settingsSheetTitle',
      title: 'Post settings',
      body: panel('m')
    })
    const sheet = settingsSheet.sheet

    for (const root of [rail, sheet]) wire(root)
  }

  function wire (root) {
    root.addEventListener('click', e => {
      const t = e.target.closest('button')
      if (!t || !root.contains(t)) return
      if (t.dataset.tag !== undefined) toggleMetaTag(t.dataset.tag)
      else if (t.dataset.accent) setAccent(t.dataset.accent)
      else if (t.dataset.tpl) setTemplate(t.dataset.tpl)
      else if (t.dataset.draft) setDraft(t.dataset.draft === 'true')
      else if (t.dataset.glyph === 'choose') hook('openGlyphPicker')?.()
      else if (t.dataset.glyph === 'default') { meta().glyph = ''; syncGlyph(); markDirty() }
      else if (t.dataset.rail === 'takedown') hook('takeDown')?.()
      else if (t.dataset.rail === 'delete') hook('remove')?.()
      else if (t.dataset.rail === 'history') hook('openHistory')?.()
    })
    root.addEventListener('input', e => {
      const id = e.target.id
      if (id === 'seriesName' || id === twin('seriesName')) onSeriesName(e.target)
      else if (id === 'seriesPart' || id === twin('seriesPart')) onSeriesPart(e.target)
      else if (id === 'metaDesc' || id === twin('metaDesc')) onDescription(e.target)
    })
  }

  const PAIRS = new Map(['seriesName', 'seriesPart', 'metaDesc'].flatMap(id => [[id, twin(id)], [twin(id), id]]))
  const other = field => el(PAIRS.get(field.id))

  function onSeriesName (field) {
    const name = field.value.trim()
    meta().series = name
    if (!name) meta().seriesPart = null
    // The field being typed in keeps its text as typed, spaces and all.
    const mirror = other(field)
    if (mirror) mirror.value = name
    if (!name) for (const f of both('seriesPart')) f.value = ''
    syncSeriesHint()
    markDirty()
  }

  function onSeriesPart (field) {
    meta().seriesPart = seriesPartFrom(field.value)
    const mirror = other(field)
    if (mirror) mirror.value = meta().seriesPart ?? ''
    syncSeriesHint()
    markDirty()
  }

  function onDescription (field) {
    meta().description = field.value
    const mirror = other(field)
    if (mirror) mirror.value = field.value
    markDirty()
  }

  function syncSeriesHint () {
    for (const h of both('seriesHint')) h.textContent = seriesHint(meta().series, meta().seriesPart)
  }

  function setSeriesUI () {
    for (const f of both('seriesName')) f.value = meta().series ?? ''
    for (const f of both('seriesPart')) f.value = meta().seriesPart ?? ''
    syncSeriesHint()
  }

  function toggleMetaTag (tag) {
    meta().tags = toggledTags(meta().tags, tag)
    for (const chip of doc.querySelectorAll('[data-tag]')) chip.classList.toggle('on', meta().tags.includes(chip.dataset.tag))
    markDirty()
  }

  function setAccent (color) {
    meta().accent = color
    syncAccentUI()
    markDirty()
  }

  function syncAccentUI () {
    for (const s of doc.querySelectorAll('.rail-swatch[data-accent]')) {
      const on = s.dataset.accent === meta().accent
      s.classList.toggle('on', on)
      s.style.borderColor = on ? 'var(--ink)' : 'transparent'
    }
  }

  function setTemplate (template) {
    meta().template = template
    meta().theme = themeForTemplate(template)
    syncTemplateUI()
    markDirty()
  }

  function syncTemplateUI () {
    const tpl = templateOf(meta())
    for (const c of doc.querySelectorAll('[data-tpl]')) c.classList.toggle('on', c.dataset.tpl === tpl)
    for (const h of both('tplHint')) h.textContent = `Reading surface: ${TEMPLATE_LABELS[tpl]}`
  }

  function setDraft (draft) {
    meta().draft = Boolean(draft)
    syncDraftUI()
    syncActionBtns()
    markDirty()
  }

  function syncDraftUI () {
    for (const c of doc.querySelectorAll('[data-draft]')) c.classList.toggle('on', (c.dataset.draft === 'true') === (meta().draft !== false))
  }

  function syncActionBtns () {
    const has = Boolean(editor.currentSlug)
    for (const box of doc.querySelectorAll('[data-actions]')) box.hidden = !has
    for (const b of doc.querySelectorAll('[data-rail="takedown"]')) b.textContent = meta().draft === true ? 'Republish' : 'Take down'
  }

  function syncGlyph () {
    const sync = hook('syncGlyphUI')
    if (sync) return sync()
    for (const p of doc.querySelectorAll('[data-glyph-preview]')) p.textContent = meta().glyph || 'Default icon'
    // The picker writes meta.glyph; without it only "Default" can act.
    for (const b of doc.querySelectorAll('[data-glyph="choose"]')) b.disabled = !hook('openGlyphPicker')
  }

  async function topics () {
    if (topicsCache) return topicsCache
    try {
      const answer = await api('/topics')
      const list = Array.isArray(answer) ? answer : Array.isArray(answer?.topics) ? answer.topics : []
      topicsCache = list
      win._topicsCache = list
      return list
    } catch {
      // Not cached: the next open tries again.
      return []
    }
  }

  function paintTopics (list) {
    const flat = flattenTopics(list)
    for (const box of both('topicChips')) {
      box.replaceChildren(...flat.map(t => {
        const chip = doc.createElement('button')
        chip.type = 'button'
        chip.className = meta().tags?.includes(t.tag) ? 'chip on' : 'chip'
        chip.dataset.tag = t.tag
        chip.textContent = t.name
        return chip
      }))
    }
  }

  async function refillSeriesNames () {
    let posts = []
    try {
      const answer = await api('/posts')
      posts = Array.isArray(answer) ? answer : Array.isArray(answer?.posts) ? answer.posts : []
    } catch { /* no suggestions */ }
    const list = el('seriesNames')
    if (list) list.replaceChildren(...seriesNames(posts).map(name => Object.assign(doc.createElement('option'), { value: name })))
  }

  /** Fill the rail and the sheet from the open post's meta. */
  async function loadEditorSettings () {
    mount()
    paintTopics([])
    syncAccentUI()
    syncTemplateUI()
    syncGlyph()
    syncDraftUI()
    syncActionBtns()
    setSeriesUI()
    for (const f of both('metaDesc')) f.value = meta().description ?? ''
    const opened = meta()
    const [list] = await Promise.all([topics(), refillSeriesNames()])
    // Another post may have opened while the topics were read.
    if (meta() === opened) paintTopics(list)
  }

  function openMobileSettings () {
    settingsSheet?.open()
  }

  function closeMobileSettings () {
    settingsSheet?.close('close')
  }

  return {
    mount,
    loadEditorSettings,
    setSeriesUI,
    setDraft,
    syncDraftUI,
    syncActionBtns,
    syncTemplateUI,
    syncAccentUI,
    toggleMetaTag,
    openMobileSettings,
    closeMobileSettings
  }
}
