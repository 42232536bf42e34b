// The HTML gate for rich text and imported HTML. With a document it is
// DOMPurify under one fixed profile; without one (node, a worker) it is a
// regular-expression strip that repeats until nothing more changes.
import createDOMPurify from 'dompurify'
import { SAFE_IMAGE_DATA_URL } from '../post/block-doc.js'

/** The configuration handed to DOMPurify; no hooks are ever added. */
export const HTML_PROFILE = Object.freeze({
  USE_PROFILES: Object.freeze({ html: true }),
  FORBID_TAGS: Object.freeze(['script', 'iframe', 'object', 'embed', 'svg', 'math', 'style', 'form']),
  FORBID_ATTR: Object.freeze(['formaction']),
  ALLOW_UNKNOWN_PROTOCOLS: false
})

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

/**
 * Builds the HTML sanitiser over a window (the page's own, or jsdom's in
 * tests). Without a usable window every call takes the fallback. Never throws.
 */
export function makeHtmlSanitiser (win) {
  let purify
  const purifier = () => {
    if (purify === undefined) {
      purify = null
      try {
        if (win && win.document) {
          const p = createDOMPurify(win)
          if (p.isSupported) purify = p
        }
      } catch { /* no usable document: fallback */ }
    }
    return purify
  }
  return function sanitiseHtml (html) {
    let text
    try { text = html === undefined || html === null ? '' : String(html) } catch { return '' }
    const p = purifier()
    if (p) {
      try { return String(p.sanitize(text, HTML_PROFILE)) } catch { /* fall through */ }
    }
    return regexStripFallback(text)
  }
}

/** The page's sanitiser: DOMPurify over this page's window when there is one. */
export const sanitiseHtml = makeHtmlSanitiser(typeof window !== 'undefined' ? window : undefined)
export const stripUnsafeHtml = sanitiseHtml
