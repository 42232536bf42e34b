// The edit counter rule: a save remembers the counter when its payload is
// taken, and the post counts as saved only when no edit came in while the
// write was in flight. The counter is never reset, so a stamp from one post
// can never match after edits to another.

/** Returns {bump() → new value, stamp() → current value, unchanged(stamp) → boolean}. */
export function makeEditCounter () {
  let count = 0
  return {
    bump: () => ++count,
    stamp: () => count,
    unchanged: stamp => stamp === count
  }
}
