// The block document: the twelve block types, the predicates that decide which
// image, video and embed addresses may reach a post, and `validateDoc`, the gate
// every document passes before it is published or accepted from an AI engine.
import { makeError } from '../../shared/errors.js'
import { KNOWN } from '../../shared/block-types.js'
import { SAFE_IMAGE_DATA_URL } from '../../shared/html-strip.js'

export { BLOCK_TYPES, KNOWN } from '../../shared/block-types.js'
export { SAFE_IMAGE_DATA_URL }

export const PLACEMENTS = Object.freeze(['standard', 'wide', 'left', 'right'])
export const FIGURE_PLACEMENTS = Object.freeze(['default', 'wide', 'left', 'right'])
export const IMAGE_SIZES = Object.freeze(['sm', 'md', 'lg'])
export const FIGURE_ANIMATIONS = Object.freeze(['draw', 'motion', 'none'])
export const FIGURE_KINDS = Object.freeze(['sticker', 'invent', 'traced'])
export const EMBED_PROVIDERS = Object.freeze(['youtube', 'vimeo', 'video', ''])
/** Height caps in pixels; any other `heightCap` value means no cap. */
export const HEIGHT_CAPS = Object.freeze({ short: 240, medium: 400, tall: 560 })

export const SAFE_IMAGE_REF = /^\/images\/posts\/[A-Za-z0-9._\-/]+$/
export const SAFE_HTTPS_URL = /^https:\/\/[^\s"'<>\\]+$/i
/** Characters that may not appear in a same-site embed path. */
export const ATTR_UNSAFE = /[\s"'<>\\]/
export const DOM_ID = /^[a-zA-Z][\w-]*$/

/** Public base address of the illustration library (the illustration index gives the same `baseUrl`). */
export const ILLUSTRATION_ORIGIN = 'https://illustrations.quirelle.example/'

const text = v => (v === undefined || v === null ? '' : String(v))
const hasDotDotSegment = s => s.split('/').some(seg => seg === '..')

/** A committed image of any post, as the media library inserts it. */
export function isSafeImageRef (ref) {
  const s = text(ref)
  return SAFE_IMAGE_REF.test(s) && !hasDotDotSegment(s)
}

export function isSafeHttpsRef (ref) {
  const s = text(ref)
  return SAFE_HTTPS_URL.test(s) && !hasDotDotSegment(s)
}

/** An image of the illustration library. */
export function isSafeIllustrationUrl (ref) {
  const s = text(ref)
  return s.startsWith(ILLUSTRATION_ORIGIN) && isSafeHttpsRef(s)
}

/**
 * File names reach repository paths, so any separator or `..` is refused;
 * they are also written into the post's Markdown and HTML, so angle
 * brackets, double quotes and control characters (line breaks) are too.
 */
export function isUnsafeFilename (name) {
  const s = text(name)
  return s.includes('/') || s.includes('\\') || s.includes('..') || /[<>"\u0000-\u001f\u007f]/.test(s)
}

/** The accepted embed address (same-site path or https address), or ''. */
export function safeEmbedSrc (src) {
  const s = text(src).trim()
  if (!s) return ''
  if (/^\/[^/]/.test(s)) return ATTR_UNSAFE.test(s) ? '' : s
  const upgraded = s.replace(/^http:\/\//i, 'https://')
  return isSafeHttpsRef(upgraded) ? upgraded : ''
}

/** A block width in whole percent of the column (20 to 99), or null for full width. */
export function widthPercent (width) {
  if (typeof width !== 'number' || !Number.isFinite(width)) return null
  const w = Math.round(width)
  return w >= 20 && w <= 99 ? w : null
}

/** `left`, `center` or `right`; anything else is `center`. */
export function alignOf (align) {
  const a = text(align).toLowerCase()
  return a === 'left' || a === 'right' ? a : 'center'
}

/** The cap in pixels, or null for no cap. */
export function heightCapPx (cap) {
  return Object.hasOwn(HEIGHT_CAPS, cap) ? HEIGHT_CAPS[cap] : null
}

/** The heading level written into the post: 2 to 4, absent means 2. */
export function headingLevel (level) {
  const n = Math.round(Number(level))
  if (level === undefined || level === null || !Number.isFinite(n)) return 2
  return Math.min(4, Math.max(2, n))
}

const refuse = message => { throw makeError({ status: 400, message }) }

// Each rule returns its message when the block breaks it; checked in order.
const BLOCK_RULES = {
  image: [
    b => !b.file && !b.base64 && !b.url && 'image block needs file, base64 or url',
    b => b.base64 && !b.file && 'image with image data needs a filename',
    b => b.url && !b.base64 && !isSafeImageRef(b.url) && !isSafeIllustrationUrl(b.url) &&
      'image reference must be a site image path under /images/posts/ or an illustration URL',
    b => b.file && isUnsafeFilename(b.file) && 'unsafe image filename'
  ],
  gallery: [
    b => Array.isArray(b.images) && b.images.some(img => img && img.file && isUnsafeFilename(img.file)) &&
      'unsafe image filename'
  ],
  figure: [
    b => (typeof b.svg !== 'string' || !b.svg.trim()) && 'figure block needs a non-empty svg string',
    b => b.base && b.base.file && isUnsafeFilename(b.base.file) && 'unsafe figure image filename'
  ],
  video: [
    b => !isSafeHttpsRef(b.url) && 'video block needs an https url on your R2',
    b => !isSafeHttpsRef(b.poster) && 'video block needs an https poster on your R2'
  ]
}

/**
 * True when the document may be published; otherwise throws an error with
 * status 400 and the first rule's message. Reads nothing but its argument.
 */
export function validateDoc (doc) {
  if (!doc || !Array.isArray(doc.blocks)) refuse('block doc must have a blocks array')
  for (const block of doc.blocks) {
    if (!block || !KNOWN.has(block.type)) {
      refuse('unknown block type: ' + (block ? String(block.type) : String(block)))
    }
    for (const rule of BLOCK_RULES[block.type] || []) {
      const message = rule(block)
      if (message) refuse(message)
    }
  }
  return true
}
