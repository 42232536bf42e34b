// The matching shared by the slash menu and the command palette: in memory,
// over a few dozen entries, so no request is made while the author types.

/**
 * True when `query` matches `text`: case-insensitive, the query is a
 * substring, or every character of the query occurs in the text in order.
 */
export function fuzzyMatch (query, text) {
  const q = String(query ?? '').toLowerCase()
  const t = String(text ?? '').toLowerCase()
  if (!q || t.includes(q)) return true
  let at = 0
  for (const ch of q) {
    at = t.indexOf(ch, at)
    if (at === -1) return false
    at += 1
  }
  return true
}

const contains = (text, q) => String(text ?? '').toLowerCase().includes(q.toLowerCase())

/**
 * The entries ({label, words}) whose label or search words match `query`;
 * all of them for an empty query. With `rank`, entries whose label holds the
 * query come first, then those whose words hold it, then the loose matches,
 * each in list order: "/tab" then Enter should give a table, not the Text
 * action whose words happen to hold t, a and b.
 */
export function filterEntries (entries, query, { rank = false } = {}) {
  const q = String(query ?? '')
  if (!q) return [...entries]
  const matches = entries.filter(e => fuzzyMatch(q, e.label) || fuzzyMatch(q, e.words))
  if (!rank) return matches
  const score = e => (contains(e.label, q) ? 0 : contains(e.words, q) ? 1 : 2)
  return matches.map((e, i) => [score(e), i, e]).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map(x => x[2])
}

/** `index` kept inside a list of `length` (0 for an empty list). */
export function clampIndex (index, length) {
  if (length <= 0) return 0
  return Math.min(Math.max(0, Number.isInteger(index) ? index : 0), length - 1)
}

/** One step of `delta` from `index`, wrapping round a list of `length`. */
export function wrapIndex (index, delta, length) {
  if (length <= 0) return 0
  return (((index + delta) % length) + length) % length
}
