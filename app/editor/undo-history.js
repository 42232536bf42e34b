// Block-level undo and redo. Every entry is a deep copy in both directions,
// so a restored list can never be changed behind the stack's back, and the
// stacks hold plain data that can be compared and serialised.

export const UNDO_LIMIT = 50

/**
 * A pair of stacks of block lists. `limit` caps the undo stack (the oldest
 * entry goes first); `clone` makes the deep copies.
 * Returns {push(blocks), undo(current), redo(current), clear(), depth()}:
 * `undo` and `redo` take the current list and give the list to apply, or null
 * when there is nothing to move to.
 */
export function makeUndoHistory ({ limit = UNDO_LIMIT, clone = structuredClone } = {}) {
  let undoStack = []
  let redoStack = []

  return {
    push (blocks) {
      if (!Array.isArray(blocks)) return
      undoStack.push(clone(blocks))
      if (undoStack.length > limit) undoStack.shift()
      // A new change starts a new branch: what was undone cannot come back.
      redoStack = []
    },
    undo (current) {
      if (!undoStack.length) return null
      redoStack.push(clone(current))
      return clone(undoStack.pop())
    },
    redo (current) {
      if (!redoStack.length) return null
      undoStack.push(clone(current))
      if (undoStack.length > limit) undoStack.shift()
      return clone(redoStack.pop())
    },
    clear () {
      undoStack = []
      redoStack = []
    },
    depth: () => ({ undo: undoStack.length, redo: redoStack.length })
  }
}
