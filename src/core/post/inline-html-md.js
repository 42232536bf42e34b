// Inline HTML of a text or quote block to the Markdown the blog renders.
// The HTML is read as the browser reads it (tags cut at the first `>` outside
// quotes), into runs of text that carry their marks; the runs are then written
// so a CommonMark renderer shows what the editor shows: typed punctuation
// stays text, bold and italic open and close where the preview has them, and
// the paragraphs and line breaks typed with Enter stay paragraphs and breaks.
import { normaliseUrl } from '../sanitise/sanitise-html.js'

/** A citation id as footnotes use it. */
export const CITE_ID = /^[a-z][\w-]*$/

const asText = value => (value == null ? '' : String(value))

// ---- Reading the HTML ------------------------------------------------------

const TAG = /<(\/?)([A-Za-z][A-Za-z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>|<!--[\s\S]*?-->/g
// Enter in an editable region writes <div> (or <p>); pasted prose brings the
// other block elements. Each of them starts a new paragraph.
const BLOCK_TAGS = new Set([
  'address', 'article', 'aside', 'blockquote', 'dd', 'details', 'div', 'dl', 'dt', 'figcaption', 'figure',
  'footer', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header', 'hr', 'li', 'main', 'nav', 'ol', 'p', 'pre',
  'section', 'summary', 'table', 'tr', 'ul'
])
const CELL_TAGS = new Set(['td', 'th'])
const NAMED_REFS = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' }
// Placeholders for character references the studio does not decode; the
// author cannot type them (they are removed from every text first).
const HOLD = /[\uE000\uE001]/g

function attrValue (attrs, name) {
  const m = new RegExp(`(?:^|[\\s/])${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)'|([^\\s"'=<>\`]+))`, 'i').exec(attrs)
  return m ? (m[1] ?? m[2] ?? m[3]) : null
}

function decodeReferences (text, unknown) {
  return text.replace(HOLD, '').replace(/&(?:#x([0-9a-f]+)|#(\d+)|([a-z][a-z0-9]*));/gi, (whole, hex, dec, name) => {
    if (name) {
      const known = NAMED_REFS[name.toLowerCase()]
      if (known !== undefined && name === name.toLowerCase()) return known
      // Any other named reference means to the renderer what it means to the
      // preview, so it is written as it was.
      if (!unknown) return whole
      return `\uE000${unknown.push(whole) - 1}\uE001`
    }
    const n = hex ? parseInt(hex, 16) : parseInt(dec, 10)
    return n > 0 && n <= 0x10ffff && !(n >= 0xd800 && n <= 0xdfff) ? String.fromCodePoint(n).replace(HOLD, '') : '\uFFFD'
  })
}

const isJsAddress = href => {
  const scheme = normaliseUrl(href)
  return scheme.startsWith('javascript:') || scheme.startsWith('vbscript:')
}

/**
 * The HTML as paragraphs of items: {kind: 'text' | 'code' | 'fn', text | id,
 * b, i, link} and {kind: 'br'} (a hard break) or {kind: 'nl'} (a line feed
 * in the source, a soft break).
 */
function readInline (html, unknown) {
  const paragraphs = [[]]
  const marks = { b: 0, i: 0 }
  let link = null
  let links = 0
  let code = null
  let skipSup = false
  const out = () => paragraphs[paragraphs.length - 1]
  const newParagraph = () => { if (out().length) paragraphs.push([]) }
  // Two code elements side by side are one span: their backticks would
  // otherwise run together into one longer fence.
  const pushCode = text => {
    if (!text) return
    const item = { kind: 'code', text, b: marks.b > 0, i: marks.i > 0, link }
    const last = out()[out().length - 1]
    if (last && last.kind === 'code' && last.b === item.b && last.i === item.i && last.link === item.link) last.text += text
    else out().push(item)
  }
  const pushText = raw => {
    if (skipSup || !raw) return
    if (code !== null) { code += raw; return }
    const text = decodeReferences(raw, unknown).replace(/\u00a0/g, ' ')
    for (const piece of text.split(/([ \t\f\r]*\n[ \t\f\r\n]*)/)) {
      if (!piece) continue
      if (/\n/.test(piece)) out().push({ kind: 'nl' })
      else out().push({ kind: 'text', text: piece.replace(/[ \t\f\r]+/g, ' '), b: marks.b > 0, i: marks.i > 0, link })
    }
  }
  let last = 0
  const source = asText(html)
  for (const m of source.matchAll(TAG)) {
    pushText(source.slice(last, m.index))
    last = m.index + m[0].length
    if (!m[2]) continue // a comment
    const closing = m[1] === '/'
    const name = m[2].toLowerCase()
    const attrs = m[3] || ''
    if (skipSup) { if (closing && name === 'sup') skipSup = false; continue }
    if (code !== null) {
      if (closing && name === 'code') {
        pushCode(decodeReferences(code).replace(/\s*\n\s*/g, ' '))
        code = null
      }
      continue
    }
    if (name === 'code' && !closing) { code = ''; continue }
    if (name === 'sup' && !closing) {
      const cls = attrValue(attrs, 'class')
      if (cls !== null && cls.split(/\s+/).includes('fn-ref')) {
        const id = decodeReferences(attrValue(attrs, 'data-fn') ?? '')
        if (CITE_ID.test(id)) out().push({ kind: 'fn', id, b: marks.b > 0, i: marks.i > 0, link: null })
        skipSup = true
      }
      continue
    }
    if (name === 'strong' || name === 'b') marks.b = Math.max(0, marks.b + (closing ? -1 : 1))
    else if (name === 'em' || name === 'i') marks.i = Math.max(0, marks.i + (closing ? -1 : 1))
    else if (name === 'a') {
      if (closing) link = null
      else if (link === null) {
        const href = attrValue(attrs, 'href')
        // A link without an address keeps its text and marks; one with a
        // script address keeps only its text.
        const address = href === null ? null : decodeReferences(href)
        if (address !== null) link = { id: ++links, href: isJsAddress(address) ? null : address }
      }
    } else if (name === 'br') out().push({ kind: 'br' })
    else if (BLOCK_TAGS.has(name)) newParagraph()
    else if (CELL_TAGS.has(name) && closing) pushText(' ')
  }
  pushText(source.slice(last))
  if (code !== null) {
    // An unclosed code element: what follows it is its text.
    pushCode(decodeReferences(code).replace(/\s*\n\s*/g, ' '))
  }
  return paragraphs.filter(p => p.length)
}

// ---- Writing Markdown ------------------------------------------------------

/** Text that must stay text in a Markdown line: punctuation that could start markup is escaped. */
export function escapeInline (text) {
  return asText(text)
    .replace(/[\\`*_[\]~|]/g, '\\$&')
    .replace(/&(?=#?[A-Za-z0-9]+;)/g, '&amp;')
    .replace(/</g, '&lt;').replace(/>/g, '&gt;')
}

// A line that begins like a block (heading, list item, break, setext rule)
// would stop being text; one backslash keeps it text.
function escapeLineStart (line) {
  return line
    .replace(/^([#=+-])/, '\\$1')
    .replace(/^(\d{1,9})([.)])/, '$1\\$2')
}

// Markdown code span around `code`: one backtick, or a longer run when the
// code holds backticks itself, so the span cannot end early.
export function codeSpan (code) {
  const longest = Math.max(0, ...(code.match(/`+/g) || []).map(run => run.length))
  const fence = '`'.repeat(longest + 1)
  // The renderer takes one space off each end when both ends have one.
  const padded = longest || /^`|`$/.test(code) || (/^ [\s\S]* $/.test(code) && code.trim())
  return padded ? `${fence} ${code} ${fence}` : fence + code + fence
}

// A link address: bare when nothing in it could end or change it, else in
// angle brackets, where spaces and parentheses are allowed.
function linkDestination (href) {
  const address = href.replace(/[\r\n]+/g, '').replace(/&(?=#?[A-Za-z0-9]+;)/g, '&amp;')
  if (address && !/[\s()<>\\\u0000-\u001f]/.test(address)) return address
  return '<' + address.replace(/[\\<>]/g, '\\$&') + '>'
}

const WS = /\s/u
// The placeholders stand for character references, which begin with `&`
// and end with `;`: punctuation to the renderer.
const PUNCT_BROAD = /[\p{P}\p{S}\uE000\uE001]/u
const PUNCT_NARROW = /[!-/:-@[-`{-~\p{P}\uE000\uE001]/u
// Both readings of "punctuation" (with or without symbols) must agree that a
// delimiter opens or closes, or the element is written as HTML instead.
const opens = (prev, first) => !PUNCT_BROAD.test(first) || prev === null || WS.test(prev) || PUNCT_NARROW.test(prev)
const closes = (lastChar, next) => !PUNCT_BROAD.test(lastChar) || next === null || WS.test(next) || PUNCT_NARROW.test(next)

// Whole characters, not halves of a surrogate pair: an emoji is a symbol.
const firstChar = text => String.fromCodePoint(text.codePointAt(0))
const lastChar = text => {
  const end = text.length - 1
  return end > 0 && /[\uDC00-\uDFFF]/.test(text[end]) && /[\uD800-\uDBFF]/.test(text[end - 1]) ? text.slice(end - 1) : text[end]
}

const isBlankUnit = u => u.kind === 'text' && u.text.trim() === ''

/**
 * Writes one line of units, marks handled in `order` (bold, then italic
 * inside it). Returns {md, startsGroup, endsGroup}: whether the text begins or
 * ends with an emphasis element, whose delimiters must not touch another's.
 */
function writeUnits (units, order, edges) {
  if (!order.length) return { md: units.map(writeAtom).join(''), startsGroup: false, endsGroup: false }
  const [mark, ...rest] = order
  const delimiter = mark === 'b' ? '**' : '*'
  const tag = mark === 'b' ? 'strong' : 'em'
  // Runs of units with and without the mark; blank units at a run's edge
  // leave it, so `<b>two </b>` closes before its space.
  const runs = []
  for (const unit of units) {
    const on = Boolean(unit[mark]) && !isBlankUnit(unit)
    const lastRun = runs[runs.length - 1]
    if (lastRun && lastRun.on === on) lastRun.units.push(unit)
    else runs.push({ on, units: [unit] })
  }
  // Blank units between two marked runs join them: `<b>a</b> <b>b</b>` is one element.
  for (let k = 1; k + 1 < runs.length; k++) {
    if (!runs[k].on && runs[k - 1].on && runs[k + 1].on && runs[k].units.every(u => isBlankUnit(u) && u[mark])) {
      runs[k - 1].units.push(...runs[k].units, ...runs[k + 1].units)
      runs.splice(k, 2)
      k--
    }
  }
  const written = runs.map(run => ({ on: run.on, ...writeUnits(run.units, rest, { left: run.on ? 'group' : null, right: run.on ? 'group' : null }) }))
  let md = ''
  let startsGroup = false
  let endsGroup = false
  written.forEach((run, k) => {
    if (!run.on) {
      md += run.md
      if (k === 0) startsGroup = run.startsGroup
      endsGroup = run.endsGroup
      return
    }
    const next = written[k + 1]
    const prevChar = md ? lastChar(md) : (edges.left === 'group' ? '*' : null)
    const nextChar = next ? firstChar(next.md) : (edges.right === 'group' ? '*' : null)
    const touches = (k === 0 ? edges.left === 'group' : written[k - 1].endsGroup) ||
      (next ? next.startsGroup : edges.right === 'group') ||
      run.startsGroup || run.endsGroup || prevChar === '*' || nextChar === '*'
    const markdown = !touches && opens(prevChar, firstChar(run.md)) && closes(lastChar(run.md), nextChar)
    md += markdown ? delimiter + run.md + delimiter : `<${tag}>${run.md}</${tag}>`
    if (k === 0) startsGroup = true
    endsGroup = true
  })
  return { md, startsGroup, endsGroup }
}

function writeAtom (unit) {
  if (unit.kind === 'code') return codeSpan(unit.text)
  if (unit.kind === 'fn') return `[^${unit.id}]`
  if (unit.kind === 'link') return `[${escapeInline(unit.text)}](${linkDestination(unit.href)})`
  return escapeInline(unit.text)
}

// One link's items become one unit; marks that cover the whole link stay on
// it, marks inside its text are lost (a link label holds plain text).
function joinLinks (items) {
  const units = []
  for (const item of items) {
    const lastUnit = units[units.length - 1]
    if (item.link && lastUnit && lastUnit.kind === 'link' && lastUnit.linkId === item.link.id) {
      lastUnit.text += item.text
      lastUnit.b = lastUnit.b && item.b
      lastUnit.i = lastUnit.i && item.i
    } else if (item.link) {
      units.push({ kind: 'link', linkId: item.link.id, href: item.link.href, text: item.text, b: item.b, i: item.i })
    } else {
      units.push({ ...item })
    }
  }
  return units.map(u => {
    if (u.kind !== 'link') return u
    const text = u.text.replace(/\s+/g, ' ')
    // A script address is dropped; its text stays as plain text.
    return u.href === null ? { kind: 'text', text, b: u.b, i: u.i } : { ...u, text: text.trim() }
  })
}

// Spaces at the ends of a line go, and a space never doubles across units.
function tidyLine (units) {
  const tidy = []
  let lastSpace = true
  for (const unit of units) {
    if (unit.kind !== 'text') { tidy.push(unit); lastSpace = false; continue }
    // Edge spaces become units of their own, so a mark can leave them out.
    for (const piece of unit.text.split(/( +)/)) {
      const text = lastSpace ? piece.replace(/^ +/, '') : piece
      if (!text) continue
      lastSpace = text.endsWith(' ')
      tidy.push({ ...unit, text })
    }
  }
  while (tidy.length) {
    const lastUnit = tidy[tidy.length - 1]
    if (lastUnit.kind !== 'text') break
    const text = lastUnit.text.replace(/ +$/, '')
    if (text) { tidy[tidy.length - 1] = { ...lastUnit, text }; break }
    tidy.pop()
  }
  return tidy
}

function writeParagraph (items) {
  // Lines, each with the break that ends it.
  const lines = [{ items: [], end: null }]
  for (const item of items) {
    if (item.kind === 'br' || item.kind === 'nl') {
      lines[lines.length - 1].end = item.kind
      lines.push({ items: [], end: null })
    } else lines[lines.length - 1].items.push(item)
  }
  const written = lines.map(line => {
    const units = tidyLine(joinLinks(line.items))
    let md = writeUnits(units, ['b', 'i'], { left: null, right: null }).md
    md = escapeLineStart(md)
    // A footnote reference followed by a colon would read as its definition.
    md = md.replace(/(\[\^[a-z][\w-]*\]):/g, '$1\\:')
    return { md, end: line.end }
  })
  // A break with nothing after it is the browser's placeholder for an empty
  // last line; empty lines at either end of a paragraph show nothing.
  while (written.length && !written[0].md) written.shift()
  while (written.length && !written[written.length - 1].md) written.pop()
  return written.map((line, k) => (k === written.length - 1 ? line.md : line.md + (line.end === 'br' ? '\\\n' : '\n'))).join('')
}

/**
 * Inline HTML of a text or quote block to Markdown: block elements (the
 * `<div>`s Enter writes) become paragraphs, `<br>` a hard break; links
 * (javascript: and vbscript: keep only their text), code, strong, em and
 * footnote references become their Markdown; every other tag goes; typed
 * punctuation is escaped so it never becomes markup.
 */
export function inlineHtmlToMd (html) {
  const unknown = []
  const paragraphs = readInline(html, unknown).map(writeParagraph).filter(Boolean)
  return paragraphs.join('\n\n').replace(/\uE000(\d+)\uE001/g, (_, n) => unknown[Number(n)] ?? '')
}
