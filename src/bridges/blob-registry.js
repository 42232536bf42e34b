// Object addresses made for blobs, remembered so the download saver can read
// a blob directly: fetching a blob: address is not something every web view
// does for its own downloads.
import { isNativeOrigin } from './native-origin.js'

export const _BLOB_REG_CAP = 128

/** An insertion-ordered registry of at most `cap` address → blob entries, the oldest forgotten first. */
export function makeBlobRegistry (cap = _BLOB_REG_CAP) {
  const entries = new Map()
  return {
    remember (url, blob) {
      entries.delete(url)
      while (entries.size >= cap) entries.delete(entries.keys().next().value)
      entries.set(url, blob)
    },
    forget (url) { entries.delete(url) },
    get (url) { return entries.get(url) ?? null },
    get size () { return entries.size }
  }
}

/**
 * Wraps `URL.createObjectURL` and `URL.revokeObjectURL` on the shell's origin.
 * Returns the registry, or null when not installed.
 */
export function installBlobRegistry (win, registry = makeBlobRegistry()) {
  if (!isNativeOrigin(win.location)) return null
  const URLs = win.URL
  const create = URLs.createObjectURL.bind(URLs)
  const revoke = URLs.revokeObjectURL.bind(URLs)
  URLs.createObjectURL = function createObjectURL (object) {
    const url = create(object)
    try {
      if (object instanceof win.Blob) registry.remember(url, object)
    } catch {}
    return url
  }
  URLs.revokeObjectURL = function revokeObjectURL (url) {
    try { registry.forget(String(url)) } catch {}
    return revoke(url)
  }
  return registry
}
