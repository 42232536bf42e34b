// The Markdown conveniences of the canvas as pure rules: which typed token
// converts a text block, what a converted block holds, which pasted text is
// Markdown, and where imported blocks go.

/** The block types an import may add. */
export const IMPORT_OK_TYPES = Object.freeze(['heading', 'text', 'quote', 'divider', 'image', 'raw', 'table'])

/**
 * What typing `token` and then Space at the start of a text block makes:
 * {type: 'heading', level} for one to three "#" (level 1 is the post title),
 * {type: 'quote'} for ">", {type: 'divider'} for three or more of one of
 * "-", "*", "_" (only when `wholeText` is nothing but the token), else null.
 */
export function autoformatRule (token, wholeText) {
  if (/^#{1,3}$/.test(token)) return { type: 'heading', level: token.length + 1 }
  if (token === '>') return { type: 'quote' }
  if (/^(?:-{3,}|\*{3,}|_{3,})$/.test(token) && String(wholeText).trim() === token) return { type: 'divider' }
  return null
}

/** The fields of the converted block, from its text after the token. */
export function convertedFields (rule, rest, inlineMdToHtml) {
  const text = String(rest ?? '').replace(/^\s+/, '')
  if (rule.type === 'heading') return { type: 'heading', level: rule.level, text }
  if (rule.type === 'quote') return { type: 'quote', html: inlineMdToHtml(text), cite: '' }
  return { type: 'divider' }
}

/**
 * True when converting a block whose html is `html` would drop something the
 * plain text cannot carry: any markup at all (bold, italic, inline code, a
 * line break, a link's address, a footnote's reference). Such a conversion
 * takes an undo step first.
 */
export function conversionLosesContent (html) {
  return /<[a-z]/i.test(String(html ?? ''))
}

const MARKDOWN_LINE = /^\s*(?:#{1,6}\s|[-*+]\s|\d+\.\s|>\s|```|~~~|\|.*\|)/

/** True when pasted plain text should become blocks instead of pasting as it is. */
export function looksLikeMarkdown (text) {
  const s = String(text ?? '')
  if (!/\r?\n/.test(s)) return false
  if (s.split(/\r?\n/).some(line => MARKDOWN_LINE.test(line))) return true
  return s.split(/\r?\n[ \t]*\r?\n/).filter(part => part.trim()).length >= 2
}

/** True when `html` holds no text once tags are stripped. */
export function htmlIsBlank (html) {
  const text = String(html ?? '').replace(/<[^>]*>/g, '').replace(/&nbsp;|&#160;|\u00a0/g, ' ')
  return !text.trim()
}

/**
 * Where imported blocks go in `blocks` for `afterId`: {index, replace}.
 * An empty text block is replaced; another known block is followed; anything
 * else appends.
 */
export function importPlacement (blocks, afterId) {
  const at = afterId == null ? -1 : blocks.findIndex(b => b.id === afterId)
  if (at === -1) return { index: blocks.length, replace: false }
  const target = blocks[at]
  if (target.type === 'text' && htmlIsBlank(target.html)) return { index: at, replace: true }
  return { index: at + 1, replace: false }
}

/** The notice after an import or a bulk add, singular for one. */
export const countText = (verb, n, noun) => `${verb} ${n} ${noun}${n === 1 ? '' : 's'}`
