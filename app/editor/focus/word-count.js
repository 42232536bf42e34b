// The editor's word figures: the count behind the editor bar's chip and the
// texts of the chip and of the focus-mode meter.

const stripTags = html => String(html ?? '').replace(/<[^>]*>/g, ' ')

/** Words in `doc`: headings' text, text and quote html without tags, any other block's caption. */
export function docWordCount (doc) {
  const parts = []
  for (const b of Array.isArray(doc?.blocks) ? doc.blocks : []) {
    if (!b || typeof b !== 'object') continue
    if (b.type === 'heading') parts.push(String(b.text ?? ''))
    else if (b.type === 'text' || b.type === 'quote') parts.push(stripTags(b.html))
    else if (typeof b.caption === 'string') parts.push(b.caption)
  }
  return parts.join(' ').split(/\s+/).filter(Boolean).length
}

export const CHIP_WPM = 230
export const METER_WPM = 200

/** The meter's figures counted from `doc`: {wordCount, readMins} at 200 words a minute, at least 1. */
export function docReadingFigures (doc) {
  const wordCount = docWordCount(doc)
  return { wordCount, readMins: Math.max(1, Math.round(wordCount / METER_WPM)) }
}
const chipNumber = new Intl.NumberFormat('en-GB')

/** The chip's text for `n` words, or "" when it hides (no words). */
export function wordChipText (n) {
  if (!(n > 0)) return ''
  return `${chipNumber.format(n)} words · ${Math.max(1, Math.round(n / CHIP_WPM))} min`
}

/**
 * The meter's two texts from readability figures {wordCount, readMins}
 * (null when they could not be computed: 0 words and 1 min). `locale`
 * is the browser's.
 */
export function meterTexts (figures, locale) {
  const ok = figures && Number.isFinite(figures.wordCount) && figures.wordCount >= 0
  const n = ok ? figures.wordCount : 0
  const m = ok && Number.isFinite(figures.readMins) ? Math.max(1, figures.readMins) : 1
  let grouped
  try { grouped = new Intl.NumberFormat(locale).format(n) } catch { grouped = String(n) }
  return { words: `${grouped} ${n === 1 ? 'word' : 'words'}`, read: `${m} min read` }
}
