// The single gate for every SVG that reaches a post. It works on the text, not
// a parsed tree, so an SVG it finds nothing wrong with comes back byte for
// byte (the sticker library asserts its stickers are clean that way). Every
// pass runs again on its own output until the text stops changing, because a
// removal can rebuild what it removed (`<scr<script>ipt>`).
import { SAFE_IMAGE_DATA_URL } from '../post/block-doc.js'
import {
  STYLE_ALLOWED_PROPS, STYLE_KEPT_AT_RULES, SVG_ELEMENTS,
  SVG_REMOVED_WITH_CONTENT, SVG_FORBIDDEN_ATTRS
} from './svg-allowlists.js'

export { SAFE_IMAGE_DATA_URL, STYLE_ALLOWED_PROPS }

const ALLOWED_PROPS = new Set(STYLE_ALLOWED_PROPS)
const KEPT_AT_RULES = new Set(STYLE_KEPT_AT_RULES)
const ALLOWED_ELEMENTS = new Set(SVG_ELEMENTS)

// The delimiter before an attribute is looked at, not consumed, so an
// attribute glued to the closing quote of the one before is still seen.
const DELIM = '(?<=[\\s/"\'`])'
const VALUE = '(?:"[^"]*"|\'[^\']*\'|[^\\s>]*)'

const removalPatterns = names => {
  const alt = names.join('|')
  return [
    // An opening tag that is not self-closed, to its nearest closing tag.
    new RegExp(`<(${alt})\\b(?:[^>]*[^/>])?>[\\s\\S]*?<\\/\\1\\b[^>]*>`, 'gi'),
    new RegExp(`<(?:${alt})\\b[^>]*\\/>`, 'gi'),
    new RegExp(`<\\/?(?:${alt})\\b[^>]*>`, 'gi')
  ]
}
const REMOVED_WITH_CONTENT = SVG_REMOVED_WITH_CONTENT.flatMap(removalPatterns)
const EVENT_ATTR = new RegExp(`${DELIM}on\\w+\\s*=\\s*${VALUE}`, 'gi')
const FORBIDDEN_ATTR = new RegExp(`${DELIM}(?:${SVG_FORBIDDEN_ATTRS.join('|')})\\s*=\\s*${VALUE}`, 'gi')
// Any namespace prefix on href: an XML reader honours `x:href` once `x` is
// bound to XLink, so `xlink:` is only the usual spelling.
const REF_NAME = '(?:[\\w.-]+:)?href|src'
const QUOTED_REF = new RegExp(`${DELIM}(?:${REF_NAME})\\s*=\\s*(?:"([^"]*)"|'([^']*)')`, 'gi')
const BARE_REF = new RegExp(`${DELIM}(?:${REF_NAME})\\s*=\\s*([^\\s"'>][^\\s>]*)`, 'gi')
// A tag name runs to HTML whitespace, `/` or `>`, as the HTML tokenizer reads it.
const ANY_TAG = /<\/?([A-Za-z][^\t\n\f\r />]*)[^>]*>/g
const STYLE_ELEMENT = /<style\b(?:[^>]*[^/>])?>([\s\S]*?)<\/style\b[^>]*>/gi
// An unclosed style element still styles the page with everything after it.
const UNCLOSED_STYLE = /<style\b(?:[^>]*[^/>])?>(?![\s\S]*<\/style\b)([\s\S]*)$/i
const UNSAFE_VALUE = /url\s*\(|https?:|\/\/|expression\s*\(/i
const MAX_PASSES = 1000

/** A declaration body with only the allowed, non-loading declarations, joined by "; ". */
export function cleanDeclarations (body) {
  const kept = []
  for (const raw of String(body ?? '').split(';')) {
    const piece = raw.trim()
    const colon = piece.indexOf(':')
    if (!piece || colon < 0) continue
    const prop = piece.slice(0, colon).trim().toLowerCase()
    const value = piece.slice(colon + 1)
    if (ALLOWED_PROPS.has(prop) && !UNSAFE_VALUE.test(value)) kept.push(prop + ':' + value.trim())
  }
  return kept.join('; ')
}

// Index of the `}` that closes the block opened at `open`, or the text's end.
function closingBrace (css, open) {
  let depth = 0
  for (let i = open; i < css.length; i++) {
    if (css[i] === '{') depth++
    else if (css[i] === '}' && --depth === 0) return i
  }
  return css.length
}

/** A style sheet with only its kept rules, keyframes and media blocks, one per line. */
export function cleanStyle (css) {
  const s = String(css ?? '')
  let out = ''
  let i = 0
  for (;;) {
    while (i < s.length && /\s/.test(s[i])) i++
    if (i >= s.length) break
    const open = s.indexOf('{', i)
    if (open < 0) break
    const close = closingBrace(s, open)
    const head = s.slice(i, open).trim()
    const inner = s.slice(open + 1, close)
    if (s[i] === '@') {
      const keyword = /^@([A-Za-z-]*)/.exec(head)[1].toLowerCase()
      if (KEPT_AT_RULES.has(keyword)) out += `${head} { ${cleanStyle(inner)} }\n`
    } else {
      const body = cleanDeclarations(inner)
      if (head && body) out += `${head} { ${body} }\n`
    }
    i = close + 1
  }
  return out.trim()
}

// Inside an inline SVG the HTML parser decodes character references in a
// style element, so `url&#40;` would reach the style engine as `url(`.
// Style sheets we keep never need an ampersand.
const styleText = css => cleanStyle(css.replace(/&/g, ''))

function sanitiseOnce (svg) {
  let s = svg
  for (const pattern of REMOVED_WITH_CONTENT) s = s.replace(pattern, '')
  for (let prev; prev !== s;) { prev = s; s = s.replace(EVENT_ATTR, '') }
  s = s.replace(FORBIDDEN_ATTR, '')
  s = s.replace(ANY_TAG, (tag, name) => (ALLOWED_ELEMENTS.has(name.toLowerCase()) ? tag : ''))
  s = s.replace(QUOTED_REF, (attr, dq, sq) => (isSafeRef(dq ?? sq) ? attr : ''))
  s = s.replace(BARE_REF, (attr, bare) => (isSafeRef(bare) ? attr : ''))
  s = s.replace(STYLE_ELEMENT, (_, css) => `<style>${styleText(css)}</style>`)
  s = s.replace(UNCLOSED_STYLE, (_, css) => `<style>${styleText(css)}</style>`)
  return s
}

function isSafeRef (value) {
  const v = value.trim()
  return v.startsWith('#') || SAFE_IMAGE_DATA_URL.test(v)
}

/**
 * Cleaned SVG text: no script, foreign objects, animation elements, event
 * handlers, non-SVG elements, outside references or unsafe style. Never throws.
 */
export function sanitise (svg) {
  let text
  try { text = svg === undefined || svg === null ? '' : String(svg) } catch { return '' }
  for (let i = 0; i < MAX_PASSES; i++) {
    const next = sanitiseOnce(text)
    if (next === text) return text
    text = next
  }
  // Still changing after this many passes: hostile input, keep none of it.
  return ''
}
