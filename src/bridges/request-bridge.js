// Cross-origin requests leave through the shell's HTTP plugin: the web view
// would hold them to the services' cross-origin rules, which the studio's
// outside services do not answer for the shell's origin.
import { isNativeOrigin, externalUrlToOpen } from './native-origin.js'
import { nativeGlobal } from './native-calls.js'

/** The address text of a fetch input (text, URL or Request), or null when it is none of these. */
export function requestAddress (input) {
  if (typeof input === 'string') return input
  if (typeof URL === 'function' && input instanceof URL) return input.href
  if (typeof Request === 'function' && input instanceof Request) return input.url
  return null
}

/**
 * The init of a Request object, for a fetch that takes no Request: method,
 * headers as pairs, the body as bytes (not for GET or HEAD, not when empty)
 * and the signal; `init`, when given, is laid over it field by field.
 */
export async function initFromRequest (request, init) {
  const method = request.method || 'GET'
  const out = { method, headers: [...request.headers], signal: request.signal }
  if (method !== 'GET' && method !== 'HEAD') {
    const bytes = new Uint8Array(await request.clone().arrayBuffer())
    if (bytes.length > 0) out.body = bytes
  }
  return init ? { ...out, ...init } : out
}

/** Replaces `win.fetch` on the shell's origin. Returns true when installed. */
export function installRequestBridge (win) {
  if (!isNativeOrigin(win.location)) return false
  const ownFetch = win.fetch.bind(win)
  let loading = null

  // Loaded once, on the first bridged call, and shared by every later one.
  function pluginFetch () {
    loading ??= Promise.resolve().then(() => {
      const fetch = nativeGlobal(win)?.http?.fetch
      return typeof fetch === 'function' ? fetch : null
    }).catch(() => null)
    return loading
  }

  async function bridgedFetch (input, init) {
    // Only http(s) to another origin: the page's assets, blob: and data: stay local.
    const url = externalUrlToOpen(requestAddress(input), win.location)
    if (url === null) return ownFetch(input, init)
    const fetch = await pluginFetch()
    if (!fetch) return ownFetch(input, init)
    // Resolved here: a protocol-relative address would otherwise take the
    // shell's own scheme inside the plugin.
    if (typeof input === 'string' || input instanceof URL) return fetch(url, init)
    let requestInit
    try {
      requestInit = await initFromRequest(input, init)
    } catch {
      return ownFetch(input, init)
    }
    return fetch(url, requestInit)
  }

  win.fetch = bridgedFetch
  return true
}
