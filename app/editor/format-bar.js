// The format bar: Bold, Italic, Inline code and Link over a text selection
// inside a text or quote editable. Its buttons act on mouse-down with the
// default prevented, so the selection stays in the editable; each action ends
// by writing the editable's HTML back into its block and marking the post dirty.
import { tico } from '../ui/markup.js'
import { findBlock, markDirty } from './editor-state.js'
import { call, fnOf } from '../page-registry.js'
import { formatBarPosition } from './format-bar-layout.js'

export const FORMAT_BAR_ID = 'selFmt'
export const EDITABLE_SELECTOR = '.be-ce, .be-quote-ce'
// Just after the inline AI bar's own 140 ms, so the two never fight over the spot.
export const SHOW_DELAY_MS = 150

const linkOpen = () => Boolean(call('isLinkPopoverOpen', [], false))

// The browser's own bold and italic commands, then the sync.
const editingCommand = name => (ce, go) => {
  if (go) {
    document.execCommand(name)
    selFmtSync(ce)
  }
  return true
}

/**
 * Each action is a command `run(ce, go, bar)`: with `go` false it only
 * answers whether it would apply, which is how the buttons enable themselves
 * (inline code and links wait for the prose editors that provide them).
 */
const ACTIONS = [
  { id: 'bold', label: 'Bold', icon: 'bold', run: editingCommand('bold') },
  { id: 'italic', label: 'Italic', icon: 'italic', run: editingCommand('italic') },
  {
    id: 'code',
    label: 'Inline code',
    icon: 'code',
    run: (ce, go) => {
      const wrap = fnOf('wrapInlineCode')
      if (!wrap) return false
      if (go) {
        wrap(ce)
        selFmtSync(ce)
      }
      return true
    }
  },
  {
    id: 'link',
    label: 'Link',
    icon: 'link',
    run: (ce, go, host) => {
      const open = fnOf('openLinkPopover')
      if (!open) return false
      if (go) open(ce, host, () => selFmtSync(ce))
      return true
    }
  }
]

/** The editable holding the current selection, or null. */
export function selFmtCe () {
  const sel = window.getSelection()
  if (!sel || !sel.rangeCount) return null
  let node = sel.getRangeAt(0).commonAncestorContainer
  if (node.nodeType !== 1) node = node.parentElement
  const ce = node?.closest?.(EDITABLE_SELECTOR)
  return ce && ce.closest('#blockList') ? ce : null
}

/** Write `ce`'s HTML into the block whose card holds it, and mark the post dirty. */
export function selFmtSync (ce) {
  const id = ce?.closest('.block[data-id]')?.dataset.id
  const block = id ? findBlock(id) : null
  if (!block) return
  block.html = ce.innerHTML
  markDirty()
}

let bar = null
let showTimer = 0

/** The bar element, created on first use. */
export function selFmtBar () {
  if (bar) return bar
  bar = document.createElement('div')
  bar.id = FORMAT_BAR_ID
  bar.className = 'sel-fmt'
  bar.hidden = true
  bar.setAttribute('role', 'toolbar')
  bar.setAttribute('aria-label', 'Format')
  for (const a of ACTIONS) {
    const b = document.createElement('button')
    b.type = 'button'
    b.dataset.fmt = a.id
    b.title = a.label
    b.setAttribute('aria-label', a.label)
    b.innerHTML = tico(a.icon)
    b.addEventListener('mousedown', e => {
      e.preventDefault()
      const ce = selFmtCe()
      if (ce && a.run(ce, false, bar)) a.run(ce, true, bar)
    })
    bar.append(b)
  }
  document.body.append(bar)
  return bar
}

export function hideSelFmt () {
  clearTimeout(showTimer)
  if (bar && !linkOpen()) bar.hidden = true
}

function visibleRect (el) {
  if (!el || el.hidden) return null
  const r = el.getBoundingClientRect()
  return r.width || r.height ? r : null
}

/** Escape over the bar: its link popover first, else the bar itself. */
export function dismissSelFmt () {
  if (linkOpen()) call('closeLinkPopover')
  else hideSelFmt()
}

/** Lay the bar out over the current selection, or hide it when there is nothing to format. */
export function positionSelFmt () {
  if (linkOpen()) return
  const editorShown = document.getElementById('v-editor')?.classList.contains('on')
  const ce = editorShown ? selFmtCe() : null
  const sel = window.getSelection()
  const rect = ce && !sel.isCollapsed && sel.toString().trim() ? sel.getRangeAt(0).getBoundingClientRect() : null
  if (!rect || (!rect.width && !rect.height)) {
    if (bar) bar.hidden = true
    return
  }
  const el = selFmtBar()
  for (const b of el.querySelectorAll('button')) {
    const a = ACTIONS.find(x => x.id === b.dataset.fmt)
    b.disabled = !a.run(ce, false, el)
  }
  el.hidden = false
  const size = el.getBoundingClientRect()
  const ai = visibleRect(call('inlineAiBar', [], null))
  const { left, top } = formatBarPosition(rect, size, { width: window.innerWidth, height: window.innerHeight }, ai)
  el.style.left = `${left}px`
  el.style.top = `${top}px`
}

/** Wire the bar to the page: selection changes, scrolling, Escape and focus leaving. */
export function installFormatBar (doc = document) {
  doc.addEventListener('selectionchange', () => {
    clearTimeout(showTimer)
    showTimer = setTimeout(positionSelFmt, SHOW_DELAY_MS)
  })
  // Any scroller: the bar is fixed-positioned and would float away from its text.
  doc.addEventListener('scroll', hideSelFmt, true)
  doc.addEventListener('keydown', e => {
    if (e.key !== 'Escape' || !bar || bar.hidden) return
    dismissSelFmt()
  })
  doc.addEventListener('focusout', () => {
    setTimeout(() => {
      if (!bar || bar.hidden || linkOpen()) return
      const sel = window.getSelection()
      if (sel && !sel.isCollapsed && selFmtCe()) return
      bar.hidden = true
    }, 0)
  })
}
