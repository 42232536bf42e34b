// The post file: a front matter block of metadata, a blank line, the body.
// A small YAML subset written and read by hand: every line the studio writes
// has one fixed form, so the blog's own YAML reader and ours agree on what a
// file says; lines an author wrote that the studio does not model are kept
// as they were.

/** The set of metadata keys, in the order they are written. */
export const KNOWN_KEYS = new Set([
  'title', 'description', 'image', 'date', 'tags', 'citations', 'series', 'seriesPart',
  'accent', 'glyph', 'template', 'theme', 'draft', 'publishAt'
])
const KNOWN = KNOWN_KEYS

export const GALLERY_START = '<!-- gallery:start -->'
export const GALLERY_END = '<!-- gallery:end -->'
export const DEFAULT_ACCENT = '#2dd4bf'
export const DEFAULT_TEMPLATE = 'observatory'
export const DEFAULT_THEME = 'dark'
export const DESCRIPTION_MAX = 155

const EXTRA_KEY = /^\w[\w-]*$/
// Not `.`: it stops at U+2028, which may sit inside a quoted title.
const LINE = /^(\w[\w-]*):\s*([^\n]*)$/
// Characters a YAML reader refuses anywhere in a file (C0 and C1 controls
// other than tab and NEL, unpaired surrogates, U+FFFE/FFFF). One pasted into a
// title would stop the blog from building, so they are dropped.
const NON_PRINTABLE = /[\x00-\x08\x0B\x0C\x0E-\x1F\x7F-\x84\x86-\x9F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g
// What a YAML reader takes as a date or an instant; such a value is written bare.
// A number both YAML readers (1.1 and 1.2) take as the same number, in the
// form JavaScript writes it; such a value is written, and read back, bare.
const PLAIN_NUMBER = /^-?(?:0|[1-9]\d*)(?:\.\d+)?$/
const YAML_TIMESTAMP = /^\d{4}-\d\d?-\d\d?(?:(?:[Tt]|[ \t]+)\d\d?:\d\d:\d\d(?:\.\d*)?(?:[ \t]*(?:Z|[-+]\d\d?(?::\d\d)?))?)?$/

const present = v => v !== undefined && v !== null
const oneLine = v => String(v).replace(/[\r\n]+/g, ' ').replace(NON_PRINTABLE, '')
const quoted = v => '"' + oneLine(v).replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"'
// Bare when YAML reads it as the same date or instant; anything else (a stray
// `: ` or `#` would change what the blog reads, or make the file unreadable)
// is quoted, which our reader takes back as the same text.
const rawText = v => (YAML_TIMESTAMP.test(oneLine(v)) ? oneLine(v) : quoted(v))
const isFiniteNumberLike = v =>
  (typeof v === 'number' && Number.isFinite(v)) ||
  (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v)))

// Tags as our reader will see them (it splits at commas and drops empty
// items), so the blog's YAML reader sees the same list.
const tagList = tags => tags.flatMap(t => oneLine(t ?? '').split(',')).map(t => t.trim()).filter(Boolean)

/** The citation entries that have an id, as {id, text} texts. */
export function cleanCitations (list) {
  if (!Array.isArray(list)) return []
  return list
    .filter(c => c && present(c.id) && String(c.id) !== '')
    .map(c => ({ id: String(c.id), text: present(c.text) ? String(c.text) : '' }))
}

function metadataLines (data) {
  const d = data || {}
  const lines = []
  const put = (key, value) => lines.push(`${key}: ${value}`)
  if (present(d.title)) put('title', quoted(d.title))
  if (present(d.description)) put('description', quoted(d.description))
  if (present(d.image) && d.image !== '') put('image', quoted(d.image))
  if (present(d.date)) put('date', rawText(d.date))
  if (Array.isArray(d.tags)) put('tags', '[' + tagList(d.tags).map(quoted).join(', ') + ']')
  const citations = cleanCitations(d.citations)
  if (citations.length) put('citations', JSON.stringify(citations).replace(NON_PRINTABLE, ''))
  if (present(d.series) && String(d.series).trim()) put('series', quoted(String(d.series).trim()))
  if (present(d.seriesPart) && isFiniteNumberLike(d.seriesPart)) put('seriesPart', String(Number(d.seriesPart)))
  if (present(d.accent)) put('accent', quoted(d.accent))
  if (present(d.glyph)) put('glyph', quoted(d.glyph))
  if (present(d.template) && d.template !== DEFAULT_TEMPLATE) put('template', quoted(d.template))
  if (present(d.theme) && d.theme !== DEFAULT_THEME) put('theme', quoted(d.theme))
  const extra = (key, value, structured = false) => {
    if (typeof value === 'boolean') put(key, String(value))
    else if (typeof value === 'number' && PLAIN_NUMBER.test(String(value))) put(key, String(value))
    else if (typeof value === 'number' && Number.isFinite(value)) put(key, quoted(value))
    else if (typeof value === 'string') put(key, quoted(value))
    // A list or map the studio changed: JSON is YAML, and nothing turns into "".
    else if (structured && (Array.isArray(value) || isPlainObject(value))) put(key, JSON.stringify(value).replace(NON_PRINTABLE, ''))
  }
  // Lines of the file as it was read: an author's own key whose value is
  // unchanged, and every line the reader does not model (comments, nested
  // maps, folded text), are written back exactly as they were.
  const written = new Set()
  for (const chunk of sourceOf(d)?.chunks ?? []) {
    if (chunk.key === null) { lines.push(...chunk.lines); continue }
    const key = chunk.key
    if (KNOWN.has(key) || written.has(key) || !Object.hasOwn(d, key)) continue
    written.add(key)
    if (sameValue(d[key], chunk.value)) lines.push(...chunk.lines)
    else if (present(d[key]) && EXTRA_KEY.test(key)) extra(key, d[key], true)
  }
  for (const [key, value] of Object.entries(d)) {
    if (KNOWN.has(key) || written.has(key) || !present(value) || !EXTRA_KEY.test(key)) continue
    extra(key, value)
  }
  if (d.draft === true) put('draft', 'true')
  if (present(d.publishAt) && d.publishAt !== '') put('publishAt', rawText(d.publishAt))
  return lines
}

