// Download links of blob: and data: addresses are saved through the shell's
// save dialog and file writer: the web view has nowhere to put a download.
import { isNativeOrigin } from './native-origin.js'
import { invokeNative } from './native-calls.js'
import { isPlainClick, linkOf, hrefOf } from './clicks.js'
import { decodeDataUrl } from './data-address.js'
import { downloadFileName, saveFilters } from './file-names.js'
import { makeNotice } from './notice.js'

export const READ_FAILED = 'Export failed — could not read the file'
export const SAVE_FAILED = 'Save failed'

const typeOf = type => String(type ?? '').split(';')[0].trim().toLowerCase()

/** The last part of a chosen path, for the notice. */
export function baseName (path) {
  return String(path).split(/[/\\]/).filter(Boolean).pop() || String(path)
}

/** {bytes, mime} of a blob: or data: address, or null when it cannot be read. */
export async function readDownload (win, href, registry) {
  if (/^data:/i.test(href)) return decodeDataUrl(href)
  try {
    const blob = registry ? registry.get(href) : null
    if (blob) return { bytes: new Uint8Array(await blob.arrayBuffer()), mime: typeOf(blob.type) }
    const res = await win.fetch(href)
    if (!res.ok) return null
    return { bytes: new Uint8Array(await res.arrayBuffer()), mime: typeOf(res.headers.get('content-type')) }
  } catch {
    return null
  }
}

/**
 * Saves one download: read, ask where, write, report. Resolves to the saved
 * path, or null when nothing was saved (unreadable, cancelled or failed).
 */
export async function saveDownload (win, { href, name: attribute, registry, notice }) {
  const file = await readDownload(win, href, registry)
  if (!file) {
    notice(READ_FAILED)
    return null
  }
  const name = downloadFileName(attribute, file.mime)
  try {
    const options = { defaultPath: name }
    const filters = saveFilters(name)
    if (filters.length) options.filters = filters
    const path = await invokeNative(win, 'plugin:dialog|save', { options })
    if (path === null || path === undefined) return null
    await invokeNative(win, 'plugin:fs|write_file', file.bytes, {
      headers: { path: encodeURIComponent(path), options: JSON.stringify({}) }
    })
    notice(`Saved ${baseName(path)}`)
    return path
  } catch (err) {
    const message = err && typeof err === 'object' ? err.message : err
    notice(message ? `${SAVE_FAILED}: ${message}` : SAVE_FAILED)
    return null
  }
}

/** Listens for plain clicks on blob: and data: download links on the shell's origin. Returns true when installed. */
export function installDownloadSaver (win, registry) {
  if (!isNativeOrigin(win.location)) return false
  const notice = makeNotice(win)
  win.document.addEventListener('click', event => {
    try {
      if (!isPlainClick(event)) return
      const link = linkOf(event)
      if (!link || !link.hasAttribute('download')) return
      const href = hrefOf(link)
      if (!/^(blob|data):/i.test(href)) return
      event.preventDefault()
      saveDownload(win, { href, name: link.getAttribute('download'), registry, notice }).catch(() => {})
    } catch {}
  }, true)
  return true
}
