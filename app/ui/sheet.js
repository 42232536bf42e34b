// The one builder of centred overlays and bottom sheets: the frame (head with
// title and ✕, body, optional foot), the surface watch, the backdrop and
// Escape. Escape goes to whichever surface is the top layer, so no surface
// needs to know which others may sit above it.
import { h, isMarkup } from '../../src/shared/markup.js'
import { topLayer, openSheet, closeSheet, watchSurface, surfacesInstalled } from './surfaces.js'

const CLOSE_GLYPH = '✕'
const routed = new WeakMap()

// Escape reaches a surface two ways. With focus inside it, the surface's own
// listener sees the key after the control that has focus, which may use it
// (and prevent its default). With focus outside every surface (on the page
// body), one capturing listener per document hands it to the top layer.
function routeEscape (doc) {
  let surfaces = routed.get(doc)
  if (surfaces) return surfaces
  surfaces = new Set()
  routed.set(doc, surfaces)
  doc.addEventListener('keydown', e => {
    if (!isEscape(e)) return
    const owner = ownerOfTop(doc, surfaces)
    if (owner && !owner.frame.contains(e.target)) owner.escape(e)
  }, true)
  return surfaces
}

const isEscape = e => e.key === 'Escape' && !e.defaultPrevented && !e.isComposing

function ownerOfTop (doc, surfaces) {
  const top = topLayer(doc)
  if (!top) return null
  for (const s of surfaces) if (s.frame.contains(top)) return s
  return null
}

// Hand a script-made surface to the focus watcher and Tab trap when the page
// installed them (a bare test page may not have).
function watch (el) {
  if (surfacesInstalled()) watchSurface(el)
}

function closeButton (id, label) {
  return h('button', { id, class: 'pp-x', type: 'button', 'aria-label': label }, CLOSE_GLYPH)
}

const isNode = value => typeof value === 'object' && value !== null && 'nodeType' in value

// Content is a node or builder markup; plain text would need escaping first.
function fill (el, content) {
  if (content == null) return
  if (isNode(content)) el.append(content)
  else if (isMarkup(content)) el.innerHTML = String(content)
  else throw new TypeError('surface content must be a node or markup from h()')
}

function part (doc, { id, className, content }) {
  const el = doc.createElement('div')
  if (id) el.id = id
  el.className = className
  fill(el, content)
  return el
}

/**
 * The shared open/close behaviour of a built surface: `show()` and `hide()`
 * switch it, `isOpen()` reads it. The surface watcher hands focus in on open
 * and back to the opener on close.
 */
function makeSurface ({ doc, win, frame, show, hide, isOpen, onClose, escape }) {
  /** Open; `focus` (an element, or a function giving one) takes focus on the next frame. */
  function open ({ focus } = {}) {
    if (!isOpen()) show()
    if (focus) {
      win.requestAnimationFrame(() => {
        if (!isOpen()) return
        const target = typeof focus === 'function' ? focus() : focus
        target?.focus?.()
      })
    }
  }

  /** Close; `reason` ("close", "backdrop", "escape", or the caller's) is handed to onClose. */
  function close (reason) {
    if (!isOpen()) return
    hide()
    onClose?.(reason)
  }

  const surface = {
    frame,
    escape (e) {
      e.preventDefault()
      close('escape')
    }
  }
  if (escape) {
    routeEscape(doc).add(surface)
    frame.addEventListener('keydown', e => {
      if (isEscape(e) && ownerOfTop(doc, routed.get(doc)) === surface) surface.escape(e)
    })
  }
  return { open, close, isOpen }
}

/**
 * A centred overlay (`pp-overlay` around a `pp-card`), appended to the body
 * closed.
 * Options: {win, id, className (extra overlay classes), cardClass, role
 * ("dialog"), title (text), titleId, closeId, closeLabel ("Close"), body
 * {id, className (extra to "pp-body"), content}, foot (markup or null), onClose(reason),
 * escape (true: Escape closes it when it is the top layer), backdrop (true)}.
 * `content` is markup from the builder or a node. Returns {el, card, body,
 * foot, open({focus}), close(reason), isOpen()}.
 */
