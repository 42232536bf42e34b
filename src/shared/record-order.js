// Orderings of local records. Each is a text comparison, as the interface
// sorts too, so a list never reorders on its way from the router to the screen.

/** A comparator putting the larger text first; text comparison, not locale order. */
export const byTextDescending = key => (a, b) => {
  const x = String(key(a) ?? '')
  const y = String(key(b) ?? '')
  return x < y ? 1 : x > y ? -1 : 0
}

/** A snapshot's sequence number; a missing or unreadable one counts as 0. */
export const snapshotSeq = snap => {
  const n = Number(snap?.seq)
  return Number.isFinite(n) ? n : 0
}

/** Newest first: `seq` descending (missing counts as 0), then `ts` descending. */
export function compareSnapshots (a, b) {
  return snapshotSeq(b) - snapshotSeq(a) || byTextDescending(s => s.ts)(a, b)
}
