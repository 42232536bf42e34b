// The schedule panel's time field: its default, its local "YYYY-MM-DDTHH:mm"
// form and the checks a chosen time must pass. Pure: node tests import it.

export const SCHEDULE_HINTS = Object.freeze({
  empty: 'Pick a date and time.',
  unparsed: 'That date didn’t parse.',
  past: 'Pick a time in the future (a past time would publish on the next Action run).'
})

const pad = n => String(n).padStart(2, '0')

/** `date` as a local date-and-time input value, "YYYY-MM-DDTHH:mm". */
export function toLocalInput (date) {
  const d = new Date(date)
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`
}

/** The time the panel opens with: the post's go-live time when it parses, else the next whole hour from `now`. */
export function initialScheduleValue (publishAt, now) {
  const at = Date.parse(String(publishAt ?? '').trim())
  if (String(publishAt ?? '').trim() && Number.isFinite(at)) return toLocalInput(at)
  const d = new Date(now + 60 * 60 * 1000)
  d.setMinutes(0, 0, 0)
  return toLocalInput(d)
}

const LOCAL_INPUT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/

// The input is local time. Date.parse would read the same text as local too,
// but only by an engine convention; build the date from its parts instead,
// and refuse a day the calendar does not have (31 February rolls over).
function parseLocal (value) {
  const m = LOCAL_INPUT.exec(value)
  if (!m) return NaN
  const [y, mo, d, h, mi, s] = m.slice(1).map(x => (x === undefined ? 0 : Number(x)))
  if (h > 23 || mi > 59 || s > 59) return NaN
  const date = new Date(y, mo - 1, d, h, mi, s, 0)
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return NaN
  return date.getTime()
}

/**
 * Read the panel's value at `now` (milliseconds): {moment} (milliseconds)
 * when it can be scheduled, else {hint} with the text the panel shows.
 */
export function readScheduleInput (value, now) {
  const text = String(value ?? '').trim()
  if (!text) return { hint: SCHEDULE_HINTS.empty }
  const moment = parseLocal(text)
  if (!Number.isFinite(moment)) return { hint: SCHEDULE_HINTS.unparsed }
  if (moment <= now) return { hint: SCHEDULE_HINTS.past }
  return { moment }
}
