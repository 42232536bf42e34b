// The metadata record that travels with every publish, schedule and version
// snapshot, made from the editor's meta record. Pure: node tests import it.
import { seriesPartOf, citationsOf } from '../editor/meta-fields.js'

export const SNIPPET_MAX = 155

const trimmed = v => (v === undefined || v === null ? '' : String(v).trim())

const ENTITIES = Object.freeze({ amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' })

// Plain text of inline HTML: tags become spaces, entities their characters.
function plainText (html) {
  return String(html ?? '')
    .replace(/<[^>]*>/g, ' ')
    .replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (all, name) => {
      if (name[0] === '#') {
        const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10)
        return Number.isFinite(code) && code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : all
      }
      return Object.hasOwn(ENTITIES, name.toLowerCase()) ? ENTITIES[name.toLowerCase()] : all
    })
    .replace(/\s+/g, ' ')
    .trim()
}

/**
 * The text of the first text block that has any, cut to 155 characters; else
 * the trimmed title; else "". `sanitise` (the page's prose sanitiser) runs on
 * each block's HTML first, so markup that will not be published never counts.
 */
export function firstTextSnippet (doc, title, { sanitise = html => html } = {}) {
  const blocks = Array.isArray(doc?.blocks) ? doc.blocks : []
  for (const b of blocks) {
    if (b?.type !== 'text') continue
    const text = plainText(sanitise(String(b.html ?? '')))
    // Cut by characters, not UTF-16 units, so an emoji is never split.
    if (text) return Array.from(text).slice(0, SNIPPET_MAX).join('').trim()
  }
  return trimmed(title)
}

/**
 * The wire form of `meta` for the open document `doc`. `snippet` computes the
 * fallback description; it is called only when the description is empty.
 */
export function publishMeta (meta, doc, { snippet = (d, title) => firstTextSnippet(d, title) } = {}) {
  const m = meta && typeof meta === 'object' ? meta : {}
  const title = trimmed(m.title)
  const out = {
    title,
    tags: m.tags,
    accent: m.accent,
    theme: m.theme || 'dark',
    template: m.template || 'observatory'
  }
  if (m.glyph) out.glyph = m.glyph
  const image = trimmed(m.image)
  if (image) out.image = image
  out.description = trimmed(m.description) || snippet(doc, title)
  out.citations = citationsOf(m.citations)
  const series = trimmed(m.series)
  if (series) {
    out.series = series
    const part = seriesPartOf(m.seriesPart)
    if (part !== null) out.seriesPart = part
  }
  out.draft = m.draft
  // A post loaded from the repository keeps its publication date: editing a
  // typo in an old post must not move it to the top of the blog as new.
  const date = trimmed(m.date)
  if (/^\d{4}-\d{2}-\d{2}$/.test(date)) out.date = date
  const publishAt = trimmed(m.publishAt)
  if (publishAt) out.publishAt = publishAt
  return out
}

/**
 * The wire form for a publish at `now` (milliseconds): a go-live time that is
 * already past is dropped, since no scheduled job will ever see it in the
 * future and the post would otherwise be labelled "Scheduled" for ever.
 */
export function publishWireForm (wire, now) {
  if (!wire.publishAt) return wire
  const at = Date.parse(wire.publishAt)
  // A time that does not parse is left for the post format to judge, as it does.
  if (!Number.isFinite(at) || at > now) return wire
  const { publishAt, ...rest } = wire
  return rest
}

/** The wire form of a schedule: a hidden draft with its go-live time as UTC ISO-8601. */
export function scheduleWireForm (wire, moment) {
  return { ...wire, draft: true, publishAt: new Date(moment).toISOString() }
}

/** The label of a committed wire form: "Scheduled", "Saved as draft" or "Published live". */
export function committedLabel (wire) {
  if (wire.publishAt) return 'Scheduled'
  if (wire.draft === true) return 'Saved as draft'
  return 'Published live'
}
