// The one dispatch from block type to the editor body of its card. The type
// editors register here as they land; until then a known type's card shows
// the block read-only, so nothing can be changed by a half-built editor.
import { KNOWN } from '../../src/shared/block-types.js'

const EDITORS = new Map()

/**
 * Register `make(block, selected)` → element as the editor of `type`.
 * Only the known block types have editors; a misspelt type is refused.
 */
export function registerBlockEditor (type, make) {
  if (!KNOWN.has(type)) throw new RangeError(`Unknown block type: ${type}`)
  if (typeof make !== 'function') throw new TypeError(`The ${type} editor must be a function`)
  EDITORS.set(type, make)
}

export const hasBlockEditor = type => EDITORS.has(type)

const text = v => (v == null ? '' : String(v))

/** Plain text of stored inline HTML, for showing only (it is set as text, never parsed). */
export function plainTextOf (html) {
  return text(html).replace(/<[^>]*>/g, ' ')
    .replace(/&nbsp;|&#160;/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&')
    .replace(/\s+/g, ' ').trim()
}

const SUMMARIES = {
  heading: b => text(b.text),
  text: b => plainTextOf(b.html),
  quote: b => [plainTextOf(b.html ?? b.text), b.cite ? `— ${text(b.cite)}` : ''].filter(Boolean).join(' '),
  image: b => text(b.caption) || text(b.alt),
  figure: b => text(b.caption) || text(b.alt),
  embed: b => text(b.title) || text(b.caption),
  video: b => text(b.caption),
  gallery: b => (Array.isArray(b.images) && b.images.length ? `${b.images.length} image${b.images.length === 1 ? '' : 's'}` : ''),
  table: b => (Array.isArray(b.header) ? b.header.map(text).join(' · ') : '')
}

/** The read-only body of a card: the block's own words, or "[<type> block]". */
export function readOnlyBody (doc, block) {
  const body = doc.createElement('div')
  body.className = 'blockbody be-readonly'
  const summary = KNOWN.has(block.type) && SUMMARIES[block.type] ? SUMMARIES[block.type](block) : ''
  body.textContent = summary || `[${text(block.type)} block]`
  return body
}

/** The editor body of `block`'s card. */
export function blockEditor (doc, block, selected) {
  const make = EDITORS.get(block.type)
  return make ? make(block, selected) : readOnlyBody(doc, block)
}