/** The post file text for metadata `data` and body text `body`. */
export function serialise ({ data, body } = {}) {
  const text = present(body) ? String(body).replace(/^[\r\n]+/, '') : ''
  return ['---', ...metadataLines(data), '---', '', text].join('\n')
}

const isPlainNumber = v => PLAIN_NUMBER.test(v) && String(Number(v)) === v
const stripQuotes = v => v.replace(/^["']/, '').replace(/["']$/, '')
const unescape = v => v.replace(/\\([\\"])/g, '$1')
const isPlainObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)
const sameValue = (a, b) => JSON.stringify(a) === JSON.stringify(b)

// The lines of the file as read, kept beside the metadata (not as a key of
// it): [{key, lines, value}], key null for a line that is no key of its own.
const SOURCE = Symbol('front matter source')
const sourceOf = data => (data && Object.hasOwn(data, SOURCE) ? data[SOURCE] : null)

/**
 * `to`, carrying the file lines that `from` was read with, so writing `to`
 * keeps the author's hand-written lines. Returns `to`.
 */
export function withSource (from, to) {
  const source = sourceOf(from)
  if (source) Object.defineProperty(to, SOURCE, { value: source, enumerable: false, configurable: true })
  return to
}

const YAML_ESCAPES = {
  0: '\0', a: '\x07', b: '\b', t: '\t', '\t': '\t', n: '\n', v: '\v', f: '\f', r: '\r', e: '\x1b',
  ' ': ' ', '"': '"', '/': '/', '\\': '\\', N: '\u0085', _: '\u00a0', L: '\u2028', P: '\u2029'
}

// A double-quoted scalar's text: {text, rest} with YAML's escapes undone, or
// null when the quote does not close.
function readDoubleQuoted (value) {
  let text = ''
  for (let i = 1; i < value.length; i++) {
    const c = value[i]
    if (c === '"') return { text, rest: value.slice(i + 1) }
    if (c !== '\\') { text += c; continue }
    const e = value[++i]
    const hex = { x: 2, u: 4, U: 8 }[e]
    if (hex) {
      const digits = value.slice(i + 1, i + 1 + hex)
      if (/^[0-9a-fA-F]+$/.test(digits) && digits.length === hex && parseInt(digits, 16) <= 0x10ffff) {
        text += String.fromCodePoint(parseInt(digits, 16))
        i += hex
        continue
      }
    }
    text += Object.hasOwn(YAML_ESCAPES, e) ? YAML_ESCAPES[e] : '\\' + (e ?? '')
  }
  return null
}

function readSingleQuoted (value) {
  const m = /^'((?:[^']|'')*)'(.*)$/.exec(value)
  return m ? { text: m[1].replace(/''/g, "'"), rest: m[2] } : null
}

// A scalar on one line: quoted text with its escapes undone, plain text
// without a trailing comment; `quoted` tells which.
function readScalar (value) {
  const q = value.startsWith('"') ? readDoubleQuoted(value) : value.startsWith("'") ? readSingleQuoted(value) : null
  if (q && /^\s*(?:#.*)?$/.test(q.rest)) return { text: q.text, quoted: true }
  if (value.startsWith('"') || value.startsWith("'")) return { text: unescape(stripQuotes(value)), quoted: true }
  return { text: value.replace(/\s+#.*$/, ''), quoted: false }
}

// A `|` or `>` block scalar from its indented lines.
function readBlockScalar (header, lines) {
  const literal = header[0] === '|'
  const chomp = /-/.test(header) ? 'strip' : /\+/.test(header) ? 'keep' : 'clip'
  const indent = Math.min(...lines.filter(l => l.trim()).map(l => /^ */.exec(l)[0].length), Infinity)
  const body = lines.map(l => l.slice(Number.isFinite(indent) ? indent : 0))
  let text = ''
  body.forEach((line, i) => {
    if (i === 0) { text = line; return }
    const prev = body[i - 1]
    text += literal || !line || !prev || /^\s/.test(line) || /^\s/.test(prev) ? '\n' + line : ' ' + line
  })
  const trimmed = text.replace(/\n+$/, '')
  if (chomp === 'strip') return trimmed
  if (chomp === 'keep') return text + '\n'
  return trimmed ? trimmed + '\n' : ''
}

function readTags (value, following) {
  // A hand-written block list (`tags:` then `  - a` lines) is read too, so a
  // rewrite of the file keeps its tags.
  if (value === '' && following.length) return following.map(item => readScalar(item).text).filter(Boolean)
  const inner = value.replace(/^\[/, '').replace(/\]$/, '')
  if (!inner.trim()) return []
  return inner.split(',').map(t => unescape(stripQuotes(t.trim()))).filter(Boolean)
}

function readCitations (value, following) {
  try {
    const list = JSON.parse(value)
    return Array.isArray(list) ? list : []
  } catch {
    // A hand-written block list of {id, text} maps.
    return value === '' && following.length ? following.filter(isPlainObject) : []
  }
}

// The `- item` lines of a block list under a key: scalars, or small maps
// (`- id: c1` with `  text: …` below it).
function blockList (lines) {
  const items = []
  for (const line of lines) {
    const item = /^\s*-(?:\s+(.*))?$/.exec(line)
    const field = /^\s+(\w[\w-]*):\s*(.*)$/.exec(line)
    if (item) {
      const inner = item[1] ?? ''
      const pair = /^(\w[\w-]*):\s+(.*)$/.exec(inner) || /^(\w[\w-]*):$/.exec(inner)
      items.push(pair ? { [pair[1]]: readScalar(pair[2] ?? '').text } : readScalar(inner).text)
    } else if (field && isPlainObject(items[items.length - 1])) {
      items[items.length - 1][field[1]] = readScalar(field[2]).text
    } else if (line.trim() && !/^\s*#/.test(line)) {
      return null
    }
  }
  return items
}

// The value of a key whose own line is empty: a list, a map of plain
// values, or the indented text as it is.
function nestedValue (lines) {
  const content = lines.filter(l => l.trim() && !/^\s*#/.test(l))
  if (!content.length) return ''
  if (/^\s*-(?:\s|$)/.test(content[0])) return blockList(lines) ?? content.join('\n')
  const map = {}
  for (const line of content) {
    const m = /^\s+([\w-]+):\s*(.*)$/.exec(line)
    if (!m) return content.join('\n')
    map[m[1]] = readScalar(m[2]).text
  }
  return map
}

// Front matter lines grouped: a key line with the lines that belong to it
// (indented lines, `- ` items), or one line the reader does not model.
function chunksOf (block) {
  const chunks = []
  for (const line of block.split('\n')) {
    const m = LINE.exec(line)
    const last = chunks[chunks.length - 1]
    const continues = last && last.key !== null && (/^[ \t]/.test(line) || /^-(?:\s|$)/.test(line) || (line === '' && last.open))
    if (continues) last.lines.push(line)
    else if (m && m[1] !== '__proto__') chunks.push({ key: m[1], value: m[2].trim(), lines: [line], open: /^[|>]/.test(m[2].trim()) })
    else if (line.trim()) chunks.push({ key: null, lines: [line] })
  }
  // Blank lines a block scalar does not end with belong after it.
  for (const chunk of chunks) {
    while (chunk.key !== null && chunk.lines.length > 1 && chunk.lines[chunk.lines.length - 1] === '' && !/\+/.test(chunk.value)) {
      chunk.lines.pop()
    }
  }
  return chunks
}

function readMetadata (block) {
  const data = {}
  const chunks = chunksOf(block)
  for (const chunk of chunks) {
    if (chunk.key === null) continue
    const key = chunk.key
    const following = chunk.lines.slice(1)
    const value = chunk.value
    delete data[key]
    if (key === 'tags') data.tags = readTags(value, value === '' ? following.filter(l => /^\s*-\s+/.test(l)).map(l => l.replace(/^\s*-\s+/, '').trim()) : [])
    else if (key === 'citations') data.citations = readCitations(value, value === '' ? blockList(following) ?? [] : [])
    else if (key === 'seriesPart') {
      const n = readScalar(value).text
      if (n.trim() !== '' && Number.isFinite(Number(n))) data.seriesPart = Number(n)
    } else if (value === 'true' || value === 'false') data[key] = value === 'true'
    // A hand-written bare number in a key of the author's own stays a number,
    // so rewriting the file does not turn it into text for the blog's reader.
    else if (!KNOWN.has(key) && isPlainNumber(value)) data[key] = Number(value)
    else if (/^[|>][1-9+-]*(?:\s+#.*)?$/.test(value)) {
      const text = readBlockScalar(value, following)
      // The studio's own keys hold one line of text.
      data[key] = KNOWN.has(key) ? text.replace(/\n+$/, '') : text
    }
    else if (value === '' && following.some(l => l.trim())) data[key] = nestedValue(following)
    else if (!KNOWN.has(key) || !/^(?:null|~|Null|NULL)$/.test(value)) {
      // A value may go on over the next indented lines; YAML folds them with spaces.
      const more = following.filter(l => l.trim() && !/^\s*#/.test(l)).map(l => l.trim())
      const whole = more.length ? readScalar([value, ...more].join(' ')) : null
      data[key] = whole && (whole.quoted || !/^["']/.test(value)) ? whole.text : readScalar(value).text
    }
    chunk.value = structuredClone(data[key])
  }
  Object.defineProperty(data, SOURCE, {
    value: { chunks: chunks.map(({ key, lines, value }) => ({ key, lines, value })) },
    enumerable: false,
    configurable: true
  })
  return data
}

/** {data, body}: the metadata of the front matter and the body after it. */
export function parse (md) {
  let text = present(md) ? String(md) : ''
  // A file saved with Windows line ends is still a post with metadata; reading
  // it as all body would put its front matter into the body on the next write.
  if (text.startsWith('---\r\n')) text = text.replace(/\r\n/g, '\n')
  if (!text.startsWith('---\n')) return { data: {}, body: text }
  const close = /\n---(?:\n|$)/.exec(text.slice(3))
  if (!close) return { data: {}, body: text }
  const end = 3 + close.index
  const data = readMetadata(text.slice(4, Math.max(4, end)))
  let body = text.slice(end + 4)
  if (body.startsWith('\n')) body = body.slice(1)
  return { data, body }
}

/** The addresses of the Markdown images between the gallery markers, in order. */
export function readGallery (body) {
  const text = present(body) ? String(body) : ''
  const start = text.indexOf(GALLERY_START)
  if (start < 0) return []
  const end = text.indexOf(GALLERY_END, start)
  if (end < 0) return []
  const between = text.slice(start + GALLERY_START.length, end)
  return [...between.matchAll(/!\[[^\]]*\]\(\s*([^)\s]+)[^)]*\)/g)].map(m => m[1])
}

const today = now => now.toISOString().slice(0, 10)
const nonEmpty = v => present(v) && String(v) !== ''

/**
 * The metadata publishing writes for the fields of a publish request.
 * `existing` is the metadata the post file already carries: its hand-written
 * keys (those outside KNOWN_KEYS) are kept. A `publishAt` already past is
 * dropped, so the post goes live now instead of waiting for a job that will
 * never see it in the future.
 */
export function publishMetadata (given = {}, { existing = {}, now = new Date() } = {}) {
  const g = given || {}
  const data = withSource(existing, {})
  for (const [key, value] of Object.entries(existing || {})) if (!KNOWN.has(key)) data[key] = value
  const title = present(g.title) ? String(g.title) : ''
  data.title = title
  const description = Array.from(present(g.description) ? String(g.description).trim() : '')
    .slice(0, DESCRIPTION_MAX).join('')
  data.description = description || title
  if (nonEmpty(g.image)) data.image = String(g.image)
  data.date = nonEmpty(g.date) ? String(g.date) : today(now)
  data.tags = Array.isArray(g.tags) ? g.tags.map(String) : []
  const citations = cleanCitations(g.citations)
  if (citations.length) data.citations = citations
  const series = present(g.series) ? String(g.series).trim() : ''
  if (series) {
    data.series = series
    if (isFiniteNumberLike(g.seriesPart)) data.seriesPart = Number(g.seriesPart)
  }
  data.accent = nonEmpty(g.accent) ? String(g.accent) : DEFAULT_ACCENT
  if (nonEmpty(g.glyph)) data.glyph = String(g.glyph)
  if (nonEmpty(g.template)) data.template = String(g.template)
  if (nonEmpty(g.theme) && g.theme !== DEFAULT_THEME) data.theme = String(g.theme)
  let publishAt = nonEmpty(g.publishAt) ? String(g.publishAt) : ''
  if (publishAt && Date.parse(publishAt) <= now.getTime()) publishAt = ''
  if (g.draft === true || publishAt) data.draft = true
  if (publishAt) data.publishAt = publishAt
  return data
}
