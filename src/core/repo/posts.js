// The studio's post operations over one GitHub client: list, read, publish,
// schedule, take down, republish, edit, duplicate and delete posts, and the
// media library's listing. The repository layout is in repo-paths.js.
import { makeError } from '../../shared/errors.js'
import { validateDoc } from '../post/block-doc.js'
import { parse, serialise, readGallery, publishMetadata, cleanCitations, withSource } from '../post/front-matter.js'
import { serialiseBlocks } from '../post/body.js'
import { storeBlocks, sidecarText } from '../post/stored-form.js'
import { gitBlobSha } from './git-blob.js'
import { rawDocFromMarkdown } from '../post/markdown-import.js'
import { getTopicsConfig } from './site-config.js'
import { checkSlug, slugify, withSuffix } from '../post/slug.js'
import {
  BLOG_DIR, BLOCKS_DIR, PHOTOS_ROOT, IMAGES_ROOT, postPath, sidecarPath, photosDir, imagesDir, postUrl, imageUrl
} from './repo-paths.js'

/** The fixed commit messages. */
export const COMMIT_MESSAGES = Object.freeze({
  publish: slug => `studio: publish ${slug}`,
  schedule: (slug, publishAt) => `studio: schedule ${slug} for ${publishAt}`,
  takedown: slug => `studio: take down ${slug}`,
  republish: slug => `studio: republish ${slug}`,
  edit: slug => `studio: edit ${slug}`,
  delete: slug => `studio: delete ${slug}`,
  duplicate: (slug, newSlug) => `studio: duplicate ${slug} \u2192 ${newSlug}`
})

const READERS = 8
const MEDIA_EXTENSION = /\.(?:png|jpe?g|webp|gif|avif|svg)$/i
// A reference ends where a file name would: "b1.jpg" is not "b1.jpg.bak".
const NAME_CHAR = '[A-Za-z0-9._-]'

const notFound = () => makeError({ status: 404, code: 'NOT_FOUND', message: 'not found' })
const isObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)
const text = v => (v === undefined || v === null ? '' : String(v))
const escapeRegExp = s => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

// A file saved with Windows line ends (or a byte-order mark) still has front
// matter; read as all body, the next write would push it into the body.
const normaliseLineEnds = content => text(content).replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n')

/** Runs `task(item, index)` for every item with at most `limit` in flight; results keep the items' order. */
async function mapLimit (items, limit, task) {
  const results = new Array(items.length)
  let next = 0
  const worker = async () => {
    while (next < items.length) {
      const i = next++
      results[i] = await task(items[i], i)
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker))
  return results
}

const isPostEntry = e => e && e.type === 'file' && typeof e.name === 'string' && e.name.endsWith('.md')

function listRow (name, { data, body }) {
  const slug = name.slice(0, -'.md'.length)
  return {
    slug,
    title: data.title ? String(data.title) : name,
    date: text(data.date),
    draft: data.draft === true,
    publishAt: text(data.publishAt),
    tags: Array.isArray(data.tags) ? data.tags : [],
    series: text(data.series),
    seriesPart: Number.isFinite(data.seriesPart) ? data.seriesPart : null,
    photoCount: readGallery(body).length
  }
}

// Newest first by date text; an empty date sorts last; ties keep listing order.
const byDateDescending = (a, b) => {
  if (a.date === b.date) return 0
  if (!a.date) return 1
  if (!b.date) return -1
  return a.date < b.date ? 1 : -1
}

function parseSidecar (content, slug) {
  let doc
  try {
    doc = JSON.parse(text(content).replace(/^\uFEFF/, ''))
  } catch (err) {
    throw makeError({
      status: 422,
      code: 'BAD_SIDECAR',
      message: `The block file of “${slug}” is not valid JSON (${err.message}). Fix ${sidecarPath(slug)} on GitHub, then open the post again.`
    })
  }
  if (!isObject(doc) || !Array.isArray(doc.blocks)) {
    throw makeError({
      status: 422,
      code: 'BAD_SIDECAR',
      message: `The block file of “${slug}” holds no block list. Fix ${sidecarPath(slug)} on GitHub, then open the post again.`
    })
  }
  return doc
}

// The editor shows committed images from their blog address; publishing
// removes `src` again, so the sidecar never stores it.
function withReadBackSources (doc, slug) {
  const blocks = doc.blocks.map(block => {
    if (!isObject(block)) return block
    if (block.type === 'image' && block.file) return { ...block, src: imageUrl(slug, block.file) }
    if (block.type === 'figure' && isObject(block.base) && block.base.file && !block.base.base64) {
      return { ...block, base: { ...block.base, src: imageUrl(slug, block.base.file) } }
    }
    return block
  })
  return { ...doc, blocks }
}

