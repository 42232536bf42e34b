// External links open in the system browser: followed inside the window they
// would replace the studio, unsaved work and all.
import { isNativeOrigin, externalUrlToOpen } from './native-origin.js'
import { openInSystemBrowser } from './native-calls.js'
import { isPlainClick, linkOf, hrefOf } from './clicks.js'

/** Listens for plain clicks on external links on the shell's origin. Returns true when installed. */
export function installLinkOpener (win) {
  if (!isNativeOrigin(win.location)) return false
  // Capture phase: this runs before the shell's own click script, which then
  // sees the click as handled; modified clicks are left to that script.
  win.document.addEventListener('click', event => {
    try {
      if (!isPlainClick(event)) return
      const link = linkOf(event)
      if (!link) return
      const url = externalUrlToOpen(hrefOf(link), win.location)
      // Cancelled only once the shell took it, so a link is never left dead.
      if (url !== null && openInSystemBrowser(win, url)) event.preventDefault()
    } catch {}
  }, true)
  return true
}
