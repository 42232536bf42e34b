// Block ids: "b" and a per-page counter that starts at 1. A reopened post can
// already carry "b1", "b2", ... from an earlier page, so the counter skips
// every id the open document holds instead of trusting itself.

/**
 * An id minter over `blocksInUse()` (the open document's block list).
 * Returns mkId() → a new id, never one the document carries, never one
 * minted before in this page.
 */
export function makeIdMinter (blocksInUse) {
  let counter = 0
  return function mkId () {
    const taken = new Set()
    for (const b of blocksInUse() || []) if (b && b.id != null) taken.add(String(b.id))
    let id
    do {
      counter += 1
      id = `b${counter}`
    } while (taken.has(id))
    return id
  }
}
