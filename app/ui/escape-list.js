// Escape anywhere closes the open bottom sheet through the sheets' own close
// functions, which the page publishes on window under these names, in order.
import { topLayer, isSheet } from './surfaces.js'

export const ESCAPE_CLOSERS = Object.freeze([
  'closePicker', // block picker
  'closeAiDraft', // draft assist
  'closeStructure',
  'closePreviewSheet', // live preview
  'closeTplLib', // interactive template library
  'closeFigLib', // figures
  'closeSharePreview', // share and search preview
  'closeGoblin', // the playful assistant
  'closeTemplatePicker', // new-post templates
  'closeOutlineSheet', // rough draft
  'closeMobileSettings', // phone post settings
  'closeCropEditor',
  'closeMediaPicker', // reuse an image
  'closeMdImport',
  'closeGlyphPicker',
  'closeIllusPicker' // illustrations
])

const extra = []

/**
 * Add a sheet's close operation to the Escape list, after the built-in ones:
 * the name of a window function (looked up at each key press) or a function.
 */
export function registerEscapeCloser (closer) {
  if (!ESCAPE_CLOSERS.includes(closer) && !extra.includes(closer)) extra.push(closer)
}

/** Call every closer in order; a missing one is skipped and one that throws does not stop the rest. */
export function runEscapeClosers (win, closers = [...ESCAPE_CLOSERS, ...extra]) {
  for (const c of closers) {
    const fn = typeof c === 'function' ? c : win[c]
    if (typeof fn !== 'function') continue
    try { fn() } catch {}
  }
}

/** Install the page-wide Escape handler on `win.document`. */
export function installEscapeList (win = window) {
  const doc = win.document
  doc.addEventListener('keydown', e => {
    // A control inside a sheet that used the key (a canvas tool, an inline editor) prevents its default.
    if (e.key !== 'Escape' || e.defaultPrevented) return
    // Escape belongs to the top surface: while a dialog or the palette sits over a
    // sheet, the sheet underneath stays open.
    const top = topLayer(doc)
    if (top && !isSheet(top)) return
    runEscapeClosers(win)
  })
}
