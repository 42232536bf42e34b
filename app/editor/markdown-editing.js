// Markdown while writing: a token typed at the start of a text block turns
// it into a heading, quote or divider, and multi-line Markdown pasted into a
// text block becomes blocks through the core's importer.
import { inlineMdToHtml } from '../../src/shared/inline-markdown.js'
import { api, toast } from '../page-functions.js'
import { mkId, markDirty, pushHistory } from './editor-state.js'
import { ensureBlocks } from './block-list.js'
import { selectBlock, cardOf, repaintChanged } from './canvas.js'
import {
  IMPORT_OK_TYPES, autoformatRule, convertedFields, conversionLosesContent, looksLikeMarkdown,
  importPlacement, countText
} from './markdown-editing-logic.js'

/** Put a collapsed caret at the end of an input or editable region (failures ignored). */
export function placeCaretEnd (el) {
  try {
    el.focus()
    if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') {
      const n = el.value.length
      el.setSelectionRange(n, n)
      return
    }
    const range = document.createRange()
    range.selectNodeContents(el)
    range.collapse(false)
    const sel = window.getSelection()
    sel.removeAllRanges()
    sel.addRange(range)
  } catch {}
}

function focusConverted (block) {
  const card = cardOf(block.id)
  const target = block.type === 'heading'
    ? card?.querySelector('.be-h-text')
    : block.type === 'quote' ? card?.querySelector('.be-quote-ce') : null
  if (target) placeCaretEnd(target)
}

/**
 * The text editor's key handler: Space after "#", "##", "###", ">" or a
 * rule of "-", "*" or "_" at the start of the block converts it. Returns
 * true when it converted (the Space is then suppressed).
 */
export function maybeAutoformat (e, block, editable) {
  if (e.key !== ' ' || e.isComposing || e.ctrlKey || e.metaKey || e.altKey) return false
  if (!block || block.type !== 'text' || !editable) return false
  const sel = window.getSelection()
  if (!sel || !sel.rangeCount || !sel.isCollapsed) return false
  const caret = sel.getRangeAt(0)
  if (!editable.contains(caret.startContainer)) return false
  const before = document.createRange()
  before.selectNodeContents(editable)
  before.setEnd(caret.startContainer, caret.startOffset)
  const token = before.toString()
  // The browser types a no-break space where a plain one would collapse; the
  // heading's one-line field has no such need.
  const whole = editable.textContent.replace(/\u00a0/g, ' ')
  const rule = autoformatRule(token, whole)
  if (!rule) return false
  e.preventDefault()
  const html = editable.innerHTML
  // The heading and quote keep only the plain text: formatting, a link's
  // address or a footnote's reference would be gone for good, so a
  // paragraph with any markup stays one undo away.
  if (conversionLosesContent(html)) {
    block.html = html
    pushHistory()
  }
  const fields = convertedFields(rule, whole.slice(token.length), inlineMdToHtml)
  for (const key of Object.keys(block)) if (key !== 'id') delete block[key]
  Object.assign(block, fields)
  // Changed in place: its card is rebuilt, the others are kept.
  repaintChanged([block.id])
  selectBlock(block.id)
  markDirty()
  // At once, in this key's handler: keys typed before a later turn would land
  // on the card just removed and be lost.
  focusConverted(block)
  return true
}

/**
 * Imports Markdown `text` as blocks after block `afterId` (an empty text
 * block is replaced; none: at the end). Resolves to the number of blocks added.
 */
export async function importMarkdownText (text, afterId = null) {
  const markdown = String(text ?? '').trim()
  if (!markdown) return 0
  let answer
  try {
    answer = await api('/md-to-blocks', { method: 'POST', body: JSON.stringify({ markdown }) })
  } catch (err) {
    toast(`Could not import: ${err.message}`)
    return 0
  }
  const incoming = Array.isArray(answer?.blocks) ? answer.blocks : Array.isArray(answer?.doc?.blocks) ? answer.doc.blocks : []
  const fresh = incoming
    .filter(b => b && IMPORT_OK_TYPES.includes(b.type))
    .map(b => ({ ...b, id: mkId() }))
  if (!fresh.length) {
    toast('Nothing to import.')
    return 0
  }
  const list = ensureBlocks()
  const { index, replace } = importPlacement(list, afterId)
  list.splice(index, replace ? 1 : 0, ...fresh)
  selectBlock(fresh[0].id)
  markDirty()
  toast(countText('Imported', fresh.length, 'block'))
  return fresh.length
}

/** The text editor's paste handler: Markdown text becomes blocks; anything else pastes as usual. */
export function maybeMdPaste (e, block, editable) {
  const text = e.clipboardData?.getData('text/plain') || ''
  if (!looksLikeMarkdown(text)) return false
  e.preventDefault()
  // The paste lands where the editable shows it: keep the block's html current first.
  if (editable && block?.type === 'text') block.html = editable.innerHTML
  importMarkdownText(text, block?.id ?? null)
  return true
}
