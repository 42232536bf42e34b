// window.open with an outside address goes to the system browser: a second
// web view window would be a bare frame with none of the studio around it.
import { isNativeOrigin, externalUrlToOpen } from './native-origin.js'
import { openInSystemBrowser } from './native-calls.js'

/** Replaces `win.open` on the shell's origin. Returns true when installed. */
export function installWindowOpenShim (win) {
  if (!isNativeOrigin(win.location)) return false
  const ownOpen = typeof win.open === 'function' ? win.open.bind(win) : null
  win.open = function open (url, target, features) {
    try {
      const external = externalUrlToOpen(url, win.location)
      if (external !== null && openInSystemBrowser(win, external)) return null
    } catch {}
    return ownOpen ? ownOpen(url, target, features) : null
  }
  return true
}