export function makeOverlay ({
  win = window, id, className = '', cardClass = '', role = 'dialog', title = '', titleId, closeId,
  closeLabel = 'Close', body = {}, foot = null, onClose, escape = true, backdrop = true
}) {
  const doc = win.document
  const el = doc.createElement('div')
  el.id = id
  el.className = ['pp-overlay', className].filter(Boolean).join(' ')
  el.hidden = true
  el.innerHTML = String(h('div', { class: ['pp-card', cardClass], role, 'aria-modal': 'true', 'aria-labelledby': titleId },
    h('div', { class: 'pp-head' }, h('h2', { id: titleId }, title), closeButton(closeId, closeLabel))))
  const card = el.firstElementChild
  const bodyEl = part(doc, { id: body.id, className: ['pp-body', body.className].filter(Boolean).join(' '), content: body.content })
  card.append(bodyEl)
  const footEl = foot == null ? null : part(doc, { className: 'pp-foot', content: foot })
  if (footEl) card.append(footEl)
  doc.body.append(el)
  watch(el)

  const surface = makeSurface({
    doc,
    win,
    frame: el,
    show: () => { el.hidden = false },
    hide: () => { el.hidden = true },
    isOpen: () => !el.hidden,
    onClose,
    escape
  })
  card.querySelector(`#${closeId}`).addEventListener('click', () => surface.close('close'))
  if (backdrop) el.addEventListener('click', e => { if (e.target === el) surface.close('backdrop') })
  return { el, card, body: bodyEl, foot: footEl, ...surface }
}

/**
 * A bottom sheet (`picker-sheet`) with its scrim (`picker-scrim`) just before
 * it, appended to the body closed. Ids default from `id`: `<id>Scrim`,
 * `<id>Sheet`, `<id>Title`, `<id>Close`. Options as makeOverlay's, with
 * `className` the sheet's extra classes and `body` {id, className, content}
 * or a node used as the body itself. Returns {sheet, scrim, body, foot,
 * open({focus}), close(reason), isOpen()}.
 */
export function makeSheet ({
  win = window, id, className = '', title = '', sheetId = `${id}Sheet`, scrimId = `${id}Scrim`,
  titleId = `${id}Title`, closeId = `${id}Close`, closeLabel = 'Close', body = {}, foot = null, onClose, escape = true
}) {
  const doc = win.document
  const scrim = doc.createElement('div')
  scrim.id = scrimId
  scrim.className = 'picker-scrim'
  const sheet = doc.createElement('div')
  sheet.id = sheetId
  sheet.className = ['picker-sheet', className].filter(Boolean).join(' ')
  sheet.setAttribute('role', 'dialog')
  sheet.setAttribute('aria-labelledby', titleId)
  sheet.dataset.scrim = scrimId
  sheet.innerHTML = String(h('div', { class: 'pp-head' }, h('h2', { id: titleId }, title), closeButton(closeId, closeLabel)))
  const bodyEl = isNode(body)
    ? body
    : part(doc, { id: body.id, className: body.className || '', content: body.content })
  sheet.append(bodyEl)
  const footEl = foot == null ? null : part(doc, { className: 'pp-foot', content: foot })
  if (footEl) sheet.append(footEl)
  doc.body.append(scrim, sheet)
  watch(sheet)

  const surface = makeSurface({
    doc,
    win,
    frame: sheet,
    show: () => openSheet(sheet, scrim),
    hide: () => closeSheet(sheet, scrim),
    isOpen: () => sheet.classList.contains('open'),
    onClose,
    escape
  })
  sheet.querySelector(`#${closeId}`).addEventListener('click', () => surface.close('close'))
  scrim.addEventListener('click', () => surface.close('backdrop'))
  return { sheet, scrim, body: bodyEl, foot: footEl, ...surface }
}
