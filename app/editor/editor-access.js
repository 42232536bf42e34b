// The editor state as the editor session and the publish flow see it: read
// the open post, set its slug, replace it with another (selection and both
// undo stacks go, so an undo never brings another post's blocks in), repaint,
// and the count of edits.
import { editor, mkId, clearHistory } from './editor-state.js'
import { defaultMeta } from './block-defaults.js'
import { renderBlocks } from './canvas.js'

// The session keeps the post's one edit counter; until it is installed nothing counts.
let editCount = () => 0

/** Hand the installed session's counter to the adapter (once, at page start). */
export function bindEditCount (count) {
  if (typeof count !== 'function') throw new TypeError('The edit count must be a function')
  editCount = count
}

export const sessionEditor = Object.freeze({
  doc: () => editor.doc,
  meta: () => editor.meta,
  slug: () => editor.currentSlug,
  setSlug (slug) { editor.currentSlug = slug },
  load ({ doc, meta, slug }) {
    editor.doc = doc
    editor.meta = meta
    editor.currentSlug = slug ?? null
    editor.selectedId = null
    clearHistory()
  },
  render: () => renderBlocks(),
  edits: () => editCount(),
  mkId,
  defaultMeta
})