const rewriteImagePaths = (content, from, to) => text(content)
  .replaceAll(`_images/${from}/`, `_images/${to}/`)
  .replaceAll(`images/posts/${from}/`, `images/posts/${to}/`)

// How other posts point at a file: image blocks and bodies use the blog
// address (/images/posts/<slug>/<file>), galleries the relative _images path.
const referenceNeedle = path => path.startsWith(`${IMAGES_ROOT}/`)
  ? path.slice('public/'.length)
  : path.slice(`${BLOG_DIR}/`.length)

/**
 * The post operations over GitHub client `gh` (makeGithub). `now` gives the
 * clock (dates of duplicates and publishes, and whether a go-live time has
 * passed); `localSlugs()` the slugs that hold work kept on this device,
 * which a free slug must avoid as it avoids the repository's. Every
 * operation is async and returns plain data; errors carry `status` (400 bad
 * slug or document, 404 absent post, or GitHub's own).
 */
export function makePosts (gh, { now = () => new Date(), localSlugs = async () => [] } = {}) {
  const today = () => now().toISOString().slice(0, 10)

  /** {sha, data, body} of a post file, or null when it does not exist. */
  async function readPostFile (slug) {
    const file = await gh.getFile(postPath(slug))
    if (!file) return null
    return { sha: file.sha, ...parse(normaliseLineEnds(file.content)) }
  }

  async function requirePost (slug) {
    const post = await readPostFile(slug)
    if (!post) throw notFound()
    return post
  }

  /** Every file under a folder, sub-folders included, one listing after the other. */
  async function filesUnder (dir) {
    const files = []
    for (const entry of await gh.listDir(dir)) {
      if (entry.type === 'file') files.push(entry.path)
      else if (entry.type === 'dir') files.push(...await filesUnder(entry.path))
    }
    return files
  }

  // A slug is taken by a post file, by what a deleted post left behind
  // (images other posts still show: a new post of that name would overwrite
  // them when it reuses a file name), and by work kept only on this device.
  // The four folders are listed, not the whole tree: this runs on every
  // pause in a new post's title.
  async function takenSlugs () {
    const taken = new Set(await localSlugs())
    const names = async (dir, type, suffix = '') => {
      for (const entry of await gh.listDir(dir)) {
        if (entry && entry.type === type && typeof entry.name === 'string' && entry.name.endsWith(suffix)) {
          taken.add(entry.name.slice(0, entry.name.length - suffix.length))
        }
      }
    }
    await names(BLOG_DIR, 'file', '.md')
    await names(BLOCKS_DIR, 'file', '.json')
    await names(PHOTOS_ROOT, 'dir')
    await names(IMAGES_ROOT, 'dir')
    return taken
  }

  /** `slug` when nothing uses it, else the first free of slug-2, slug-3, ... */
  async function uniqueSlug (slug) {
    checkSlug(slug)
    const taken = await takenSlugs()
    if (!taken.has(slug)) return slug
    for (let n = 2; ; n++) {
      const candidate = withSuffix(slug, `-${n}`)
      if (!taken.has(candidate)) return candidate
    }
  }

  /** A free slug for a title; `untitled` when the title is empty. */
  const suggestSlug = title => uniqueSlug(text(title).trim() ? slugify(title) : 'untitled')

  // List rows by post file, kept with the file's sha: a file whose sha is
  // unchanged is not read again, so a list costs one folder read when no post
  // changed (and that read is a free 304).
  const rowCache = new Map()

  /** The post list rows, newest date first. */
  async function listPosts () {
    const entries = (await gh.listDir(BLOG_DIR)).filter(isPostEntry)
    const rows = await mapLimit(entries, READERS, async entry => {
      const known = rowCache.get(entry.path)
      if (known && entry.sha && known.sha === entry.sha) return structuredClone(known.row)
      const file = await gh.getFile(entry.path)
      if (!file) return null
      const row = listRow(entry.name, parse(normaliseLineEnds(file.content)))
      rowCache.set(entry.path, { sha: file.sha, row: structuredClone(row) })
      return row
    })
    const listed = new Set(entries.map(e => e.path))
    for (const path of rowCache.keys()) if (!listed.has(path)) rowCache.delete(path)
    return rows.filter(Boolean).sort(byDateDescending)
  }

  /** {slug, data, body, sha, photos}, or null when the post does not exist. */
  async function getPost (slug) {
    const post = await readPostFile(slug)
    if (!post) return null
    const photos = await gh.listDir(photosDir(slug))
    return { slug, data: post.data, body: post.body, sha: post.sha, photos }
  }

  /** {source: 'sidecar' | 'legacy', doc, data}, or null when the post does not exist. */
  async function getPostBlocks (slug) {
    const post = await getPost(slug)
    if (!post) return null
    const sidecar = await gh.getFile(sidecarPath(slug))
    if (sidecar) return { source: 'sidecar', doc: withReadBackSources(parseSidecar(sidecar.content, slug), slug), data: post.data }
    return { source: 'legacy', doc: rawDocFromMarkdown(post.body), data: post.data }
  }

  // What the post's two image folders already hold, and the blob sha of each
  // fresh image: publishing never writes over a file another version or
  // another post may still show.
  async function existingImages (slug, blocks) {
    const fresh = []
    for (const block of blocks) {
      if (!isObject(block)) continue
      if (block.type === 'image' && block.base64) fresh.push(block.base64)
      if (block.type === 'gallery' && Array.isArray(block.images)) {
        for (const img of block.images) if (img && img.base64 && !img.file) fresh.push(img.base64)
      }
      if (block.type === 'figure' && isObject(block.base) && !block.base.file && block.base.base64) {
        const data = /^data:image\/[a-z]+;base64,([\s\S]*)$/i.exec(text(block.base.base64).trim())
        if (data) fresh.push(data[1])
      }
    }
    if (!fresh.length) return {}
    const files = entries => entries.filter(e => e.type === 'file').map(({ name, sha }) => ({ name, sha }))
    const images = files(await gh.listDir(imagesDir(slug)))
    const photos = files(await gh.listDir(photosDir(slug)))
    const shaOf = new Map()
    for (const data of fresh) if (!shaOf.has(data)) shaOf.set(data, await gitBlobSha(data))
    return { images, photos, shaOf }
  }

  /**
   * Publish (or, with `meta.publishAt` in the future, schedule) a block
   * document as one commit: post file, sidecar, new images. {slug, url, commit}.
   */
  async function publishBlocks (slug, doc, meta = {}) {
    checkSlug(slug)
    validateDoc(doc)
    const given = isObject(meta) ? meta : {}
    const stored = storeBlocks(slug, doc.blocks, await existingImages(slug, doc.blocks))
    const body = serialiseBlocks(stored.blocks, { slug, citations: cleanCitations(given.citations) })
    // Keys the author wrote into the file by hand (layout, canonical, ...) stay
    // across a republish; a post we cannot read is never written over.
    const existing = await readPostFile(slug)
    // A go-live time already past is dropped here, so the post goes live now.
    const data = publishMetadata(given, { existing: existing?.data, now: now() })
    const changes = [
      { path: postPath(slug), content: serialise({ data, body }) },
      { path: sidecarPath(slug), content: sidecarText(stored.blocks) },
      ...stored.images.map(({ path, base64 }) => ({ path, base64 }))
    ]
    const message = data.publishAt ? COMMIT_MESSAGES.schedule(slug, data.publishAt) : COMMIT_MESSAGES.publish(slug)
    const { commit } = await gh.commitMany(changes, message)
    return { slug, url: postUrl(slug), commit }
  }

  /** Take down (`draft` true) or republish (false) with a sha-guarded write of the same file. */
  async function setDraft (slug, draft) {
    checkSlug(slug)
    const post = await requirePost(slug)
    const data = withSource(post.data, { ...post.data, draft: draft === true })
    // The blog's scheduled job would put a taken-down post live again at its
    // old go-live time, so taking down ends the schedule too.
    if (draft === true) delete data.publishAt
    const message = draft === true ? COMMIT_MESSAGES.takedown(slug) : COMMIT_MESSAGES.republish(slug)
    const { commit } = await gh.putFile(postPath(slug), serialise({ data, body: post.body }), message, post.sha)
    return { slug, draft: draft === true, commit }
  }

  const takedownPost = slug => setDraft(slug, true)
  const republishPost = slug => setDraft(slug, false)

  /** Edit title, description, tags, accent, image and body; every other key stays. {slug, commit}. */
  async function updatePost (slug, patch = {}) {
    checkSlug(slug)
    const p = isObject(patch) ? patch : {}
    if (p.tags !== undefined && p.tags !== null && !Array.isArray(p.tags)) {
      throw makeError({ status: 400, code: 'BAD_TAGS', message: 'Tags must be a list of topic tags.' })
    }
    const post = await requirePost(slug)
    const data = withSource(post.data, { ...post.data })
    for (const key of ['title', 'description', 'tags', 'accent']) {
      if (p[key] !== undefined && p[key] !== null) data[key] = Array.isArray(p[key]) ? p[key].map(String) : String(p[key])
    }
    if (p.image !== undefined) {
      if (p.image === null || p.image === '') delete data.image
      else data.image = String(p.image)
    }
    const body = p.body !== undefined && p.body !== null ? String(p.body) : post.body
    const { commit } = await gh.putFile(postPath(slug), serialise({ data, body }), COMMIT_MESSAGES.edit(slug), post.sha)
    return { slug, commit }
  }

  /** Copy a post, its sidecar and its images under a free `-copy` slug, hidden and dated today. */
  async function duplicatePost (slug) {
    checkSlug(slug)
    const post = await requirePost(slug)
    const title = post.data.title ? String(post.data.title) : ''
    const newSlug = await uniqueSlug(withSuffix(slugify(title || slug), '-copy'))
    const data = withSource(post.data, { ...post.data, title: `${title || slug} (copy)`, date: today(), draft: true })
    delete data.publishAt
    const changes = [{ path: postPath(newSlug), content: serialise({ data, body: rewriteImagePaths(post.body, slug, newSlug) }) }]
    const sidecar = await gh.getFile(sidecarPath(slug))
    if (sidecar) changes.push({ path: sidecarPath(newSlug), content: rewriteImagePaths(sidecar.content, slug, newSlug) })
    for (const [from, to] of [[photosDir(slug), photosDir(newSlug)], [imagesDir(slug), imagesDir(newSlug)]]) {
      for (const path of await filesUnder(from)) {
        const file = await gh.getBinary(path)
        if (file) changes.push({ path: to + path.slice(from.length), base64: file.base64 })
      }
    }
    const { commit } = await gh.commitMany(changes, COMMIT_MESSAGES.duplicate(slug, newSlug))
    return { slug: newSlug, from: slug, url: postUrl(newSlug), commit }
  }

  // The image files of `slug` that another post's body or sidecar points at.
  async function referencedElsewhere (slug, paths) {
    if (!paths.length) return new Set()
    const patterns = paths.map(path => ({ path, re: new RegExp(escapeRegExp(referenceNeedle(path)) + `(?!${NAME_CHAR})`) }))
    const others = [
      ...(await gh.listDir(BLOG_DIR)).filter(e => isPostEntry(e) && e.path !== postPath(slug)),
      ...(await gh.listDir(BLOCKS_DIR)).filter(e => e.type === 'file' && e.path !== sidecarPath(slug))
    ]
    const kept = new Set()
    await mapLimit(others, READERS, async entry => {
      if (kept.size === patterns.length) return
      const file = await gh.getFile(entry.path)
      // Hand-written JSON may escape its slashes.
      const content = file ? text(file.content).replaceAll('\\/', '/') : ''
      for (const { path, re } of patterns) if (!kept.has(path) && re.test(content)) kept.add(path)
    })
    return kept
  }

  /**
   * Delete a post, its sidecar and its images in one commit. Images that
   * another post still shows are kept. {deleted, commit, kept}.
   */
  async function deletePost (slug) {
    checkSlug(slug)
    await requirePost(slug)
    const photos = await filesUnder(photosDir(slug))
    const sidecar = await gh.getFile(sidecarPath(slug))
    const images = await filesUnder(imagesDir(slug))
    const kept = await referencedElsewhere(slug, [...photos, ...images])
    const changes = [
      postPath(slug),
      ...photos.filter(p => !kept.has(p)),
      ...(sidecar ? [sidecarPath(slug)] : []),
      ...images.filter(p => !kept.has(p))
    ].map(path => ({ path, delete: true }))
    const { commit } = await gh.commitMany(changes, COMMIT_MESSAGES.delete(slug))
    return { deleted: slug, commit, kept: [...photos, ...images].filter(p => kept.has(p)) }
  }

  /** The parsed topic list; [] when the blog has none. */
  const getTopics = async () => (await getTopicsConfig(gh)).data

  /** Committed post images grouped by post: [{slug, images: [{slug, file, url, size}]}]. */
  async function listMediaImages () {
    const prefix = `${IMAGES_ROOT}/`
    const groups = new Map()
    for (const { path, size } of await gh.listTree(IMAGES_ROOT)) {
      if (!MEDIA_EXTENSION.test(path)) continue
      const parts = path.slice(prefix.length).split('/')
      if (parts.length !== 2) continue
      const [slug, file] = parts
      if (!groups.has(slug)) groups.set(slug, [])
      groups.get(slug).push({ slug, file, url: `/images/posts/${slug}/${file}`, size })
    }
    const byLocale = (a, b) => a.localeCompare(b)
    return [...groups]
      .sort(([a], [b]) => byLocale(a, b))
      .map(([slug, images]) => ({ slug, images: images.sort((a, b) => byLocale(a.file, b.file)) }))
  }

  return {
    slugify,
    uniqueSlug,
    suggestSlug,
    listPosts,
    getPost,
    getPostBlocks,
    publishBlocks,
    setDraft,
    takedownPost,
    republishPost,
    updatePost,
    duplicatePost,
    deletePost,
    getTopics,
    listMediaImages
  }
}
