// The open post in page memory: its block document, metadata, slug and the
// selected block, plus the block-level undo history. Every structural change
// passes through pushHistory first and every content change ends in
// markDirty, so undo, the save state and autosave never have to guess what
// happened. Other page modules import `editor` and read and write its fields.
import { emptyDoc, defaultMeta } from './block-defaults.js'
import { makeIdMinter } from './block-ids.js'
import { makeUndoHistory } from './undo-history.js'
import { call } from '../page-registry.js'

/**
 * The page state: `doc` {version: 1, blocks}, `meta` (the editor meta
 * record), `currentSlug` (null for a new post) and `selectedId` (null when
 * nothing is selected). The edits are counted by the editor session.
 */
export const editor = {
  doc: emptyDoc(),
  meta: defaultMeta(),
  currentSlug: null,
  selectedId: null
}

const history = makeUndoHistory()

/** A new block id, never one the open document carries. */
export const mkId = makeIdMinter(() => editor.doc?.blocks)

export const blocks = () => (Array.isArray(editor.doc?.blocks) ? editor.doc.blocks : [])
export const findBlock = id => blocks().find(b => b.id === id) || null
export const indexOfBlock = id => blocks().findIndex(b => b.id === id)

/** Called after every change of the open post's content. */
export function markDirty () {
  call('sessionDirty')
}

/** Take an undo step: a deep copy of the block list as it is now. */
export function pushHistory () {
  if (!Array.isArray(editor.doc?.blocks)) return
  history.push(editor.doc.blocks)
}

/** Both stacks belong to the open post: empty them when another post opens or starts. */
export const clearHistory = () => history.clear()
export const historyDepth = () => history.depth()

/** The list to apply for one undo (or redo) step, or null when there is none. */
export const takeUndo = () => (Array.isArray(editor.doc?.blocks) ? history.undo(editor.doc.blocks) : null)
export const takeRedo = () => (Array.isArray(editor.doc?.blocks) ? history.redo(editor.doc.blocks) : null)
