// Structural changes of the block list: add, move, delete, undo and redo.
// Each takes an undo step first, repaints once and marks the post dirty.
import { KNOWN } from '../../src/shared/block-types.js'
import { editor, blocks, mkId, markDirty, pushHistory, indexOfBlock, takeUndo, takeRedo } from './editor-state.js'
import { newBlock } from './block-defaults.js'
import { repaintChanged, selectBlock, cardOf } from './canvas.js'
import { call } from '../page-registry.js'

/** The document's block list, made when a document arrived without one. */
export function ensureBlocks () {
  if (!editor.doc || typeof editor.doc !== 'object') editor.doc = { version: 1, blocks: [] }
  if (!Array.isArray(editor.doc.blocks)) editor.doc.blocks = []
  return editor.doc.blocks
}

// Blocks whose editor has a first control that should act at once.
function actOnNewCard (block) {
  const card = cardOf(block.id)
  if (!card) return
  if (block.type === 'image') card.querySelector('.be-img-drop')?.click()
  else if (block.type === 'table') card.querySelector('.be-tbl-in')?.focus()
}

/** Insert a new block of `type` at `index` (null or out of range: the end); returns it. */
export function addBlock (type, index = null) {
  if (!KNOWN.has(type)) throw new RangeError(`Unknown block type: ${type}`)
  const list = ensureBlocks()
  pushHistory()
  const block = newBlock(type, mkId())
  const at = Number.isInteger(index) && index >= 0 && index <= list.length ? index : list.length
  list.splice(at, 0, block)
  selectBlock(block.id)
  markDirty()
  requestAnimationFrame(() => actOnNewCard(block))
  return block
}

/** Swap block `id` with its neighbour (`direction` −1 up, +1 down); no step when it cannot move. */
export function moveBlock (id, direction) {
  const list = blocks()
  const from = indexOfBlock(id)
  const to = from + Math.sign(Number(direction) || 0)
  if (from === -1 || to === from || to < 0 || to >= list.length) return
  pushHistory()
  ;[list[from], list[to]] = [list[to], list[from]]
  repaintChanged()
  markDirty()
}

/** Remove block `id`; an unknown id changes nothing. */
export function deleteBlock (id) {
  const at = indexOfBlock(id)
  if (at === -1) return
  pushHistory()
  blocks().splice(at, 1)
  if (editor.selectedId === id) editor.selectedId = null
  repaintChanged()
  markDirty()
}

/** Move block `id` in front of block `beforeId` (null: to the end), after an undo step. */
export function moveBlockBefore (id, beforeId) {
  const list = blocks()
  const from = indexOfBlock(id)
  if (from === -1) return
  pushHistory()
  const [block] = list.splice(from, 1)
  const to = beforeId == null ? -1 : list.findIndex(b => b.id === beforeId)
  list.splice(to === -1 ? list.length : to, 0, block)
  repaintChanged()
  markDirty()
}

// A snapshot is a deep copy; a block in it that equals the one on the canvas
// is replaced by that live block, so its card (and the caret in it) stays.
function keepLiveBlocks (list) {
  const live = new Map(blocks().map(b => [b.id, b]))
  return list.map(b => {
    const current = b && live.get(b.id)
    return current && JSON.stringify(current) === JSON.stringify(b) ? current : b
  })
}

function applySnapshot (list) {
  editor.doc.blocks = keepLiveBlocks(list)
  list = editor.doc.blocks
  if (editor.selectedId !== null && !list.some(b => b.id === editor.selectedId)) editor.selectedId = null
  // The block bound to the compose bar may be gone.
  call('chatRelease', [{ silent: true }])
  repaintChanged()
  markDirty()
}

/** One step back; false when there is none. */
export function undoBlocks () {
  const list = takeUndo()
  if (!list) return false
  applySnapshot(list)
  return true
}

/** One step forward again; false when there is none. */
export function redoBlocks () {
  const list = takeRedo()
  if (!list) return false
  applySnapshot(list)
  return true
}

const isEditable = el => !!el && (el.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName))

/**
 * Ctrl or Cmd + Z undoes, with Shift redoes, while the editor view shows and
 * no field has the focus (there the field's own text undo wins).
 */
export function installUndoKeys (doc) {
  doc.addEventListener('keydown', e => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.key.toLowerCase() !== 'z') return
    if (!doc.getElementById('v-editor')?.classList.contains('on')) return
    if (isEditable(doc.activeElement)) return
    e.preventDefault()
    if (e.shiftKey) redoBlocks()
    else undoBlocks()
  })
}
