// When to remind the author that their drafts exist only in this browser.

export const NUDGE_AFTER_ITEMS = 3
export const REEXPORT_AFTER_DAYS = 14
export const SNOOZE_DAYS = 7
export const DAY_MS = 86400000

const QUIET = Object.freeze({ show: false, reason: null, message: '' })

// A stored time is text; an empty or unreadable one counts as none.
const timeOf = value => {
  if (typeof value !== 'string' || value === '') return null
  const t = Date.parse(value)
  return Number.isFinite(t) ? t : null
}

const nowMs = now => {
  if (now instanceof Date) return now.getTime()
  if (typeof now === 'number') return now
  if (typeof now === 'string') return Date.parse(now)
  return Date.now()
}

const items = n => `${n} item${n === 1 ? '' : 's'}`

/**
 * {show, reason ("never" | "stale" | null), message} for `itemCount` records
 * kept only here, the stored export and snooze times (ISO text) and `now`
 * (Date, milliseconds or ISO text; default the current time).
 */
export function shouldNudgeBackup ({ itemCount, lastExportAt, snoozedAt, now } = {}) {
  if (typeof itemCount !== 'number' || !Number.isFinite(itemCount) || itemCount < NUDGE_AFTER_ITEMS) return QUIET
  const at = nowMs(now)
  const exported = timeOf(lastExportAt)
  const snoozed = timeOf(snoozedAt)
  if (exported !== null && at - exported < REEXPORT_AFTER_DAYS * DAY_MS) return QUIET
  // A snooze stamped in the future (a clock set back) must not silence the reminder.
  if (snoozed !== null && snoozed <= at && at - snoozed < SNOOZE_DAYS * DAY_MS) return QUIET
  if (exported === null) {
    return {
      show: true,
      reason: 'never',
      message: `You have ${items(itemCount)} saved only in this browser. If this browser clears its storage, they are gone — export a backup from Settings.`
    }
  }
  return {
    show: true,
    reason: 'stale',
    message: `Your last backup was over ${REEXPORT_AFTER_DAYS} days ago and you have ${items(itemCount)} in this browser. Export a fresh copy from Settings.`
  }
}
