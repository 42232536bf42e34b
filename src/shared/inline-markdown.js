// Inline Markdown of one line to inline HTML: the small converter shared by
// the Markdown importer, the editor's type-to-convert and the compose bar.

const BLOCKED_ADDRESS = 'about:blank#blocked'
// Only these schemes stay in a link. javascript: is not the only live one
// (vbscript:, data: documents), so the schemes are allowed, not refused.
const LINK_SCHEMES = new Set(['http', 'https', 'mailto', 'tel'])
// Browsers drop leading control characters and spaces before reading a
// scheme, so "\x01javascript:" is as live as "javascript:". Without a scheme
// (a path, "#", "?") the address is relative and stays.
const SCHEME = /^[\u0000-\u0020]*([a-z][a-z0-9+.-]*):/i
const isAllowedAddress = address => {
  const m = SCHEME.exec(address)
  return !m || LINK_SCHEMES.has(m[1].toLowerCase())
}
// Placeholders for finished markup; the escape step turns any of these two
// characters the author typed into references, so they can never collide.
const HOLD_OPEN = '\uE000'
const HOLD_CLOSE = '\uE001'
const HELD = /\uE000(\d+)\uE001/g
const HAS_HELD = /\uE000\d+\uE001/

function escapeInline (text) {
  return text
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/\uE000/g, '&#57344;').replace(/\uE001/g, '&#57345;')
}

/**
 * Inline Markdown to HTML, in order: escape `&`, `<`, `>`; backslash escapes
 * and code spans; the references `&lt;`, `&gt;`, `&amp;`, `&quot;` and numeric ones;
 * `[text](address)` links (an address whose scheme is not http, https, mailto or
 * tel becomes about:blank#blocked);
 * `**strong**`; `*em*`. Underscore emphasis, images and autolinks stay text.
 * Code spans and link addresses are set aside before the emphasis steps, so an
 * asterisk inside them is never turned into markup.
 */
export function inlineMdToHtml (text) {
  const held = []
  const hold = html => `${HOLD_OPEN}${held.push(html) - 1}${HOLD_CLOSE}`
  let out = escapeInline(text == null ? '' : String(text))
  // Left to right, as Markdown reads them: a backslash before punctuation
  // keeps it literal (the published body writes typed punctuation so; `&`,
  // `<` and `>` are escaped already), and a code span keeps its text.
  out = out.replace(/\\(&amp;|&lt;|&gt;|[!-%'-/:;=?@[-`{-~])|`([^`]+)`/g, (_, ch, code) => hold(ch ?? `<code>${code}</code>`))
  // A character reference the body wrote for typed text stays that reference.
  out = out.replace(/&amp;(lt|gt|amp|quot|#\d{1,7}|#x[0-9a-f]{1,6});/gi, (_, ref) => hold(`&${ref};`))
  out = out.replace(/\[([^\]]*)\]\(([^\s)]+)\)/g, (_, label, address) => {
    const href = isAllowedAddress(address) ? address.replace(/"/g, '&quot;') : BLOCKED_ADDRESS
    return `${hold(`<a href="${href}">`)}${label}</a>`
  })
  out = out.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')
  out = out.replace(/(^|[^*])\*([^*\n]+)\*/g, '$1<em>$2</em>')
  // A code span can sit inside a link label, so restore until none is left.
  while (HAS_HELD.test(out)) out = out.replace(HELD, (_, i) => held[Number(i)])
  return out
}
