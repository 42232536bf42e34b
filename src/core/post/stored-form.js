// The stored form of a published post: fresh image data moves out of the
// blocks into image files, and what is left is the block sidecar.
import { SAFE_IMAGE_DATA_URL } from './block-doc.js'

const omit = (obj, keys) => Object.fromEntries(Object.entries(obj).filter(([k]) => !keys.includes(k)))
const asText = value => (value == null ? '' : String(value))

const lower = name => asText(name).toLowerCase()

/**
 * The names in use in one image folder: files already there ({name, sha})
 * and names claimed while one document is stored. `claim(name, base64)`
 * answers 'write' (a free name, now claimed), 'same' (the folder holds this
 * very data under the name: nothing to write) or 'taken'.
 */
function makeFolder (files = [], shaOf = new Map()) {
  const inFolder = new Map(files.filter(f => f && f.name).map(f => [lower(f.name), f.sha ?? null]))
  const claimed = new Set()
  return {
    has: name => inFolder.has(lower(name)) || claimed.has(lower(name)),
    keep: name => { if (name) claimed.add(lower(name)) },
    claim (name, base64) {
      const key = lower(name)
      if (claimed.has(key)) return 'taken'
      if (inFolder.has(key)) {
        const sha = shaOf.get(base64)
        if (!sha || sha !== inFolder.get(key)) return 'taken'
        claimed.add(key)
        return 'same'
      }
      claimed.add(key)
      return 'write'
    }
  }
}

// The first name of `candidates` the folder lets this data have.
function pickName (folder, base64, candidates) {
  for (const name of candidates) {
    const answer = folder.claim(name, base64)
    if (answer !== 'taken') return { name, write: answer === 'write' }
  }
}

function * numbered (stem, ext, from) {
  for (let n = from; ; n++) yield `${stem}${n}${ext}`
}

// The file's own name, then name-2, name-3, ...: a block id used again after
// a delete must not overwrite the image another post still shows.
function * ownName (file) {
  yield file
  const dot = file.lastIndexOf('.')
  const [stem, ext] = dot > 0 ? [file.slice(0, dot), file.slice(dot)] : [file, '']
  yield * numbered(`${stem}-`, ext, 2)
}

/**
 * Names gallery images across one document. Names already in use (any
 * gallery, any case, and every file of the post's gallery folder) are never
 * handed out again; a fresh image gets `gallery-<n>.jpg` with n starting at
 * its position among all gallery images. Returns `name(image)`, to be called
 * once per gallery image in document order; `files` and `shaOf` as for
 * storeBlocks.
 */
export function makeGalleryNamer (blocks, { files = [], shaOf } = {}) {
  const folder = makeFolder(files, shaOf)
  for (const block of blocks) {
    if (block && block.type === 'gallery' && Array.isArray(block.images)) {
      for (const img of block.images) if (img && img.file) folder.keep(img.file)
    }
  }
  let counter = 0
  const name = function (image) {
    counter++
    if (image && image.file) return asText(image.file)
    return pickName(folder, image && image.base64, numbered('gallery-', '.jpg', counter)).name
  }
  // The same, telling whether the folder already holds this very data.
  name.pick = function (image) {
    counter++
    if (image && image.file) return { name: asText(image.file), write: Boolean(image.base64) }
    return pickName(folder, image && image.base64, numbered('gallery-', '.jpg', counter))
  }
  return name
}

function storeFigureBase (block, index, slug, images, folder) {
  const base = block.base
  if (!base || typeof base !== 'object') return block
  if (base.file) return { ...block, base: { file: base.file, alt: base.alt ?? '' } }
  const data = asText(base.base64).trim()
  if (base.base64 !== undefined && base.base64 !== null && base.base64 !== '') {
    if (!SAFE_IMAGE_DATA_URL.test(data)) return omit(block, ['base'])
    const [, type, payload] = /^data:image\/([a-z]+);base64,([\s\S]*)$/i.exec(data)
    const ext = type.toLowerCase() === 'jpeg' ? 'jpg' : type.toLowerCase()
    // Named by position, but never over a file already in the folder: a
    // figure inserted above another would otherwise take its backdrop.
    const { name, write } = pickName(folder, payload, numbered('figure-base-', `.${ext}`, index + 1))
    if (write) images.push({ path: `public/images/posts/${slug}/${name}`, base64: payload })
    return { ...block, base: { file: name, alt: base.alt ?? '' } }
  }
  return { ...block, base: omit(base, ['src']) }
}

/**
 * The stored form of a document's blocks for `slug`: {blocks, images}, where
 * `images` are the image changes {path, base64} to commit beside the post.
 * `existing` describes the post's folders on the branch: `images` and
 * `photos`, the files ({name, sha}) of its public image folder and its
 * gallery folder, and `shaOf`, a Map from fresh base64 data to its git blob
 * sha. A fresh image never takes the name of a file already there (unless
 * that file holds the same data, which is then not written again).
 * Pure: the input blocks are not changed.
 */
export function storeBlocks (slug, blocks, existing = {}) {
  const list = Array.isArray(blocks) ? blocks : []
  const images = []
  const shaOf = existing.shaOf instanceof Map ? existing.shaOf : new Map()
  const nameGalleryImage = makeGalleryNamer(list, { files: existing.photos, shaOf })
  const folder = makeFolder(existing.images, shaOf)
  // Files the document keeps pointing at are not free for fresh data.
  for (const block of list) {
    if (!block || typeof block !== 'object') continue
    if (block.type === 'image' && block.file && !block.base64 && !block.url) folder.keep(block.file)
    if (block.type === 'figure' && block.base && block.base.file) folder.keep(block.base.file)
  }
  const stored = list.map((block, index) => {
    if (!block || typeof block !== 'object') return block
    if (block.type === 'image') {
      if (block.url && !block.base64) return omit(block, ['base64', 'src', 'file'])
      if (block.base64) {
        const { name, write } = pickName(folder, block.base64, ownName(asText(block.file)))
        if (write) images.push({ path: `public/images/posts/${slug}/${name}`, base64: block.base64 })
        return { ...omit(block, ['base64', 'src', 'url']), file: name }
      }
      return omit(block, ['src'])
    }
    if (block.type === 'gallery' && Array.isArray(block.images)) {
      return {
        ...block,
        images: block.images.map(img => {
          const { name, write } = nameGalleryImage.pick(img)
          if (img && img.base64 && write) images.push({ path: `src/content/blog/_images/${slug}/${name}`, base64: img.base64 })
          return { file: name, alt: (img && img.alt) ?? '' }
        })
      }
    }
    if (block.type === 'figure' && block.base) return storeFigureBase(block, index, slug, images, folder)
    return block
  })
  return { blocks: stored, images }
}

/** The block sidecar text: {version: 1, blocks} as two-space JSON, no trailing line feed. */
export function sidecarText (storedBlocks) {
  return JSON.stringify({ version: 1, blocks: Array.isArray(storedBlocks) ? storedBlocks : [] }, null, 2)
}
