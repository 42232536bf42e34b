// Wires the block editor into the page once its markup exists, and fills the
// page registry with the editor functions markup handlers and other modules call.
import { addBlock, moveBlock, deleteBlock, installUndoKeys } from './block-list.js'
import { canvasEl, renderBlocks, rerenderBlock, selectBlock, installCanvasClicks } from './canvas.js'
import { installDragReorder } from './drag-reorder.js'
import { importMarkdownText } from './markdown-editing.js'
import { bulkAddImageBlocks } from './bulk-images.js'
import { installFormatBar } from './format-bar.js'
import { installPreviewSheet, doPreview, closePreviewSheet } from './live-preview.js'
import { call, provideAll } from '../page-registry.js'
import { installTextEditors } from './text/install-text-editors.js'
import { installPicker } from './picker/install-picker.js'
import { installFocus } from './focus/install-focus.js'
import { installPalette } from './palette/install-palette.js'

// An insertion divider opens the block picker for its place.
const insertAt = index => call('openPicker', [index])

/** Install the editor over `win` (call once, after the page markup exists). */
export function installEditor (win = window) {
  const doc = win.document
  const list = canvasEl()
  if (list) {
    installCanvasClicks(list, insertAt)
    installDragReorder(list, win)
  }
  installUndoKeys(doc)
  installFormatBar(doc)
  installPreviewSheet(doc)
  // Before the first repaint, so prose cards never show read-only.
  installTextEditors(win)
  const inserts = installPicker(win)
  const { focus } = installFocus(win)
  installPalette(win, { ...inserts, focus })

  // bulkAddImageBlocks reads as absent until the image resizer is there, so callers can tell.
  provideAll({ addBlock, moveBlock, deleteBlock, selectBlock, rerenderBlock, importMarkdownText, doPreview, closePreviewSheet, bulkAddImageBlocks })
  renderBlocks()
}
