// How long ago something happened, in the words the editor shows beside a
// kept draft or a snapshot.

const MINUTE = 60
const HOUR = 3600
const DAY = 86400

/** Milliseconds since the epoch from a number or a date text; NaN when unusable. */
export function timeOf (value) {
  if (typeof value === 'number') return value
  if (value instanceof Date) return value.getTime()
  if (typeof value !== 'string' || value.trim() === '') return NaN
  return Date.parse(value)
}

/**
 * `time` (milliseconds, Date or text) relative to `now` (milliseconds):
 * "just now", "a minute ago", "<m> min ago", "<h> hour(s) ago", "<d> day(s)
 * ago", else the short local date. 0 or unparsable gives "just now";
 * `locale` picks the date's language (default: the platform's).
 */
export function relTime (time, now = Date.now(), locale = undefined) {
  const ms = timeOf(time)
  if (!Number.isFinite(ms) || ms === 0) return 'just now'
  // A clock that moved back, or a time in the future, is not "-3 min ago".
  const s = Math.max(0, (now - ms) / 1000)
  if (s < 45) return 'just now'
  if (s < 90) return 'a minute ago'
  const m = Math.round(s / MINUTE)
  if (m < 60) return `${m} min ago`
  const h = Math.round(s / HOUR)
  if (h < 24) return h === 1 ? '1 hour ago' : `${h} hours ago`
  const d = Math.round(s / DAY)
  if (d < 7) return d === 1 ? '1 day ago' : `${d} days ago`
  return new Date(ms).toLocaleDateString(locale, { month: 'short', day: 'numeric' })
}
