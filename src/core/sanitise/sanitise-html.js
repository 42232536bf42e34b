// The HTML gate for rich text and imported HTML. With a document it is
// DOMPurify under one fixed profile; without one (node, a worker) it is a
// regular-expression strip that repeats until nothing more changes.
import createDOMPurify from 'dompurify'
import { regexStripFallback } from '../../shared/html-strip.js'

export { normaliseUrl, regexStripFallback } from '../../shared/html-strip.js'

/** The configuration handed to DOMPurify; no hooks are ever added. */
export const HTML_PROFILE = Object.freeze({
  USE_PROFILES: Object.freeze({ html: true }),
  FORBID_TAGS: Object.freeze(['script', 'iframe', 'object', 'embed', 'svg', 'math', 'style', 'form']),
  FORBID_ATTR: Object.freeze(['formaction']),
  ALLOW_UNKNOWN_PROTOCOLS: false
})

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
