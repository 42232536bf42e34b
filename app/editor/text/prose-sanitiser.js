// The page's prose sanitiser: every stored prose HTML passes it before it is
// put into an editable region. The core's gate is preferred; without it (the
// core failed to load, or it threw) the core's conservative strip applies.
import { regexStripFallback } from '../../../src/shared/html-strip.js'

/**
 * The sanitiser over a window: `win.__studioSanitise` is looked up on every
 * call, so a core that publishes late is still used. Never throws.
 */
export function makeProseSanitiser (win) {
  return function sanitiseHtml (html) {
    const text = html === undefined || html === null ? '' : String(html)
    const gate = win?.__studioSanitise
    if (typeof gate === 'function') {
      try {
        const out = gate(text)
        if (typeof out === 'string') return out
      } catch { /* the fallback below */ }
    }
    return regexStripFallback(text)
  }
}

export const sanitiseHtml = makeProseSanitiser(typeof window !== 'undefined' ? window : undefined)
