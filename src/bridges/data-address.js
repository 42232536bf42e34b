// Reading the bytes of a data: address without the network.
import { base64ToBytes } from '../core/repo/github.js'

const encoder = new TextEncoder()
const ESCAPE_RUN = /(?:%[0-9A-Fa-f]{2})+/g

/** Percent-decodes `text` to bytes; characters that are not escapes are taken as UTF-8. */
export function percentDecodeBytes (text) {
  const parts = []
  let last = 0
  for (const m of text.matchAll(ESCAPE_RUN)) {
    if (m.index > last) parts.push(encoder.encode(text.slice(last, m.index)))
    const run = new Uint8Array(m[0].length / 3)
    for (let j = 0; j < run.length; j++) run[j] = parseInt(m[0].slice(j * 3 + 1, j * 3 + 3), 16)
    parts.push(run)
    last = m.index + m[0].length
  }
  if (last < text.length) parts.push(encoder.encode(text.slice(last)))
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0))
  let at = 0
  for (const p of parts) {
    out.set(p, at)
    at += p.length
  }
  return out
}

/**
 * {bytes, mime} of a data: address: Base64 when its parameters say so, else
 * percent-decoded text; `mime` is the type before any parameter, trimmed and
 * lower-cased ("text/plain" when the address names none). Null when `url` is
 * not a data: address or its Base64 is broken.
 */
export function decodeDataUrl (url) {
  const text = String(url ?? '')
  if (!/^data:/i.test(text)) return null
  const comma = text.indexOf(',')
  if (comma < 0) return null
  const params = text.slice(5, comma).split(';').map(p => p.trim())
  const mime = params[0].toLowerCase() || 'text/plain'
  const isBase64 = params.slice(1).some(p => p.toLowerCase() === 'base64')
  const data = text.slice(comma + 1)
  if (!isBase64) return { bytes: percentDecodeBytes(data), mime }
  try {
    // Base64 in an address may itself be percent-escaped ("+" as %2B).
    const b64 = new TextDecoder('latin1').decode(percentDecodeBytes(data))
    return { bytes: base64ToBytes(b64), mime }
  } catch {
    return null
  }
}
