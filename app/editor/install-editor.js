// Wires the block editor into the page once its markup exists, and publishes
// the editor functions that markup handlers and other modules reach on window.
import { addBlock, moveBlock, deleteBlock, installUndoKeys } from './block-list.js'
import { canvasEl, renderBlocks, currentRenderBlocks, bindRenderBlocks, rerenderBlock, selectBlock, installCanvasClicks } from './canvas.js'
import { installDragReorder } from './drag-reorder.js'
import { importMarkdownText } from './markdown-editing.js'
import { bulkAddImageBlocks } from './bulk-images.js'
import { installFormatBar } from './format-bar.js'
import { installPreviewSheet, doPreview, closePreviewSheet } from './live-preview.js'
import { editorHookOf } from './editor-hooks.js'
import { installTextEditors } from './text/install-text-editors.js'
import { installPicker } from './picker/install-picker.js'
import { installFocus } from './focus/install-focus.js'
import { installPalette } from './palette/install-palette.js'

// Until the block picker lands, an insertion divider adds a paragraph there.
function insertAt (index) {
  const open = editorHookOf('openPicker')
  if (open) open(index)
  else addBlock('text', index)
}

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

  Object.assign(win, { addBlock, moveBlock, deleteBlock, selectBlock, rerenderBlock, importMarkdownText, doPreview, closePreviewSheet })
  // A replaceable hook: assigning window.renderBlocks rebinds what every caller runs.
  Object.defineProperty(win, 'renderBlocks', {
    configurable: true,
    enumerable: true,
    get: currentRenderBlocks,
    set: bindRenderBlocks
  })
  // Absent until the image resizer fills its slot, so callers can tell.
  Object.defineProperty(win, 'bulkAddImageBlocks', {
    configurable: true,
    enumerable: true,
    get: () => (editorHookOf('resizeImage') ? bulkAddImageBlocks : undefined)
  })
  renderBlocks()
}
