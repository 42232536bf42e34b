// The published body: each block as the Markdown or HTML island the blog's
// CommonMark renderer reads, and the footnote definitions for citations.
// The pieces of block markup shared with the preview renderer live here too.
import { DOM_ID, alignOf, headingLevel, heightCapPx, safeEmbedSrc, SAFE_IMAGE_DATA_URL, widthPercent } from './block-doc.js'
import { sanitiseHtml } from '../sanitise/sanitise-html.js'
import { sanitise as sanitiseSvg } from '../sanitise/sanitise-svg.js'
import { escapeMarkdownInline, escapeMarkdownText, escapeText } from '../../shared/escape.js'
import { h, sanitised } from '../../shared/markup.js'
import { CITE_ID, inlineHtmlToMd } from './inline-html-md.js'

export const YOUTUBE_PLAYER = 'https://www.youtube-nocookie.com'
export const VIMEO_PLAYER = 'https://player.vimeo.com'

const FIGURE_PLACES = new Set(['wide', 'left', 'right'])
const asText = value => (value == null ? '' : String(value))
// One-line islands: a line break inside a caption or an attribute would let a
// blank line end the HTML block early, and a reader sees a space either way.
const oneLine = value => asText(value).replace(/\s*[\r\n]+\s*/g, ' ')

// ---- Shared pieces of block markup ---------------------------------------

/** The attributes {style: "--blk-w:{w}%", "data-align": align} when the width counts, else {}. */
export function sizeAttrs (block) {
  const w = widthPercent(block.width)
  return w === null ? {} : { style: `--blk-w:${w}%`, 'data-align': alignOf(block.align) }
}

/** Class suffix for embed, playground and gallery placements. */
export function placementClass (placement) {
  return placement === 'wide' ? ' breakout' : placement === 'left' ? ' img-left' : placement === 'right' ? ' img-right' : ''
}

/** The classes of an image block's figure, possibly none. */
export function imageClasses (block) {
  const classes = []
  if (block.placement === 'wide') {
    classes.push('breakout')
  } else {
    if (block.placement === 'left') classes.push('img-left')
    if (block.placement === 'right') classes.push('img-right')
    if (block.size === 'sm') classes.push('img-sm')
    if (block.size === 'md') classes.push('img-md')
  }
  return classes
}

/** The height cap style for `short`, `medium` or `tall`, else null. */
export function capStyle (heightCap) {
  const px = heightCapPx(heightCap)
  return px === null ? null : `max-height:${px}px;width:auto;max-width:100%;display:block;margin-inline:auto`
}

/** `<figcaption>` holding the caption as text, or null when it is empty. */
export function figcaption (caption) {
  const text = asText(caption)
  return text.trim() ? h('figcaption', null, text) : null
}

/**
 * The builder's opening tag alone, for a widget island whose content is the
 * author's own markup and code, written as it stands by design.
 */
export function openTag (tag, attrs) {
  return String(h(tag, attrs)).slice(0, -`</${tag}>`.length)
}

/**
 * The island tidy: Markdown ends an HTML block at a blank line and reads a
 * line indented four or more as code, so blank lines go and long indents
 * become two spaces.
 */
export function tidyIsland (text) {
  return asText(text).split('\n')
    .filter(line => line.trim() !== '')
    .map(line => line.replace(/^[ \t]{4,}/, '  '))
    .join('\n')
}

/** A widget script with every `</script` escaped, letters keeping their case. */
export function escapeScript (js) {
  return asText(js).trim().replace(/<\/(script)/gi, '<\\/$1')
}

/** A widget style sheet, tidied, with every `</style` escaped. */
export function escapeStyle (css) {
  return tidyIsland(css).replace(/<\/(style)/gi, '<\\/$1')
}

/** The figure element, its backdrop and sanitised SVG; `origin` prefixes site paths. */
export function figureElement (block, { slug, origin = '' }) {
  const place = FIGURE_PLACES.has(block.placement) ? block.placement : 'default'
  return h('figure', {
    class: ['fig', `fig--${place}`, block.kind === 'sticker' && 'fig--sticker'],
    'data-draw': block.animation === 'draw',
    ...sizeAttrs(block)
  }, backdrop(block.base, slug, origin), sanitised(sanitiseSvg(block.svg)), figcaption(block.caption))
}

function backdrop (base, slug, origin) {
  if (!base || typeof base !== 'object') return null
  let address
  if (base.file) address = `${origin}/images/posts/${slug}/${base.file}`
  else if (SAFE_IMAGE_DATA_URL.test(asText(base.base64).trim())) address = asText(base.base64).trim()
  else return null
  return h('img', { src: address, alt: asText(base.alt), loading: 'lazy' })
}

