// The blog's theme catalogue and the picker that chooses from it. The live
// catalogue is read from the template repository without a token; the
// built-in copy is shown first and stands in whenever the live one cannot be
// had. Published to the page as window.__studioThemes.
import { BAKED_CATALOGUE, DEFAULT_THEME } from '../../data/themes.js'
import { h, fragment } from '../../shared/markup.js'
import { base64ToUtf8 } from '../repo/github.js'

export { BAKED_CATALOGUE, DEFAULT_THEME }

// Fixed on purpose: the template-repository build setting picks where new
// blogs come from, not which catalogue the studio trusts.
export const CATALOGUE_URL = 'https://api.github.com/repos/Ostrel-projects/quirelle-template/contents/src/data/themes.json'

// A theme id names a stylesheet and sits in an attribute, so it is held to
// the characters a file name and a selector can take as they are.
const THEME_ID = /^[a-z0-9-]+$/
const COLOR = /^#[0-9a-fA-F]{3,8}$/

const isObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)
const isText = v => typeof v === 'string' && v !== ''
const asText = v => (v == null ? '' : String(v))
const textOr = (v, fallback = '') => (typeof v === 'string' ? v : fallback)

/** True for a usable theme id. */
export const isThemeId = id => typeof id === 'string' && THEME_ID.test(id)

/** `value` trimmed when it is "#" and 3 to 8 hex digits, else "transparent". */
export function safeColor (value) {
  const text = typeof value === 'string' ? value.trim() : ''
  return COLOR.test(text) ? text : 'transparent'
}

const catalogueError = message => new Error(`themeCatalogue: ${message}`)

function normaliseTheme (t) {
  const out = { id: t.id, name: t.name, category: textOr(t.category), description: textOr(t.description), preview: { ...t.preview } }
  if (typeof t.hero === 'string') out.hero = t.hero
  if (isObject(t.vocabulary)) out.vocabulary = t.vocabulary
  return out
}

/**
 * A catalogue {categories, themes} from a contents answer, a JSON text or an
 * object. Keeps the themes with a valid id, a name and a preview object (the
 * first of a repeated id), and the categories with an id and a name. Throws
 * when nothing valid is left.
 */
export function parseCatalogue (payload) {
  let value = payload
  if (isObject(value) && typeof value.content === 'string' && !Array.isArray(value.themes)) {
    const encoding = value.encoding
    value = encoding === 'base64' || encoding === undefined ? base64ToUtf8(value.content) : value.content
  }
  if (typeof value === 'string') value = JSON.parse(value)
  if (!isObject(value)) throw catalogueError('payload is not an object')
  const seen = new Set()
  const themes = (Array.isArray(value.themes) ? value.themes : [])
    .filter(t => isObject(t) && isThemeId(t.id) && isText(t.name) && isObject(t.preview))
    .filter(t => !seen.has(t.id) && seen.add(t.id))
    .map(normaliseTheme)
  if (!themes.length) throw catalogueError('no valid themes in payload')
  const categories = (Array.isArray(value.categories) ? value.categories : [])
    .filter(c => isObject(c) && isText(c.id) && isText(c.name))
    .map(c => ({ id: c.id, name: c.name }))
  return { categories, themes }
}

/** Groups [{id, name, themes}] in category order; unknown categories last, as "More". */
export function groupByCategory (catalogue) {
  const cat = isObject(catalogue) && Array.isArray(catalogue.themes) ? catalogue : BAKED_CATALOGUE
  const categories = Array.isArray(cat.categories) ? cat.categories : []
  const groups = categories.map(c => ({ id: c.id, name: c.name, themes: [] }))
  const byId = new Map(groups.map(g => [g.id, g]))
  const more = { id: '_more', name: 'More', themes: [] }
  for (const t of cat.themes) (byId.get(t.category) || more).themes.push(t)
  return [...groups, more].filter(g => g.themes.length > 0)
}

const defaultRequest = (...args) => globalThis.fetch(...args)

/** The live catalogue, or BAKED_CATALOGUE on any failure; never throws. */
export async function fetchLiveCatalogue (request = defaultRequest) {
  try {
    const res = await request(CATALOGUE_URL, { headers: { Accept: 'application/vnd.github+json' } })
    if (!res || !res.ok) return BAKED_CATALOGUE
    return parseCatalogue(await res.json())
  } catch {
    return BAKED_CATALOGUE
  }
}

// ---- the picker ----------------------------------------------------------------

