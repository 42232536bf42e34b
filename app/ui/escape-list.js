// Escape anywhere closes the open bottom sheet through the sheets' own close
// functions in the page registry, in this order. The same list is how a sheet
// that opens closes every other one first, so at most one is open at a time.
import { topLayer, isSheet } from './surfaces.js'
import { fnOf as pageFnOf } from '../page-registry.js'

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
 * the name of a page function (looked up at each key press) or a function.
 * An unknown name throws.
 */
export function registerEscapeCloser (closer) {
  if (typeof closer === 'string') pageFnOf(closer)
  else if (typeof closer !== 'function') throw new TypeError('An Escape closer is a page function name or a function')
  if (!ESCAPE_CLOSERS.includes(closer) && !extra.includes(closer)) extra.push(closer)
}

/**
 * Call every closer in order, skipping `except` and any whose function is not
 * filled. One that throws is a fault of its sheet: it is logged, and the rest
 * still run. `fnOf(name)` looks a name up (the page registry by default).
 */
export function runEscapeClosers ({ closers = [...ESCAPE_CLOSERS, ...extra], except = null, fnOf = pageFnOf } = {}) {
  for (const c of closers) {
    if (c === except) continue
    const fn = typeof c === 'function' ? c : fnOf(c)
    if (!fn) continue
    try {
      fn()
    } catch (err) {
      console.error(`Closing a sheet (${typeof c === 'string' ? c : c.name || 'closer'}) failed:`, err)
    }
  }
}

/** Close every sheet but the one whose close function is `own`, before that one opens. */
export const closeOtherSheets = own => runEscapeClosers({ except: own })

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
    runEscapeClosers()
  })
}
