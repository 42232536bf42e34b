// The stored form of a published post: fresh image data moves out of the
// blocks into image files, and what is left is the block sidecar.
import { SAFE_IMAGE_DATA_URL } from './block-doc.js'

const omit = (obj, keys) => Object.fromEntries(Object.entries(obj).filter(([k]) => !keys.includes(k)))
const asText = value => (value == null ? '' : String(value))

/**
 * Names gallery images across one document. Names already in use (any
 * gallery, any case) are never handed out again; a fresh image gets
 * `gallery-<n>.jpg` with n starting at its position among all gallery images.
 * Returns `name(image)`, to be called once per gallery image in document order.
 */
export function makeGalleryNamer (blocks) {
  const taken = new Set()
  for (const block of blocks) {
    if (block && block.type === 'gallery' && Array.isArray(block.images)) {
      for (const img of block.images) if (img && img.file) taken.add(asText(img.file).toLowerCase())
    }
  }
  let counter = 0
  return function name (image) {
    counter++
    if (image && image.file) return asText(image.file)
    let n = counter
    while (taken.has(`gallery-${n}.jpg`)) n++
    taken.add(`gallery-${n}.jpg`)
    return `gallery-${n}.jpg`
  }
}

function storeFigureBase (block, index, slug, images) {
  const base = block.base
  if (!base || typeof base !== 'object') return block
  if (base.file) return { ...block, base: { file: base.file, alt: base.alt ?? '' } }
  const data = asText(base.base64).trim()
  if (base.base64 !== undefined && base.base64 !== null && base.base64 !== '') {
    if (!SAFE_IMAGE_DATA_URL.test(data)) return omit(block, ['base'])
    const [, type, payload] = /^data:image\/([a-z]+);base64,([\s\S]*)$/i.exec(data)
    const ext = type.toLowerCase() === 'jpeg' ? 'jpg' : type.toLowerCase()
    const name = `figure-base-${index + 1}.${ext}`
    images.push({ path: `public/images/posts/${slug}/${name}`, base64: payload })
    return { ...block, base: { file: name, alt: base.alt ?? '' } }
  }
  return { ...block, base: omit(base, ['src']) }
}

/**
 * The stored form of a document's blocks for `slug`: {blocks, images}, where
 * `images` are the image changes {path, base64} to commit beside the post.
 * Pure: the input blocks are not changed.
 */
export function storeBlocks (slug, blocks) {
  const list = Array.isArray(blocks) ? blocks : []
  const images = []
  const nameGalleryImage = makeGalleryNamer(list)
  const stored = list.map((block, index) => {
    if (!block || typeof block !== 'object') return block
    if (block.type === 'image') {
      if (block.url && !block.base64) return omit(block, ['base64', 'src', 'file'])
      if (block.base64) {
        images.push({ path: `public/images/posts/${slug}/${block.file}`, base64: block.base64 })
        return omit(block, ['base64', 'src', 'url'])
      }
      return omit(block, ['src'])
    }
    if (block.type === 'gallery' && Array.isArray(block.images)) {
      return {
        ...block,
        images: block.images.map(img => {
          const file = nameGalleryImage(img)
          if (img && img.base64) images.push({ path: `src/content/blog/_images/${slug}/${file}`, base64: img.base64 })
          return { file, alt: (img && img.alt) ?? '' }
        })
      }
    }
    if (block.type === 'figure' && block.base) return storeFigureBase(block, index, slug, images)
    return block
  })
  return { blocks: stored, images }
}

/** The block sidecar text: {version: 1, blocks} as two-space JSON, no trailing line feed. */
export function sidecarText (storedBlocks) {
  return JSON.stringify({ version: 1, blocks: Array.isArray(storedBlocks) ? storedBlocks : [] }, null, 2)
}