// Names, descriptions and category names come from the network: the builder
// escapes them; colours pass only as hex.
function themeCard (theme, checked) {
  const p = isObject(theme.preview) ? theme.preview : {}
  return h('button', { type: 'button', class: ['thpk-card', checked && 'sel'], role: 'radio', 'aria-checked': checked ? 'true' : 'false', tabindex: checked ? '0' : '-1', 'data-theme': asText(theme.id) },
    h('span', { class: 'thpk-sw', 'aria-hidden': 'true', style: `background:${safeColor(p.bg)}` },
      h('span', { class: 'thpk-dot', style: `background:${safeColor(p.accent)}` }),
      h('span', { class: 'thpk-bar', style: `background:${safeColor(p.ink)}` })),
    h('span', { class: 'thpk-tx' },
      h('span', { class: 'thpk-nm' }, asText(theme.name)),
      h('span', { class: 'thpk-ds' }, asText(theme.description))))
}

/** One swatch card's markup. */
export const themeCardHTML = (theme, checked) => String(themeCard(theme, checked))

/** The groups and cards of `catalogue` with `selectedId` checked. */
export function pickerBodyHTML (catalogue, selectedId) {
  return String(fragment(groupByCategory(catalogue).map(g =>
    h('div', { class: 'thpk-cat' },
      h('h4', { class: 'thpk-cat-h' }, asText(g.name)),
      h('div', { class: 'thpk-grid' }, g.themes.map(t => themeCard(t, t.id === selectedId)))))))
}

const NEXT_KEYS = new Set(['ArrowRight', 'ArrowDown'])
const PREV_KEYS = new Set(['ArrowLeft', 'ArrowUp'])
const SELECT_KEYS = new Set([' ', 'Spacebar', 'Enter'])

// A second mount into the same container replaces the first one's listeners.
const mounted = new WeakMap()

/**
 * Render the picker into `container` as a radio group of cards. Returns
 * {value (the current id), set(id)}, or null without a container or document.
 * `onSelect(id)` runs on every selection and once when mounting ends.
 */
export function mountThemePicker (container, { catalogue, selected, onSelect } = {}) {
  const doc = container?.ownerDocument
  if (!container || !doc) return null
  const cat = isObject(catalogue) && Array.isArray(catalogue.themes) && catalogue.themes.length ? catalogue : BAKED_CATALOGUE
  const ids = cat.themes.map(t => t.id)
  let current = ids.includes(selected) ? selected : ids.includes(DEFAULT_THEME) ? DEFAULT_THEME : ids[0]

  // Styled by theme-picker.css, which the page stylesheet bundles.
  container.classList.add('thpk')
  container.setAttribute('role', 'radiogroup')
  if (!container.hasAttribute('aria-label') && !container.hasAttribute('aria-labelledby')) container.setAttribute('aria-label', 'Blog theme')
  container.innerHTML = pickerBodyHTML(cat, current)

  const cards = () => [...container.querySelectorAll('.thpk-card')]

  function select (id, { focus = false } = {}) {
    if (!ids.includes(id)) return
    current = id
    for (const card of cards()) {
      const on = card.dataset.theme === id
      card.classList.toggle('sel', on)
      card.setAttribute('aria-checked', on ? 'true' : 'false')
      card.tabIndex = on ? 0 : -1
      if (on && focus) card.focus()
    }
    if (typeof onSelect === 'function') onSelect(id)
  }

  function onClick (e) {
    const card = e.target.closest?.('.thpk-card')
    if (card && container.contains(card)) select(card.dataset.theme)
  }

  function onKeydown (e) {
    const card = e.target.closest?.('.thpk-card')
    if (!card || !container.contains(card) || e.altKey || e.ctrlKey || e.metaKey) return
    const list = cards()
    const at = list.indexOf(card)
    let target = null
    if (NEXT_KEYS.has(e.key)) target = list[(at + 1) % list.length]
    else if (PREV_KEYS.has(e.key)) target = list[(at - 1 + list.length) % list.length]
    else if (e.key === 'Home') target = list[0]
    else if (e.key === 'End') target = list[list.length - 1]
    else if (SELECT_KEYS.has(e.key)) target = card
    else return
    // Also keeps Space and Enter from clicking the button a second time.
    e.preventDefault()
    select(target.dataset.theme, { focus: true })
  }

  const previous = mounted.get(container)
  if (previous) {
    container.removeEventListener('click', previous.onClick)
    container.removeEventListener('keydown', previous.onKeydown)
  }
  container.addEventListener('click', onClick)
  container.addEventListener('keydown', onKeydown)
  mounted.set(container, { onClick, onKeydown })

  if (typeof onSelect === 'function') onSelect(current)
  return {
    get value () { return current },
    set: id => select(id)
  }
}

/** The object published as window.__studioThemes. */
export const studioThemes = Object.freeze({
  fetchLiveCatalogue,
  parseCatalogue,
  groupByCategory,
  themeCardHTML,
  pickerBodyHTML,
  mountThemePicker,
  safeColor,
  isThemeId,
  BAKED_CATALOGUE,
  CATALOGUE_URL,
  DEFAULT_THEME
})
