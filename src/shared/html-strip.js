// The conservative HTML strip: no parser, only patterns, repeated until the
// text stops changing. The core's gate falls back to it where there is no
// document, and the page uses it until the core's gate is published.

/** The one data-address form that may stay in a link: base64 raster image data. */
export const SAFE_IMAGE_DATA_URL = /^data:image\/(?:png|jpe?g|gif|webp|avif);base64,/i

const BLOCKED_WITH_CONTENT = /<(script|iframe|object|embed|svg|math)\b[^>]*>[\s\S]*?<\/\1\s*>/gi
const BLOCKED_TAG = /<\/?(?:script|iframe|object|embed|svg|math|use)\b[^>]*>/gi
// The delimiter before an attribute is looked at, not consumed, so one glued to
// the closing quote of a kept attribute is still seen; a whitespace delimiter
// is taken along with the attribute.
const EVENT_ATTR = /\s?(?<=[\s/"'`])on\w+\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]*)/gi
// Form targets run a javascript: address on a click just as links do.
const URL_ATTR = /\s?(?<=[\s/"'`])(?:(?:xlink:)?href|src|action|formaction)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*))/gi
// A rebuilt tag needs one pass per nesting level; past this many the input is
// hostile, and the whole text is dropped rather than trusted.
const MAX_PASSES = 1000

/**
 * The address as a browser would read it for its scheme: character
 * references decoded, control characters and spaces removed, lower-cased.
 */
export function normaliseUrl (value) {
  return String(value ?? '')
    .replace(/&#x([0-9a-f]+);?/gi, (_, hex) => codePoint(parseInt(hex, 16)))
    .replace(/&#(\d+);?/g, (_, dec) => codePoint(parseInt(dec, 10)))
    .replace(/&colon;/gi, ':')
    .replace(/&(?:tab|newline|nbsp);/gi, ' ')
    .replace(/[\u0000-\u0020]/g, '')
    .toLowerCase()
}

function codePoint (n) {
  return Number.isInteger(n) && n >= 0 && n <= 0x10ffff ? String.fromCodePoint(n) : ''
}

function stripOnce (html) {
  return html
    .replace(BLOCKED_WITH_CONTENT, '')
    .replace(BLOCKED_TAG, '')
    .replace(EVENT_ATTR, '')
    .replace(URL_ATTR, (whole, dq, sq, bare) => {
      const value = dq ?? sq ?? bare ?? ''
      const url = normaliseUrl(value)
      const unsafe = url.startsWith('javascript:') || url.startsWith('vbscript:') ||
        (url.startsWith('data:') && !SAFE_IMAGE_DATA_URL.test(value.trim()))
      return unsafe ? '' : whole
    })
}

/** The strip used when there is no document; repeated until stable. */
export function regexStripFallback (html) {
  let text = String(html ?? '')
  for (let i = 0; i < MAX_PASSES; i++) {
    const next = stripOnce(text)
    if (next === text) return text
    text = next
  }
  return ''
}

