// The preview renderer: blocks to plain HTML for the live preview and the
// writing partner's screen. Its output is shown only inside a sandboxed frame,
// so playground scripts are written as ordinary scripts and run there.
import { DOM_ID, headingLevel } from './block-doc.js'
import { escapeAttr, escapeText } from '../../shared/escape.js'
import {
  YOUTUBE_PLAYER, VIMEO_PLAYER, capStyle, escapeScript, escapeStyle, figcaption, figureElement,
  imageClassAttr, placementClass, sizeAttrs, tableGrid, tidyIsland
} from './body.js'

const asText = value => (value == null ? '' : String(value))
const BLOCK_LEVEL_HTML = /^<(?:p|h[1-6]|ul|ol|blockquote|figure|div|table|hr|pre)/i
const dataAddress = base64 => (asText(base64).startsWith('data:') ? asText(base64) : `data:image/jpeg;base64,${base64}`)

function imageAddress (block, slug, origin) {
  if (block.base64) return dataAddress(block.base64)
  if (block.url) return /^https?:\/\//.test(block.url) ? block.url : origin + block.url
  if (block.src) return block.src
  return `${origin}/images/posts/${slug}/${asText(block.file)}`
}

function embedHtml (block) {
  const pc = placementClass(block.placement)
  const size = sizeAttrs(block)
  const frame = src => `<div class="embed-16x9${pc}"${size}><iframe src="${src}" title="${escapeAttr(block.title)}" loading="lazy" allowfullscreen></iframe></div>`
  if (block.provider === 'youtube' && block.videoId) return frame(`${YOUTUBE_PLAYER}/embed/${escapeAttr(block.videoId)}`)
  if (block.provider === 'vimeo' && block.videoId) return frame(`${VIMEO_PLAYER}/video/${escapeAttr(block.videoId)}`)
  if (!block.src) return ''
  const poster = block.poster ? ` poster="${escapeAttr(block.poster)}"` : ''
  const video = `<video src="${escapeAttr(block.src)}"${poster}${capStyle(block.heightCap)} controls preload="metadata" playsinline></video>`
  const caption = figcaption(block.caption)
  return size || caption || pc ? `<figure class="blk-video${pc}"${size}>${video}${caption}</figure>` : video
}

function galleryHtml (block, slug, origin) {
  const images = (Array.isArray(block.images) ? block.images : []).filter(img => img && (img.file || img.base64))
  if (!images.length) return ''
  // A committed photo has no address the studio can serve; the blog's own
  // build decides where it lands, so this path only names it.
  const figures = images.map(img => {
    const src = img.base64 ? dataAddress(img.base64) : `${origin}/images/${slug}/${img.file}`
    const alt = asText(img.alt)
    return `<figure><img src="${escapeAttr(src)}" alt="${escapeAttr(alt)}">${alt ? `<figcaption>${escapeText(alt)}</figcaption>` : ''}</figure>`
  })
  return `<div class="gallery${placementClass(block.placement)}"${sizeAttrs(block)}>${figures.join('')}</div>`
}

const RENDERERS = {
  heading (block) {
    const level = headingLevel(block.level)
    return `<h${level}>${escapeText(block.text)}</h${level}>`
  },
  text (block) {
    const html = asText(block.html).trim()
    if (!html) return ''
    return BLOCK_LEVEL_HTML.test(html) ? html : `<p>${html}</p>`
  },
  quote (block) {
    const cite = asText(block.cite)
    return `<blockquote>${asText(block.html ?? block.text)}${cite ? `<cite>— ${escapeText(cite)}</cite>` : ''}</blockquote>`
  },
  divider: () => '<hr>',
  image (block, slug, origin) {
    if (!block.url && !block.file && !block.base64 && !block.src) return ''
    return `<figure${imageClassAttr(block)}${sizeAttrs(block)}><img src="${escapeAttr(imageAddress(block, slug, origin))}" alt="${escapeAttr(block.alt)}"${capStyle(block.heightCap)}>${figcaption(block.caption)}</figure>`
  },
  video (block) {
    if (!block.url) return ''
    const poster = block.poster ? ` poster="${escapeAttr(block.poster)}"` : ''
    return `<figure class="post-video"><video controls playsinline preload="metadata"${poster} src="${escapeAttr(block.url)}"></video>${figcaption(block.caption)}</figure>`
  },
  figure: (block, slug, origin) => (block.svg ? figureElement(block, { slug, origin }) : ''),
  raw: block => asText(block.content),
  gallery: galleryHtml,
  embed: embedHtml,
  playground (block) {
    const id = DOM_ID.test(asText(block.domId)) ? ` id="${escapeAttr(block.domId)}"` : ''
    const css = escapeStyle(block.css)
    const js = escapeScript(block.js)
    return `<div class="playground${placementClass(block.placement)}"${id}${sizeAttrs(block)}>` +
      (css ? `<style>${css}</style>` : '') + tidyIsland(block.html) + (js ? `<script>${js}</script>` : '') + '</div>'
  },
  table (block) {
    const grid = tableGrid(block)
    if (!grid) return ''
    const cell = (tag, text) => `<${tag}>${escapeText(text.replace(/\r\n|\r|\n/g, ' ').trim())}</${tag}>`
    return '<table><thead><tr>' + grid.header.map(c => cell('th', c)).join('') + '</tr></thead><tbody>' +
      grid.body.map(row => '<tr>' + row.map(c => cell('td', c)).join('') + '</tr>').join('') + '</tbody></table>'
  }
}

/**
 * Blocks to preview HTML, one rendering per line; blocks that render nothing
 * are left out.
 * @param {object[]} blocks
 * @param {{slug?: string, siteOrigin?: string}} [ctx] slug defaults to `post`, siteOrigin to ''
 */
export function renderPreviewHtml (blocks, { slug = 'post', siteOrigin = '' } = {}) {
  return (Array.isArray(blocks) ? blocks : [])
    .map(block => (block && typeof block === 'object' && Object.hasOwn(RENDERERS, block.type) ? RENDERERS[block.type](block, slug, asText(siteOrigin)) : ''))
    .filter(Boolean)
    .join('\n')
}
