// The surface system: every popup is a centred overlay (.pp-overlay, open while
// not hidden) or a bottom sheet (.picker-sheet, open while it has class "open",
// with a separate .picker-scrim). Watched surfaces hand focus in when they open
// and back to the opener when they close; closed sheets are inert and hidden
// from assistive technology so their controls cannot be reached.
import { firstFocusable } from './focus.js'

export const SHEET_SELECTOR = '.picker-sheet'
export const OVERLAY_SELECTOR = '.pp-overlay'
export const COMMAND_PALETTE_ID = 'cmdk'

export const isSheet = el => el.classList.contains('picker-sheet')

/** Open means: a sheet with class "open", an overlay without the hidden attribute. */
export const isSurfaceOpen = el => isSheet(el) ? el.classList.contains('open') : !el.hidden

const isShown = el => typeof el.checkVisibility === 'function' ? el.checkVisibility() : el.getClientRects().length > 0

// The stacking level the page's styles give an overlay (0 when none).
function stackLevel (el) {
  const z = Number.parseInt(el.ownerDocument.defaultView?.getComputedStyle(el).zIndex, 10)
  return Number.isFinite(z) ? z : 0
}

/**
 * The surface that owns the keyboard: the command palette when it shows, else
 * the card of the open overlay drawn on top (the highest stacking level, the
 * last in document order among equals), else the last open sheet; null when
 * none is open.
 */
export function topLayer (doc) {
  const palette = doc.getElementById(COMMAND_PALETTE_ID)
  if (palette && isShown(palette)) return palette
  // Overlays made by script come after the page's own in the document, yet
  // the shared question and the error dialog are drawn above them: the
  // stacking decides, so Tab and Escape follow what the author sees on top.
  let top = null
  let level = -Infinity
  for (const o of doc.querySelectorAll(OVERLAY_SELECTOR)) {
    if (o.hidden) continue
    const z = stackLevel(o)
    if (z >= level) {
      top = o
      level = z
    }
  }
  if (top) return top.querySelector('.pp-card, .surface') || top
  const sheets = doc.querySelectorAll(`${SHEET_SELECTOR}.open`)
  return sheets.length ? sheets[sheets.length - 1] : null
}

// A sheet's scrim is named by data-scrim (an id), or is the element just before it.
function scrimFor (sheet) {
  const id = sheet.dataset.scrim
  if (id) return sheet.ownerDocument.getElementById(id)
  const prev = sheet.previousElementSibling
  return prev && prev.classList.contains('picker-scrim') ? prev : null
}

/** Show a bottom sheet and its scrim (`scrim` defaults to data-scrim or the preceding .picker-scrim). */
export function openSheet (sheet, scrim = scrimFor(sheet)) {
  sheet.classList.add('open')
  scrim?.classList.add('open')
}

/** Hide a bottom sheet and its scrim; closing a closed sheet does nothing. */
export function closeSheet (sheet, scrim = scrimFor(sheet)) {
  sheet.classList.remove('open')
  scrim?.classList.remove('open')
}

/** Show a centred overlay. */
export function openOverlay (overlay) { overlay.hidden = false }

/** Hide a centred overlay. */
export function closeOverlay (overlay) { overlay.hidden = true }

const FOCUS_TRAIL = 8
let installed = null

/**
 * Watch every sheet and overlay in `win.document` (call once, after the
 * markup exists). Returns {watchSurface(el)} for surfaces made later by
 * script, which are otherwise not watched.
 */
export function installSurfaces (win = window) {
  if (installed) return installed
  const doc = win.document
  const watched = new WeakSet()
  // Opening code may move focus inside before the watcher runs; the trail
  // still knows which element outside had it.
  const trail = []
  doc.addEventListener('focusin', e => {
    trail.push(e.target)
    if (trail.length > FOCUS_TRAIL) trail.shift()
  }, true)

  function syncInert (sheet) {
    const open = isSurfaceOpen(sheet)
    sheet.inert = !open
    sheet.setAttribute('aria-hidden', open ? 'false' : 'true')
  }

  function openerFor (el) {
    const active = doc.activeElement
    if (active && active !== doc.body && !el.contains(active)) return active
    for (let i = trail.length - 1; i >= 0; i--) {
      const c = trail[i]
      if (c.isConnected && c !== doc.body && !el.contains(c)) return c
    }
    return null
  }

  function watchSurface (el) {
    if (watched.has(el)) return
    watched.add(el)
    const state = { open: isSurfaceOpen(el), opener: null }
    if (isSheet(el)) syncInert(el)
    new win.MutationObserver(() => {
      if (isSheet(el)) syncInert(el)
      const open = isSurfaceOpen(el)
      if (open === state.open) return
      state.open = open
      if (open) {
        state.opener = openerFor(el)
        win.setTimeout(() => {
          if (!isSurfaceOpen(el) || el.contains(doc.activeElement)) return
          firstFocusable(el)?.focus()
        }, 0)
      } else {
        const opener = state.opener
        state.opener = null
        const active = doc.activeElement
        const focusWasHere = !active || active === doc.body || el.contains(active)
        if (focusWasHere && opener?.isConnected) opener.focus()
      }
    }).observe(el, { attributes: true, attributeFilter: ['class', 'hidden'] })
  }

  doc.querySelectorAll(`${SHEET_SELECTOR}, ${OVERLAY_SELECTOR}`).forEach(watchSurface)
  installed = { watchSurface }
  return installed
}

/** True once installSurfaces has run in this page. */
export const surfacesInstalled = () => installed !== null

/** Watch a sheet or overlay that script created after start-up. */
export function watchSurface (el) {
  if (!installed) throw new Error('watchSurface: installSurfaces has not run yet')
  installed.watchSurface(el)
}
