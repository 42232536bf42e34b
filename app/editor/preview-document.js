// The live preview's frame document, as text. It runs in a frame sandboxed
// to scripts and pop-ups without same-origin, so post scripts (playgrounds,
// raw blocks) run there but can never reach the studio's storage or keys.
// Its own policy, laid over the studio's, leaves them nothing to connect to
// and no address to load from but those the post itself shows, so no script
// can send the draft anywhere.
import { h } from '../../src/shared/markup.js'

/** Exactly this sandbox: never allow-same-origin beside allow-scripts. */
export const PREVIEW_SANDBOX = 'allow-scripts allow-popups'
export const EMPTY_PREVIEW_HTML = '<p>Nothing to preview yet — add some blocks.</p>'
const WORDS_PER_MINUTE = 200

/** Minutes to read `html`: its words with tags replaced by spaces, 200 a minute, at least 1. */
export function readingMinutes (html) {
  const words = String(html ?? '').replace(/<[^>]*>/g, ' ').match(/\S+/g)
  return Math.max(1, Math.round((words ? words.length : 0) / WORDS_PER_MINUTE))
}

/** The renderer's answer, or the empty-post paragraph when it is blank. */
export const previewBodyOrEmpty = html => (String(html ?? '').trim() ? String(html) : EMPTY_PREVIEW_HTML)

// Which address attributes of which elements the post shows, and the policy
// directive each one is loaded under.
const ADDRESS_ATTRS = Object.freeze({
  img: { src: 'img', srcset: 'img' },
  input: { src: 'img' },
  image: { href: 'img', 'xlink:href': 'img' },
  picture: {},
  source: { src: 'media', srcset: 'img' },
  video: { src: 'media', poster: 'img' },
  audio: { src: 'media' },
  track: { src: 'media' },
  iframe: { src: 'frame' }
})
// Script and style text and comments show nothing, whatever tags they spell.
const HIDDEN = /<!--[\s\S]*?(?:-->|$)|<(script|style)\b[^>]*>[\s\S]*?(?:<\/\1\s*>|$)/gi
const TAG = /<([a-z][a-z0-9:-]*)\b((?:[^>"']|"[^"]*"|'[^']*')*)>/gi
const ATTR = /([^\s"'>\/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g
const ENTITIES = { amp: '&', quot: '"', apos: "'", lt: '<', gt: '>', nbsp: '\u00a0' }

const decodeEntities = text => text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name) => {
  if (name[0] !== '#') return ENTITIES[name.toLowerCase()] ?? whole
  const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10)
  return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole
})

const srcsetAddresses = value => value.split(',').map(part => part.trim().split(/\s+/)[0]).filter(Boolean)

/**
 * An https address as a policy source for exactly that file, or null. The
 * characters that end a source or a directive are percent-encoded (sources
 * match paths decoded); a path ending in "/" would admit everything below it.
 */
export function exactSource (address) {
  let url
  try { url = new URL(String(address ?? '').trim()) } catch { return null }
  if (url.protocol !== 'https:' || url.username || url.password || url.pathname.endsWith('/')) return null
  const path = url.pathname.replace(/[;,'\s]/g, c => '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'))
  return `https://${url.host}${path}`
}

/** The addresses `html` shows, by directive: {img, media, frame}, each a list of sources without repeats. */
export function shownSources (html) {
  const found = { img: new Set(), media: new Set(), frame: new Set() }
  for (const [, tagName, attrs] of String(html ?? '').replace(HIDDEN, ' ').matchAll(TAG)) {
    const wanted = ADDRESS_ATTRS[tagName.toLowerCase()]
    if (!wanted) continue
    for (const [, rawName, dq, sq, bare] of attrs.matchAll(ATTR)) {
      const directive = wanted[rawName.toLowerCase()]
      if (!directive) continue
      const value = decodeEntities(dq ?? sq ?? bare ?? '')
      const addresses = rawName.toLowerCase() === 'srcset' ? srcsetAddresses(value) : [value]
      for (const address of addresses) {
        const source = exactSource(address)
        if (source) found[directive].add(source)
      }
    }
  }
  return { img: [...found.img], media: [...found.media], frame: [...found.frame] }
}

/** The preview document's own policy for the body `html`. */
export function previewPolicy (html) {
  const { img, media, frame } = shownSources(html)
  const list = sources => sources.join(' ')
  return [
    "default-src 'none'",
    "script-src 'unsafe-inline'",
    "style-src 'unsafe-inline'",
    `img-src data: blob:${img.length ? ' ' + list(img) : ''}`,
    `media-src data: blob:${media.length ? ' ' + list(media) : ''}`,
    `frame-src ${frame.length ? list(frame) : "'none'"}`,
    "connect-src 'none'",
    "form-action 'none'",
    "base-uri 'none'"
  ].join('; ')
}

// The frame's stylesheet sits in a style element: a "</style" in it would end the element early.
const styleText = css => String(css ?? '').replace(/<\/style/gi, '<\\/style')

/** The whole frame document for `bodyHtml`, the legacy `theme`, the post `title` and the stylesheet text. */
export function previewDocument ({ bodyHtml, theme, title, css }) {
  const t = String(title ?? '').trim()
  const hero = t
    ? h('header', { class: 'pv-hero' }, h('h1', {}, t), h('div', { class: 'pv-meta' }, `${readingMinutes(bodyHtml)} min read`))
    : ''
  const look = theme === 'parchment' ? 'parchment' : 'dark'
  return '<!doctype html><html><head><meta charset="utf8">' +
    h('meta', { 'http-equiv': 'Content-Security-Policy', content: previewPolicy(bodyHtml) }) +
    '<meta name="viewport" content="width=device-width,initial-scale=1">' +
    `<style>${styleText(css)}</style></head><body>` +
    `<article data-post-theme="${look}">${hero}<div class="pv-frame"><div class="article-body">${String(bodyHtml ?? '')}</div></div></article>` +
    '</body></html>'
}
