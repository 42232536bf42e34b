// The post file: a front matter block of metadata, a blank line, the body.
// A small YAML subset written and read by hand: every line has one fixed form,
// so the blog's own YAML reader and ours agree on what a file says.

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
  for (const [key, value] of Object.entries(d)) {
    if (KNOWN.has(key) || !present(value) || !EXTRA_KEY.test(key)) continue
    if (typeof value === 'boolean') put(key, String(value))
    else if (typeof value === 'number' && PLAIN_NUMBER.test(String(value))) put(key, String(value))
    else if (typeof value === 'number' && Number.isFinite(value)) put(key, quoted(value))
    else if (typeof value === 'string') put(key, quoted(value))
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

function readTags (value, following) {
  // A hand-written block list (`tags:` then `  - a` lines) is read too, so a
  // rewrite of the file keeps its tags.
  if (value === '' && following.length) return following.map(item => unescape(stripQuotes(item))).filter(Boolean)
  const inner = value.replace(/^\[/, '').replace(/\]$/, '')
  if (!inner.trim()) return []
  return inner.split(',').map(t => unescape(stripQuotes(t.trim()))).filter(Boolean)
}

function readCitations (value) {
  try {
    const list = JSON.parse(value)
    return Array.isArray(list) ? list : []
  } catch {
    return []
  }
}

// The `- item` lines that directly follow line `i`.
function listItems (lines, i) {
  const items = []
  for (let j = i + 1; j < lines.length; j++) {
    const m = /^\s+-\s+(.*)$/.exec(lines[j]) || /^-\s+(.*)$/.exec(lines[j])
    if (!m) break
    items.push(m[1].trim())
  }
  return items
}

function readMetadata (block) {
  const data = {}
  const lines = block.split('\n')
  lines.forEach((line, i) => {
    const m = LINE.exec(line)
    // `__proto__` would reach the object's prototype, not a key of it.
    if (!m || m[1] === '__proto__') return
    const key = m[1]
    const value = m[2].trim()
    delete data[key]
    if (key === 'tags') data.tags = readTags(value, value === '' ? listItems(lines, i) : [])
    else if (key === 'citations') data.citations = readCitations(value)
    else if (key === 'seriesPart') {
      const n = stripQuotes(value)
      if (n.trim() !== '' && Number.isFinite(Number(n))) data.seriesPart = Number(n)
    } else if (value === 'true' || value === 'false') data[key] = value === 'true'
    // A hand-written bare number in a key of the author's own stays a number,
    // so rewriting the file does not turn it into text for the blog's reader.
    else if (!KNOWN.has(key) && isPlainNumber(value)) data[key] = Number(value)
    else data[key] = unescape(stripQuotes(value))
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
  const data = {}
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
