// The editor state as the editor session sees it: read the open post, set
// its slug, replace it with another (selection and both undo stacks go, so an
// undo never brings another post's blocks in) and repaint.
import { editor, mkId, clearHistory } from './editor-state.js'
import { defaultMeta } from './block-defaults.js'
import { renderBlocks } from './canvas.js'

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
  mkId,
  defaultMeta
})
