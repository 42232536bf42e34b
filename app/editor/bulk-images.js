// Several picked image files become image blocks, one after another, each
// downscaled by the image resizer. No undo step: it only adds.
import { toast } from '../page-functions.js'
import { blocks, mkId, markDirty, indexOfBlock } from './editor-state.js'
import { ensureBlocks } from './block-list.js'
import { renderBlocks } from './canvas.js'
import { fnOf } from '../page-registry.js'
import { countText } from './markdown-editing-logic.js'

export const NO_RESIZER = 'Images can’t be added yet — the image resizer isn’t available.'

/**
 * Adds image blocks for `files` after block `after` (a block or its id; none:
 * at the end). Resolves to the number added; a file that fails is skipped
 * with a notice.
 */
export async function bulkAddImageBlocks (files, after = null) {
  const list = [...(files || [])]
  if (!list.length) return 0
  const resize = fnOf('resizeImage')
  if (!resize) {
    toast(NO_RESIZER)
    return 0
  }
  toast(`Adding ${list.length} image${list.length === 1 ? '' : 's'}…`)
  const afterId = after && typeof after === 'object' ? after.id : after
  const found = afterId == null ? -1 : indexOfBlock(afterId)
  let at = found === -1 ? blocks().length : found + 1
  let added = 0
  for (const file of list) {
    try {
      const { base64 } = await resize(file)
      const id = mkId()
      ensureBlocks().splice(at, 0, { id, type: 'image', placement: 'standard', alt: '', caption: '', base64, file: `${id}.jpg` })
      at += 1
      added += 1
    } catch (err) {
      toast(`Skipped ${file?.name || 'image'}: ${err?.message || 'it could not be read'}`)
    }
  }
  if (added) {
    markDirty()
    renderBlocks()
    toast(countText('Added', added, 'image'))
  }
  return added
}
