// Which page counts as served by the desktop shell, and which addresses leave
// it. The GTK shell serves the page from its own scheme; a web view that can
// only serve http (WebView2) uses a host under the reserved "localhost" name.

export const NATIVE_SCHEME = 'quirelle:'
export const NATIVE_HOST = 'quirelle.localhost'

/** True when `location` (a Location, URL or address text) is the shell's own origin. */
export function isNativeOrigin (location) {
  let url
  try {
    url = new URL(String(location?.href ?? location))
  } catch {
    return false
  }
  if (url.protocol.toLowerCase() === NATIVE_SCHEME) return true
  const host = url.hostname.toLowerCase()
  return host === NATIVE_HOST || host.endsWith('.' + NATIVE_HOST)
}

function originOf (url) {
  // Custom schemes have an opaque origin ("null"); spell it out so two pages
  // of the shell's scheme still compare equal.
  return url.origin === 'null' ? `${url.protocol}//${url.host}` : url.origin
}

/**
 * The absolute address `href` names when it is an http(s) address of another
 * origin than `location`'s, else null. Used for links, window.open and fetch.
 */
export function externalUrlToOpen (href, location) {
  if (href === null || href === undefined) return null
  let page
  let url
  try {
    page = new URL(String(location?.href ?? location))
    url = new URL(String(href), page)
  } catch {
    return null
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null
  return originOf(url) === originOf(page) ? null : url.href
}