/**
 * A table's cells as plain texts: {header, body} padded or cut to the column
 * count; the first row is the header when `header` is empty. Null when there
 * is nothing to write.
 */
export function tableGrid (block) {
  const header = Array.isArray(block.header) ? block.header : []
  const rows = (Array.isArray(block.rows) ? block.rows : []).map(r => (Array.isArray(r) ? r : []))
  if (!header.length && !rows.length) return null
  const columns = header.length || Math.max(0, ...rows.map(r => r.length))
  if (!columns) return null
  const fit = row => Array.from({ length: columns }, (_, i) => asText(row[i]))
  return header.length
    ? { header: fit(header), body: rows.map(fit) }
    : { header: fit(rows[0]), body: rows.slice(1).map(fit) }
}

// ---- Inline HTML to Markdown ---------------------------------------------

export { inlineHtmlToMd, CITE_ID } from './inline-html-md.js'

// ---- Footnote text filters -----------------------------------------------

const DANGEROUS_SCHEME = '\\s*(?:javascript|data|vbscript):'

/** Markdown images, links and autolinks with a javascript:, data: or vbscript: address lose it. */
export function stripDangerousMdLinks (text) {
  return asText(text)
    .replace(new RegExp(`!\\[([^\\]]*)\\]\\(${DANGEROUS_SCHEME}[^)]*\\)`, 'gi'), '$1')
    .replace(new RegExp(`\\[([^\\]]*)\\]\\(${DANGEROUS_SCHEME}[^)]*\\)`, 'gi'), '$1')
    .replace(new RegExp(`<${DANGEROUS_SCHEME}[^>]*>`, 'gi'), '')
}

/** A citation's text as a footnote definition holds it: sanitised, one line. */
export function citationDefText (text) {
  return stripDangerousMdLinks(sanitiseHtml(text))
    .replace(/[\r\n]+/g, ' ').replace(/[ \t]+/g, ' ').trim()
}

// ---- Blocks --------------------------------------------------------------

function tableCell (cell) {
  return escapeMarkdownInline(cell.replace(/\r\n|\r|\n/g, ' ').trim())
}

/** The iframe of a YouTube or Vimeo embed, or null for any other embed. */
export function playerFrame (block, title) {
  const player = block.provider === 'youtube' ? `${YOUTUBE_PLAYER}/embed/` : block.provider === 'vimeo' ? `${VIMEO_PLAYER}/video/` : null
  if (!player || !block.videoId) return null
  return h('iframe', { src: player + asText(block.videoId), title: asText(title), loading: 'lazy', allowfullscreen: true })
}

/** A same-site or https video embed, in a figure when it has a size, caption or placement. */
export function embedVideo (block, { src, poster, caption }) {
  const pc = placementClass(block.placement)
  const size = sizeAttrs(block)
  const video = h('video', { src, poster: poster || null, style: capStyle(block.heightCap), controls: true, preload: 'metadata', playsinline: true })
  return Object.keys(size).length || caption || pc ? h('figure', { class: `blk-video${pc}`, ...size }, video, caption) : video
}

function embedBody (block) {
  const frame = playerFrame(block, oneLine(block.title))
  if (frame) return String(h('div', { class: `embed-16x9${placementClass(block.placement)}`, ...sizeAttrs(block) }, '\n  ', frame, '\n'))
  if (!block.src) return ''
  const src = safeEmbedSrc(block.src)
  if (!src) return ''
  return String(embedVideo(block, { src, poster: safeEmbedSrc(block.poster), caption: figcaption(oneLine(block.caption)) }))
}

function playgroundBody (block) {
  const html = tidyIsland(block.html)
  const css = escapeStyle(block.css)
  const js = escapeScript(block.js)
  if (!html && !css && !js) return ''
  const open = openTag('div', { class: `playground${placementClass(block.placement)}`, id: DOM_ID.test(asText(block.domId)) ? block.domId : null, ...sizeAttrs(block) })
  const parts = [[open, html, '</div>'].filter(Boolean).join('\n')]
  if (css) parts.push(`<style>\n${css}\n</style>`)
  if (js) parts.push(`<script type="application/pg">\n${js}\n</script>`)
  return parts.join('\n\n')
}

// A file name outside the plain set goes in angle brackets, where nothing in
// it can end the address early or add markup after it.
function imageDestination (path) {
  if (/^[A-Za-z0-9._/-]+$/.test(path)) return path
  return '<' + path.replace(/[\r\n]+/g, ' ').replace(/[\\<>]/g, '\\$&') + '>'
}

