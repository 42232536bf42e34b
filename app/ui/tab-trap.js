// Tab never leaves the top surface: it wraps from the last control to the
// first and back, and pulls focus in from outside.
import { focusablesIn, isOnScreen } from './focus.js'
import { topLayer } from './surfaces.js'

/** Keep Tab and Shift+Tab inside the top layer of `win.document`. */
export function installTabTrap (win = window) {
  const doc = win.document
  doc.addEventListener('keydown', e => {
    if (e.key !== 'Tab' || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return
    const layer = topLayer(doc)
    if (!layer) return
    const active = doc.activeElement
    const items = focusablesIn(layer).filter(el => el === active || isOnScreen(el))
    if (!items.length) {
      e.preventDefault()
      return
    }
    const inside = layer.contains(active)
    const target = e.shiftKey
      ? (!inside || active === items[0]) && items[items.length - 1]
      : (!inside || active === items[items.length - 1]) && items[0]
    if (target) {
      e.preventDefault()
      target.focus()
    }
  })
}
