// The live preview's frame document, as text. It runs in a frame sandboxed
// to scripts and pop-ups without same-origin, so post scripts (playgrounds,
// raw blocks) run there but can never reach the studio's storage or keys.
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
    '<meta name="viewport" content="width=device-width,initial-scale=1">' +
    `<style>${styleText(css)}</style></head><body>` +
    `<article data-post-theme="${look}">${hero}<div class="pv-frame"><div class="article-body">${String(bodyHtml ?? '')}</div></div></article>` +
    '</body></html>'
}
