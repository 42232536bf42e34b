// Where a post lives in the blog repository, and where the blog serves it.
// Every path here is built from a checked slug.
import { checkSlug } from '../post/slug.js'

export const BLOG_DIR = 'src/content/blog'
export const BLOCKS_DIR = `${BLOG_DIR}/_blocks`
export const PHOTOS_ROOT = `${BLOG_DIR}/_images`
export const IMAGES_ROOT = 'public/images/posts'

/** The post file: front matter and body. */
export const postPath = slug => `${BLOG_DIR}/${checkSlug(slug)}.md`
/** The block sidecar; a post without one is a legacy post. */
export const sidecarPath = slug => `${BLOCKS_DIR}/${checkSlug(slug)}.json`
/** Gallery photos and the photo uploader's files. */
export const photosDir = slug => `${PHOTOS_ROOT}/${checkSlug(slug)}`
/** Image-block files and figure backdrops, served at /images/posts/<slug>/. */
export const imagesDir = slug => `${IMAGES_ROOT}/${checkSlug(slug)}`

/** The post's address on the blog. */
export const postUrl = slug => `/blog/${checkSlug(slug)}/`
/** The blog's address of a committed image-block file. */
export const imageUrl = (slug, file) => `/images/posts/${checkSlug(slug)}/${file}`
