// The seven native bridges, installed in this order. Each one does nothing
// off the shell's origin and swallows its own failure, so a bridge that
// cannot install leaves the web view's own behaviour and the page still loads.
import { installRequestBridge } from './request-bridge.js'
import { installViewportLock } from './viewport-lock.js'
import { installLinkOpener } from './link-opener.js'
import { installBlobRegistry } from './blob-registry.js'
import { installDownloadSaver } from './download-saver.js'
import { installWindowOpenShim } from './window-open-shim.js'
import { installClipboardShim } from './clipboard-shim.js'

export { isNativeOrigin, externalUrlToOpen, NATIVE_SCHEME, NATIVE_HOST } from './native-origin.js'
export { openInSystemBrowser } from './native-calls.js'
export { MIME_EXT, FILTER_LABELS } from './file-names.js'

function attempt (install) {
  try {
    return install()
  } catch {
    return false
  }
}

/** Installs the bridges on `win`. Returns {name: installed?} in install order. */
export function installBridges (win) {
  const installed = {}
  installed.request = attempt(() => installRequestBridge(win))
  installed.viewport = attempt(() => installViewportLock(win))
  installed.links = attempt(() => installLinkOpener(win))
  const registry = attempt(() => installBlobRegistry(win))
  installed.blobs = Boolean(registry)
  installed.downloads = attempt(() => installDownloadSaver(win, registry || null))
  installed.windowOpen = attempt(() => installWindowOpenShim(win))
  installed.clipboard = attempt(() => installClipboardShim(win))
  return installed
}
