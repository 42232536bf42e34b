// The settings rail's rules: templates, accents, series, topics and how
// snapshots are labelled. No DOM here, so node tests reach it.
import { VALID_TEMPLATES } from '../session/draft-rules.js'
import { compareSnapshots } from '../../../src/shared/record-order.js'

export { VALID_TEMPLATES }

export const TEMPLATE_LABELS = Object.freeze({
  observatory: 'Observatory',
  parchment: 'Parchment',
  manuscript: 'Manuscript',
  newsprint: 'Newsprint',
  slate: 'Slate',
  focus: 'Focus'
})

export const ACCENTS = Object.freeze([
  Object.freeze({ name: 'Violet', color: '#818cf8' }),
  Object.freeze({ name: 'Teal', color: '#2dd4bf' }),
  Object.freeze({ name: 'Cyan', color: '#22d3ee' }),
  Object.freeze({ name: 'Amber', color: '#fb923c' }),
  Object.freeze({ name: 'Rose', color: '#f472b6' })
])
export const DEFAULT_ACCENT = '#2dd4bf'

/** The legacy reading theme that goes with a template. */
export const themeForTemplate = template => (template === 'parchment' ? 'parchment' : 'dark')

/** The template shown for `meta`: a known one, else the default. */
export const templateOf = meta => (VALID_TEMPLATES.includes(meta?.template) ? meta.template : 'observatory')

/** A typed part number: a whole number above 0, or null. */
export function seriesPartFrom (value) {
  const typed = String(value ?? '').trim()
  if (!typed) return null
  const n = Number(typed)
  if (!Number.isFinite(n) || n <= 0) return null
  // 0.3 rounds to 0, which is no part at all.
  const whole = Math.round(n)
  return whole >= 1 ? whole : null
}

/** The line under the series fields. */
export function seriesHint (series, part) {
  const name = String(series ?? '').trim()
  if (!name) return 'Optional. Group related posts into a series.'
  if (part !== null && part !== undefined && part !== '') return `Part ${part} of “${name}”`
  return `In “${name}” — ordered by date (no part #).`
}

/** The distinct non-empty trimmed series names of a post list, sorted. */
export function seriesNames (posts) {
  const names = new Set()
  for (const p of Array.isArray(posts) ? posts : []) {
    const name = typeof p?.series === 'string' ? p.series.trim() : ''
    if (name) names.add(name)
  }
  return [...names].sort()
}

/** Each broad topic followed by its sub-topics, as {name, tag}. */
export function flattenTopics (topics) {
  const out = []
  const add = t => {
    if (t && typeof t.tag === 'string' && t.tag) out.push({ name: String(t.name ?? t.tag), tag: t.tag })
  }
  for (const broad of Array.isArray(topics) ? topics : []) {
    add(broad)
    for (const sub of Array.isArray(broad?.sub) ? broad.sub : []) add(sub)
  }
  return out
}

/** `tags` with `tag` added at the end, or removed when it was there. */
export function toggledTags (tags, tag) {
  const list = Array.isArray(tags) ? tags : []
  return list.includes(tag) ? list.filter(t => t !== tag) : [...list, tag]
}

const PUBLISH_LABELS = new Set(['Published', 'Published live', 'Saved as draft', 'Scheduled'])
export const SAFETY_LABEL = 'Before restore'

/** The tag a snapshot row shows: {text, kind "publish" or "restore"}, or null. */
export function snapshotTag (label) {
  if (PUBLISH_LABELS.has(label)) return { text: label, kind: 'publish' }
  if (label === SAFETY_LABEL) return { text: 'Pre-restore', kind: 'restore' }
  return null
}

/** Snapshots newest first, the order the route keeps them in. */
export const orderSnapshots = list => (Array.isArray(list) ? [...list].filter(Boolean).sort(compareSnapshots) : [])

/**
 * The editor meta record a restore leaves: the snapshot's meta as stored
 * data, but the open post's own publication date, so publishing after a
 * restore never moves the post to another day.
 */
export function restoredMeta (metaFromData, snapshotMeta, currentMeta, slug) {
  const meta = metaFromData(snapshotMeta, slug)
  if (currentMeta && currentMeta.date !== undefined) meta.date = currentMeta.date
  return meta
}
