// In the shell the window's zoom stays fixed: a pinch or a double tap would
// otherwise scale the whole studio, frame and all.
import { isNativeOrigin } from './native-origin.js'

export const DEFAULT_VIEWPORT = 'width=device-width, initial-scale=1, viewport-fit=cover'
const LOCK = ', maximum-scale=1, user-scalable=no'
const ALREADY_LOCKED = /user-scalable\s*=\s*no/i

/** The viewport content with zooming switched off; `content` when it already is. */
export function lockedViewport (content) {
  const text = typeof content === 'string' && content !== '' ? content : DEFAULT_VIEWPORT
  return ALREADY_LOCKED.test(text) ? text : text + LOCK
}

/** Locks the viewport's zoom on the shell's origin; elsewhere leaves it as it is. */
export function installViewportLock (win) {
  const meta = win.document.querySelector('meta[name="viewport"]')
  if (!meta || !isNativeOrigin(win.location)) return false
  const content = meta.getAttribute('content')
  const locked = lockedViewport(content)
  if (locked !== content) meta.setAttribute('content', locked)
  return true
}
