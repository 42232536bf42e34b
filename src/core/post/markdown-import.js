// Markdown to blocks: the importer behind the editor's Import Markdown action,
// and the one raw block a legacy post (one without a block sidecar) opens as.
import { sanitiseHtml } from '../sanitise/sanitise-html.js'
import { inlineMdToHtml } from '../../shared/inline-markdown.js'

const FENCE_OPEN = /^\s*(`{3,}|~{3,})/
const HEADING = /^(#{1,6})\s+(.*)$/
const HEADING_MARK = /^#{1,6}\s/
const QUOTE_MARK = /^>\s/
const THEMATIC_BREAK = /^\s*(?:-{3,}|\*{3,}|_{3,})\s*$/
const QUOTE = /^\s*>/
const LIST_ITEM = /^\s*(?:[-*+]|(\d+)\.)\s+(\S.*)$/
const TABLE_ROW = /^\s*\|.*\|\s*$/
const TABLE_RULE = /^[\s|:-]*-[\s|:-]*$/
const CITATION = /^\s*(?:—|--|-)\s*(\S.*)$/
const HARD_BREAK = '\uE002'
const escapeCode = s => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
const isBlank = line => line.trim() === ''

// Cells split at pipes that are not escaped, so a `\|` the serialiser wrote
// for a pipe inside a cell reads back as that pipe, not as a new column.
function tableCells (line) {
  return line.trim().replace(/^\|/, '').replace(/(?<!\\)\|$/, '')
    .split(/(?<!\\)\|/)
    .map(cell => cell.replace(/\\\|/g, '|').trim())
}

/**
 * Markdown text to a block document {version: 1, blocks} whose blocks carry
 * no id: headings, fenced code, HTML runs, breaks, quotes with citations,
 * tables, flat lists and paragraphs. Raw HTML is passed through `sanitise`.
 * @param {string} markdown
 * @param {{sanitise?: (html: string) => string}} [options]
 */
export function blocksFromMarkdown (markdown, { sanitise = sanitiseHtml } = {}) {
  const lines = String(markdown ?? '').replace(/\r\n?/g, '\n').split('\n')
  const blocks = []
  let paragraph = []
  const closeParagraph = () => {
    // A line ending in a backslash or two spaces is a hard break: the
    // published body writes Shift+Enter that way, and it reads back as <br>.
    const text = paragraph.map((l, k) => {
      if (k === paragraph.length - 1) return l.text.replace(/\\$/, '')
      return l.hard ? l.text.replace(/\\$/, '') + HARD_BREAK : l.text + ' '
    }).join('')
    if (text.trim()) blocks.push({ type: 'text', html: inlineMdToHtml(text).split(HARD_BREAK).join('<br>') })
    paragraph = []
  }
  const addRaw = content => { if (content.trim()) blocks.push({ type: 'raw', content }) }

  let i = 0
  while (i < lines.length) {
    const line = lines[i].replace(/\s+$/, '')
    i++
    if (!line) { closeParagraph(); continue }

    const fence = FENCE_OPEN.exec(line)
    if (fence) {
      closeParagraph()
      const close = new RegExp(`^\\s*\\${fence[1][0]}{3,}\\s*$`)
      const code = []
      while (i < lines.length && !close.test(lines[i])) code.push(lines[i++])
      if (i < lines.length) i++
      blocks.push({ type: 'raw', content: `<pre><code>${escapeCode(code.join('\n'))}</code></pre>` })
      continue
    }

    if (/^\s*</.test(line)) {
      closeParagraph()
      const run = [line]
      while (i < lines.length) {
        const next = lines[i].replace(/\s+$/, '')
        if (isBlank(next) || HEADING_MARK.test(next) || QUOTE_MARK.test(next) || LIST_ITEM.test(next) || FENCE_OPEN.test(next)) break
        run.push(next)
        i++
      }
      addRaw(sanitise(run.join('\n')))
      continue
    }

    const heading = HEADING.exec(line)
    if (heading) {
      closeParagraph()
      const level = Math.min(4, Math.max(2, heading[1].length))
      blocks.push({ type: 'heading', level, text: heading[2].replace(/(?:^|\s+)#+$/, '').trim() })
      continue
    }

    if (THEMATIC_BREAK.test(line)) { closeParagraph(); blocks.push({ type: 'divider' }); continue }

    if (QUOTE.test(line)) {
      closeParagraph()
      const quoted = [line.replace(/^\s*> ?/, '')]
      while (i < lines.length && QUOTE.test(lines[i])) quoted.push(lines[i++].replace(/\s+$/, '').replace(/^\s*> ?/, ''))
      let cite = ''
      const last = quoted.length > 1 && CITATION.exec(quoted[quoted.length - 1])
      if (last) { cite = last[1].trim(); quoted.pop() }
      const text = quoted.join(' ').replace(/\s+/g, ' ').trim()
      blocks.push({ type: 'quote', html: inlineMdToHtml(text), cite })
      continue
    }

    if (TABLE_ROW.test(line) && i < lines.length && TABLE_RULE.test(lines[i])) {
      closeParagraph()
      const header = tableCells(line)
      const rows = []
      i++
      while (i < lines.length && TABLE_ROW.test(lines[i])) rows.push(tableCells(lines[i++]))
      blocks.push({ type: 'table', header, rows })
      continue
    }

    const item = LIST_ITEM.exec(line)
    if (item) {
      closeParagraph()
      const ordered = item[1] !== undefined
      const items = [item[2].trim()]
      while (i < lines.length) {
        const next = lines[i].replace(/\s+$/, '')
        const nextItem = LIST_ITEM.exec(next)
        if (nextItem) items.push(nextItem[2].trim())
        else if (/^\s+\S/.test(next) && !/^\s*</.test(next)) items[items.length - 1] += ' ' + next.trim()
        else break
        i++
      }
      const tag = ordered ? 'ol' : 'ul'
      addRaw(sanitise(`<${tag}>${items.map(t => `<li>${inlineMdToHtml(t)}</li>`).join('')}</${tag}>`))
      continue
    }

    paragraph.push({ text: line.trim(), hard: /(?:^|[^\\])(?:\\\\)*\\$/.test(line) || / {2,}$/.test(lines[i - 1]) })
  }
  closeParagraph()
  if (!blocks.length) blocks.push({ type: 'text', html: '' })
  return { version: 1, blocks }
}

// ---- Sanitising only the HTML of a Markdown body --------------------------
//
// A DOM sanitiser reads its whole input as HTML: it would turn `> quote` into
// `&gt; quote` and `a < b & c` into references, and republishing would write
// that back. So the body is cut into what the blog's CommonMark renderer
// passes on as HTML and everything else; only the HTML reaches the sanitiser
// (in one piece, so an element may still enclose Markdown), and every other
// run rides through it as an opaque placeholder and is put back verbatim.

const BLOCK_TAGS = 'address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|h[1-6]|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|nav|noframes|ol|optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul'
// The renderer's own grammar of inline HTML and autolinks (CommonMark's, as
// markdown-it writes it): where this splitter and the renderer disagree on
// what is a tag, backticks pair up differently and code can hide a tag.
const ATTRIBUTE = String.raw`(?:\s+[a-zA-Z_:][a-zA-Z0-9:._-]*(?:\s*=\s*(?:[^"'=<>` + '`' + String.raw`\x00-\x20]+|'[^']*'|"[^"]*"))?)`
const OPEN_TAG = String.raw`<[A-Za-z][A-Za-z0-9-]*${ATTRIBUTE}*\s*\/?>`
const CLOSE_TAG = String.raw`<\/[A-Za-z][A-Za-z0-9-]*\s*>`
const COMMENT = String.raw`<!---?>|<!--(?:[^-]|-[^-]|--[^>])*-->`
// HTML block starts and, for the first five kinds, the text that ends them;
// the others end at a blank line.
const HTML_BLOCKS = [
  [/^<(?:script|pre|style|textarea)(?:\s|>|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^<!--/, /-->/],
  [/^<\?/, /\?>/],
  [/^<![A-Za-z]/, />/],
  [/^<!\[CDATA\[/, /\]\]>/],
  [new RegExp(String.raw`^<\/?(?:${BLOCK_TAGS})(?:\s|\/?>|$)`, 'i'), null],
  [new RegExp(String.raw`^(?:${OPEN_TAG}|${CLOSE_TAG})\s*$`), null]
]
// Block quote and list markers in front of a line. Reading more lines as HTML
// than the renderer would only sends more to the sanitiser, never less.
const CONTAINER = /^(?:[ \t]*(?:>|[-*+](?=[ \t]|$)|\d{1,9}[.)](?=[ \t]|$)))*[ \t]*/
const QUOTE_PREFIX = /^[ ]{0,3}>[ ]?/
const INLINE_HTML = new RegExp(String.raw`^(?:${OPEN_TAG}|${CLOSE_TAG}|${COMMENT}|<[?][\s\S]*?[?]>|<![A-Za-z][^>]*>|<!\[CDATA\[[\s\S]*?\]\]>)`)
const AUTOLINK = /^<(?:[a-zA-Z][a-zA-Z0-9+.-]{1,31}:[^<>\x00-\x20]*|[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*)>/
// A comment with no dashes, brackets or early ends inside cannot hide markup;
// the DOM sanitiser would drop it, and posts keep markers in such comments.
const PLAIN_COMMENT = /^<!--(?!-?>)(?:(?!--)[^<>])*-->/
const BLANK_LINE = /\n[ \t]*\n/
const PUNCTUATION = /[!-/:-@[-`{-~]/
const MARKERS = /[\uE000\uE001]/g
const HELD = /\uE000(\d+)\uE001/g
const MAX_PASSES = 8

// A fence that opens on `line`: {quotes, indent, mark, length}, where quotes
// is the number of quote markers in front of it and indent the columns its
// list item (or its own indent) needs on every later line. Only the forms
// the renderer surely reads as a fence count (spaces, not tabs; a list
// marker followed by one to four spaces); anything else is not code here,
// so its HTML is sanitised.
function fenceOpening (line) {
  let rest = line
  let quotes = 0
  for (let m; (m = QUOTE_PREFIX.exec(rest)); quotes++) rest = rest.slice(m[0].length)
  const item = /^[ ]{0,3}(?:[-*+]|\d{1,9}[.)])[ ]{1,4}(?=[`~])/.exec(rest) || /^[ ]{0,3}/.exec(rest)
  const indent = item[0].length
  const fence = /^(`{3,}|~{3,})(.*)$/.exec(rest.slice(indent))
  if (!fence || (fence[1][0] === '`' && fence[2].includes('`'))) return null
  return { quotes, indent, mark: fence[1][0], length: fence[1].length }
}

// `line` inside the fence with its container prefix removed, or null when
// the line is outside the fence's container (the renderer then ends the
// code there: fenced code has no lazy lines).
function insideFence (line, open) {
  let rest = line
  for (let k = 0; k < open.quotes; k++) {
    const m = QUOTE_PREFIX.exec(rest)
    if (!m) return null
    rest = rest.slice(m[0].length)
  }
  if (!rest.trim()) return ''
  if (/^ */.exec(rest)[0].length < open.indent) return null
  return rest.slice(open.indent)
}

// Lines of the body grouped as fenced code, HTML blocks and Markdown.
function segmentBody (text) {
  const lines = text.match(/[^\n]*\n|[^\n]+$/g) || []
  const segments = []
  const push = (kind, chunk) => {
    const last = segments[segments.length - 1]
    if (last && last.kind === kind && kind === 'md') last.text += chunk
    else segments.push({ kind, text: chunk })
  }
  let i = 0
  while (i < lines.length) {
    const line = lines[i].replace(/\r?\n$/, '')
    const open = fenceOpening(line)
    if (open) {
      // A closing fence sits at most three spaces into the container.
      const close = new RegExp(`^[ ]{0,3}${open.mark === '`' ? '\\x60' : '~'}{${open.length},}[ \\t]*$`)
      let chunk = lines[i++]
      while (i < lines.length) {
        const inside = insideFence(lines[i].replace(/\r?\n$/, ''), open)
        if (inside === null) break
        chunk += lines[i++]
        if (close.test(inside.replace(/\r$/, ''))) break
      }
      push('code', chunk)
      continue
    }
    const rest = line.slice(CONTAINER.exec(line)[0].length)
    const start = rest.startsWith('<') && HTML_BLOCKS.find(([open]) => open.test(rest))
    if (!start) { push('md', lines[i++]); continue }
    const end = start[1]
    let chunk = ''
    while (i < lines.length) {
      const current = lines[i].replace(/\r?\n$/, '')
      if (!end && chunk && /^[ \t>]*$/.test(current)) break
      chunk += lines[i++]
      if (end && end.test(current)) break
    }
    push('html', chunk)
  }
  return segments
}

// Markdown text: HTML as the renderer's inline grammar finds it goes to the
// sanitiser; code spans, autolinks, escapes and plain text are kept.
//
// A code span is kept only when the renderer surely pairs its backticks the
// same way: both on one line, no `|` between them (a table cuts its cells
// first). After one backtick run that is not such a span, no span is kept
// until the next blank line, since the renderer may pair that run with one
// further on and shift every pair after it. `state.poisoned` carries this
// across segments of one paragraph.
function scanMarkdown (text, out, state) {
  let textStart = 0
  let i = 0
  const flush = end => { if (end > textStart) out.push({ keep: text.slice(textStart, end) }) }
  while (i < text.length) {
    if ((i === 0 || text[i - 1] === '\n') && /^[ \t]*(?:\r?\n|$)/.test(text.slice(i))) state.poisoned = false
    const ch = text[i]
    if (ch === '\\' && PUNCTUATION.test(text[i + 1] || '')) { i += 2; continue }
    if (ch === '`') {
      const run = /^`+/.exec(text.slice(i))[0]
      const closing = new RegExp(String.raw`(?<!\x60)\x60{${run.length}}(?!\x60)`, 'g')
      closing.lastIndex = i + run.length
      const m = closing.exec(text)
      const code = m ? text.slice(i + run.length, m.index) : null
      if (!state.poisoned && code !== null && !/[\n|]/.test(code)) { i = m.index + run.length; continue }
      state.poisoned = true
      i += run.length
      continue
    }
    if (ch === '<') {
      const rest = text.slice(i)
      const kept = AUTOLINK.exec(rest) || PLAIN_COMMENT.exec(rest)
      if (kept) {
        if (kept[0].includes('`')) state.poisoned = true
        i += kept[0].length
        continue
      }
      const html = INLINE_HTML.exec(rest)
      if (html && !BLANK_LINE.test(html[0])) {
        if (html[0].includes('`')) state.poisoned = true
        flush(i)
        out.push({ raw: html[0] })
        i += html[0].length
        textStart = i
        continue
      }
    }
    i++
  }
  flush(text.length)
}

// An HTML block: everything is HTML to the browser, so tags are cut the way a
// browser reads them (to the first `>` outside quotes); text between tags
// holds no tag opening and is kept, so container markers survive.
function scanHtml (text, out) {
  // Plain whitespace goes as it is: a table moves any other text out of its
  // rows, placeholders included.
  const keep = chunk => out.push(/^[ \t\n]+$/.test(chunk) ? { raw: chunk } : { keep: chunk })
  let i = 0
  while (i < text.length) {
    const open = text.slice(i).search(/<[A-Za-z/!?]/)
    if (open < 0) { keep(text.slice(i)); break }
    if (open > 0) keep(text.slice(i, i + open))
    i += open
    const comment = PLAIN_COMMENT.exec(text.slice(i))
    if (comment) { out.push({ keep: comment[0] }); i += comment[0].length; continue }
    let j = i + 1
    let quote = null
    if (text.startsWith('<!--', i)) {
      const endAt = text.indexOf('-->', i + 4)
      j = endAt < 0 ? text.length : endAt + 3
    } else {
      for (; j < text.length; j++) {
        const c = text[j]
        if (quote) { if (c === quote) quote = null } else if (c === '"' || c === "'") quote = c
        else if (c === '>') { j++; break }
      }
    }
    out.push({ raw: text.slice(i, j) })
    i = j
  }
}

// The serialised DOM: tags (attribute values always double-quoted) and
// comments. A placeholder found inside one was swallowed by an unclosed tag;
// putting Markdown text back there could add attributes, so it is dropped.
const SERIALISED_MARKUP = /<!--[\s\S]*?-->|<\/?[A-Za-z][^">]*(?:"[^"]*"[^">]*)*>/g

function sanitiseOnce (text, sanitise) {
  const pieces = []
  const state = { poisoned: false }
  for (const segment of segmentBody(text)) {
    if (segment.kind === 'code') { pieces.push({ keep: segment.text }); state.poisoned = false }
    else if (segment.kind === 'md') scanMarkdown(segment.text, pieces, state)
    else scanHtml(segment.text, pieces)
  }
  if (!pieces.some(p => p.raw !== undefined)) return text
  const kept = []
  let input = ''
  for (const piece of pieces) {
    if (piece.raw !== undefined) input += piece.raw.replace(MARKERS, '')
    else input += `\uE000${kept.push(piece.keep) - 1}\uE001`
  }
  const cleaned = String(sanitise(input))
  let result = ''
  let last = 0
  for (const m of cleaned.matchAll(SERIALISED_MARKUP)) {
    result += cleaned.slice(last, m.index).replace(HELD, (_, n) => kept[Number(n)] ?? '') + m[0].replace(HELD, '')
    last = m.index + m[0].length
  }
  return result + cleaned.slice(last).replace(HELD, (_, n) => kept[Number(n)] ?? '')
}

/**
 * A Markdown text with only its HTML sanitised: HTML blocks and inline tags
 * pass through `sanitise`, while Markdown, code and plain text come back byte
 * for byte. Repeated until stable, since putting kept text back beside a
 * removed tag could spell a new one.
 */
export function sanitiseMarkdownHtml (markdown, sanitise = sanitiseHtml) {
  let text = markdown == null ? '' : String(markdown)
  for (let pass = 0; pass < MAX_PASSES; pass++) {
    const next = sanitiseOnce(text, sanitise)
    if (next === text) return text
    text = next
  }
  return String(sanitise(text))
}

/**
 * A legacy Markdown body as a document of one raw block (id `legacy`). Only
 * the HTML in the body is sanitised; its Markdown is kept byte for byte, so
 * reopening and republishing a post never rewrites `> quote` or `a < b`.
 * @param {string} body
 * @param {{sanitise?: (html: string) => string}} [options]
 */
export function rawDocFromMarkdown (body, { sanitise = sanitiseHtml } = {}) {
  return { version: 1, blocks: [{ id: 'legacy', type: 'raw', content: sanitiseMarkdownHtml(body, sanitise) }] }
}
