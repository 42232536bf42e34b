// The preview renderer: blocks to plain HTML for the live preview and the
// writing partner's screen. Its output is shown only inside a sandboxed frame,
// so playground scripts are written as ordinary scripts and run there.
import { DOM_ID, headingLevel } from './block-doc.js'
import { h } from '../../shared/markup.js'
import {
  capStyle, embedVideo, escapeScript, escapeStyle, figcaption, figureElement,
  imageClasses, openTag, placementClass, playerFrame, sizeAttrs, tableGrid, tidyIsland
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
  const frame = playerFrame(block, block.title)
  if (frame) return h('div', { class: `embed-16x9${placementClass(block.placement)}`, ...sizeAttrs(block) }, frame)
  if (!block.src) return ''
  return embedVideo(block, { src: asText(block.src), poster: block.poster ? asText(block.poster) : null, caption: figcaption(block.caption) })
}

function galleryHtml (block, slug, origin) {
  const images = (Array.isArray(block.images) ? block.images : []).filter(img => img && (img.file || img.base64))
  if (!images.length) return ''
  // A committed photo has no address the studio can serve; the blog's own
  // build decides where it lands, so this path only names it.
  const figures = images.map(img => {
    const src = img.base64 ? dataAddress(img.base64) : `${origin}/images/${slug}/${img.file}`
    const alt = asText(img.alt)
    return h('figure', null, h('img', { src, alt }), alt ? h('figcaption', null, alt) : null)
  })
  return h('div', { class: `gallery${placementClass(block.placement)}`, ...sizeAttrs(block) }, figures)
}

const RENDERERS = {
  heading (block) {
    const level = headingLevel(block.level)
    return h(`h${level}`, null, asText(block.text))
  },
  text (block) {
    const html = asText(block.html).trim()
    if (!html) return ''
    return BLOCK_LEVEL_HTML.test(html) ? html : `<p>${html}</p>`
  },
  quote (block) {
    const cite = asText(block.cite)
    // The quote's own HTML is stored rich text, kept as it is; the citation is text.
    return `<blockquote>${asText(block.html ?? block.text)}${cite ? h('cite', null, `— ${cite}`) : ''}</blockquote>`
  },
  divider: () => '<hr>',
  image (block, slug, origin) {
    if (!block.url && !block.file && !block.base64 && !block.src) return ''
    return h('figure', { class: imageClasses(block), ...sizeAttrs(block) },
      h('img', { src: asText(imageAddress(block, slug, origin)), alt: asText(block.alt), style: capStyle(block.heightCap) }),
      figcaption(block.caption))
  },
  video (block) {
    if (!block.url) return ''
    return h('figure', { class: 'post-video' },
      h('video', { controls: true, playsinline: true, preload: 'metadata', poster: block.poster ? asText(block.poster) : null, src: asText(block.url) }),
      figcaption(block.caption))
  },
  figure: (block, slug, origin) => (block.svg ? figureElement(block, { slug, origin }) : ''),
  raw: block => asText(block.content),
  gallery: galleryHtml,
  embed: embedHtml,
  playground (block) {
    const id = DOM_ID.test(asText(block.domId)) ? block.domId : null
    const css = escapeStyle(block.css)
    const js = escapeScript(block.js)
    return openTag('div', { class: `playground${placementClass(block.placement)}`, id, ...sizeAttrs(block) }) +
      (css ? `<style>${css}</style>` : '') + tidyIsland(block.html) + (js ? `<script>${js}</script>` : '') + '</div>'
  },
  table (block) {
    const grid = tableGrid(block)
    if (!grid) return ''
    const cell = (tag, text) => h(tag, null, text.replace(/\r\n|\r|\n/g, ' ').trim())
    return h('table', null,
      h('thead', null, h('tr', null, grid.header.map(c => cell('th', c)))),
      h('tbody', null, grid.body.map(row => h('tr', null, row.map(c => cell('td', c))))))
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
    .map(block => (block && typeof block === 'object' && Object.hasOwn(RENDERERS, block.type) ? String(RENDERERS[block.type](block, slug, asText(siteOrigin))) : ''))
    .filter(Boolean)
    .join('\n')
}