function galleryBody (block, slug) {
  const images = (Array.isArray(block.images) ? block.images : []).filter(img => img && img.file)
  if (!images.length) return ''
  const lines = images.map(img => {
    // A backslash would escape the closing bracket.
    const alt = asText(img.alt).replace(/[[\]\\]/g, '').replace(/[\r\n]+/g, ' ').trim()
    return `![${alt}](${imageDestination(`./_images/${slug}/${asText(img.file)}`)})`
  })
  const tokens = []
  const w = widthPercent(block.width)
  if (w !== null) tokens.push(`w=${w}`, `a=${alignOf(block.align)}`)
  if (FIGURE_PLACES.has(block.placement)) tokens.push(`p=${block.placement}`)
  const marker = tokens.length ? `[[blk-gallery:${tokens.join(',')}]]\n\n` : ''
  return marker + lines.join('\n')
}

const SERIALISERS = {
  heading (block) {
    const text = oneLine(block.text).trim()
    return text ? `${'#'.repeat(headingLevel(block.level))} ${escapeMarkdownInline(text)}` : ''
  },
  text: block => inlineHtmlToMd(block.html),
  quote (block) {
    // The older plain-text form is text, as the editor shows it.
    const html = typeof block.html === 'string' ? block.html : escapeText(block.text)
    const quote = inlineHtmlToMd(html).replace(/\n/g, '\n> ').replace(/^> $/gm, '>')
    if (!quote.trim()) return ''
    const cite = asText(block.cite).trim()
    return cite ? `> ${quote}\n> — ${escapeMarkdownText(cite)}` : `> ${quote}`
  },
  divider: () => '---',
  image (block, slug) {
    const address = block.url ? block.url : `/images/posts/${slug}/${asText(block.file)}`
    return String(h('figure', { class: imageClasses(block), ...sizeAttrs(block) },
      h('img', { src: address, alt: oneLine(block.alt), loading: 'lazy', style: capStyle(block.heightCap) }),
      figcaption(oneLine(block.caption))))
  },
  video: block => String(h('figure', { class: 'post-video' },
    h('video', { controls: true, playsinline: true, preload: 'metadata', poster: asText(block.poster), src: asText(block.url) }),
    figcaption(oneLine(block.caption)))),
  figure: (block, slug) => tidyIsland(String(figureElement(block, { slug }))),
  raw: block => asText(block.content),
  gallery: galleryBody,
  embed: embedBody,
  playground: playgroundBody,
  table (block) {
    const grid = tableGrid(block)
    if (!grid) return ''
    const line = cells => `| ${cells.join(' | ')} |`
    return [line(grid.header.map(tableCell)), line(grid.header.map(() => '---')), ...grid.body.map(row => line(row.map(tableCell)))].join('\n')
  }
}

/**
 * The published text of one block; '' when the block writes nothing.
 * @param {object} block
 * @param {{slug?: string}} [ctx] slug defaults to `post`
 */
export function serialiseBlock (block, { slug = 'post' } = {}) {
  if (!block || typeof block !== 'object' || !Object.hasOwn(SERIALISERS, block.type)) return ''
  return SERIALISERS[block.type](block, slug)
}

const escapeRegExp = s => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

/**
 * The post body: every block's text, joined by one blank line, ending in a
 * line feed, then footnote definitions for the citations the body references.
 * @param {object[]} blocks
 * @param {{slug?: string, citations?: {id: string, text: string}[]}} [ctx]
 */
export function serialiseBlocks (blocks, { slug = 'post', citations } = {}) {
  const texts = (Array.isArray(blocks) ? blocks : []).map(b => serialiseBlock(b, { slug })).filter(Boolean)
  // One final line feed even after a raw block that ends in its own: a legacy
  // body reopened as raw would otherwise grow a blank line per republish.
  const body = texts.join('\n\n').replace(/\n+$/, '') + '\n'
  if (!Array.isArray(citations) || !citations.length) return body
  const definitions = []
  for (const citation of citations) {
    const id = asText(citation && citation.id)
    if (!CITE_ID.test(id) || !new RegExp(`\\[\\^${escapeRegExp(id)}\\](?!:)`).test(body)) continue
    definitions.push(`[^${id}]: ${citationDefText(citation.text)}`)
  }
  if (!definitions.length) return body
  return body.replace(/\n+$/, '') + '\n\n' + definitions.join('\n') + '\n'
}
