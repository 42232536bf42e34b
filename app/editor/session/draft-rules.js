// Rules the session applies to documents and stored answers: what counts as
// content, the editor meta record from stored data, and when a local draft is
// newer than the published post.
import { timeOf } from './rel-time.js'
import { seriesPartOf, citationsOf } from '../meta-fields.js'

/** The one slot per device for a post that has no title yet. */
export const PROVISIONAL_SLUG = '__untitled__'

/** The reading templates a post may name, in order. */
export const VALID_TEMPLATES = Object.freeze(['observatory', 'parchment', 'manuscript', 'newsprint', 'slate', 'focus'])

const hasText = html => String(html ?? '').replace(/<[^>]*>/g, '').replace(/&nbsp;/g, ' ').trim() !== ''

/** False when every block is an empty text or quote block or a blank heading. */
export function editorHasContent (doc) {
  const blocks = Array.isArray(doc?.blocks) ? doc.blocks : []
  return blocks.some(b => {
    if (b?.type === 'text' || b?.type === 'quote') return hasText(b.html)
    if (b?.type === 'heading') return String(b.text ?? '').trim() !== ''
    return true
  })
}

const textOr = (v, fallback = '') => (typeof v === 'string' && v !== '' ? v : fallback)

/** The editor meta record from a stored post's data (front matter or a draft's meta). */
export function metaFromData (data, slug, { published = false } = {}) {
  const d = data && typeof data === 'object' ? data : {}
  const theme = textOr(d.theme, 'dark')
  const template = VALID_TEMPLATES.includes(d.template) ? d.template : (theme === 'parchment' ? 'parchment' : 'observatory')
  const meta = {
    title: textOr(d.title, slug || ''),
    tags: Array.isArray(d.tags) ? d.tags : [],
    accent: textOr(d.accent, '#2dd4bf'),
    // A published post file says `draft: true` only when hidden, so no key
    // there means live; reading it as a draft would hide the post on the next
    // publish. A new post or a local draft record without the key is a draft.
    draft: d.draft === undefined || d.draft === null ? !published : Boolean(d.draft),
    description: textOr(d.description),
    theme,
    template,
    glyph: textOr(d.glyph),
    image: textOr(d.image),
    citations: citationsOf(d.citations),
    series: textOr(d.series),
    seriesPart: seriesPartOf(d.seriesPart),
    publishAt: textOr(d.publishAt)
  }
  if (d.date !== undefined) meta.date = d.date
  return meta
}

// A post date "YYYY-MM-DD" is midnight UTC of that day (Date.parse agrees);
// anything unusable counts as 0.
const parsedOrZero = v => {
  const ms = timeOf(v)
  return Number.isFinite(ms) ? ms : 0
}

/** True when a loaded answer is a local draft the author should be asked about. */
export function needsRecovery (answer) {
  if (answer?.source !== 'draft' || !answer.draftSavedAt) return false
  const saved = parsedOrZero(answer.draftSavedAt)
  const published = parsedOrZero(answer.publishedAt)
  return published === 0 || saved > published
}
