// The slash menu: "/" typed into an empty text block lists the insert
// actions, typing after it filters them, and choosing one puts the new block
// where the trigger block was.
import { icon } from '../../ui/markup.js'
import { h, fragment } from '../../../src/shared/markup.js'
import { filterEntries, clampIndex, wrapIndex } from './slash-match.js'

export const SLASH_TEXTS = Object.freeze({ none: 'No matching block' })
export const SLASH_BLUR_MS = 120
const MENU_WIDTH_ROOM = 312

/** The menu's options for `shown` actions with `hi` highlighted, or the no-match line. */
export function slashMenuMarkup (shown, hi) {
  if (!shown.length) return h('div', { class: 'slash-none' }, SLASH_TEXTS.none)
  return fragment(shown.map((a, i) => h('div', { class: ['slash-item', i === hi && 'on'], role: 'option', 'aria-selected': String(i === hi), 'data-i': i },
    icon(a.icon), h('span', null, String(a.label ?? '')))))
}

const plainText = el => String(el.textContent ?? '').replace(/\u200b/g, '')

/**
 * The menu over `deps` {win, actions() → the insert actions that can run,
 * blocks() → the open document's list, renderBlocks, markDirty}.
 * Returns {wire(editable, block), close, isOpen}.
 */
export function makeSlashMenu ({ win, actions, blocks, renderBlocks, markDirty }) {
  const doc = win.document
  let menu = null
  // The open menu's state: its editable and block, the shown actions, the highlight.
  let state = null
  let choosing = false

  function menuEl () {
    if (menu) return menu
    menu = doc.createElement('div')
    menu.id = 'slashMenu'
    menu.className = 'slash-menu'
    menu.setAttribute('role', 'listbox')
    menu.hidden = true
    // A mouse-down keeps the caret in the block while the choice is made.
    menu.addEventListener('mousedown', e => {
      const item = e.target.closest?.('[data-i]')
      e.preventDefault()
      if (item && state) choose(state.shown[Number(item.dataset.i)])
    })
    doc.body.append(menu)
    return menu
  }

  function paint () {
    menuEl().innerHTML = String(slashMenuMarkup(state.shown, state.hi))
  }

  function place (editable) {
    const m = menuEl()
    const sel = win.getSelection()
    const caret = sel && sel.rangeCount ? sel.getRangeAt(0).getBoundingClientRect() : null
    const box = editable.getBoundingClientRect()
    const top = (caret && caret.height ? caret.bottom : box.bottom) + win.scrollY + 6
    const left = Math.min((caret && caret.width ? caret.left : box.left) + win.scrollX, win.scrollX + win.innerWidth - MENU_WIDTH_ROOM)
    m.style.top = `${top}px`
    m.style.left = `${Math.max(0, left)}px`
  }

  function filter (query) {
    state.query = query
    state.shown = filterEntries(actions(), query, { rank: true })
    state.hi = clampIndex(state.hi, state.shown.length)
    paint()
  }

  function open (editable, block) {
    state = { editable, block, query: '', shown: [], hi: 0 }
    filter('')
    menuEl().hidden = false
    place(editable)
  }

  function close () {
    state = null
    if (menu) menu.hidden = true
  }

  function choose (action) {
    if (!state || !action) return
    const { block } = state
    choosing = true
    try {
      close()
      block.html = ''
      const list = blocks()
      const at = list.indexOf(block)
      if (at !== -1) {
        // The trigger gives its place to the new block; no undo step of its own.
        list.splice(at, 1)
        renderBlocks()
        action.insert(at)
      } else {
        action.insert(null)
      }
      markDirty()
    } finally {
      choosing = false
    }
  }

  function setSlash (editable) {
    editable.textContent = '/'
    const range = doc.createRange()
    range.selectNodeContents(editable)
    range.collapse(false)
    const sel = win.getSelection()
    sel.removeAllRanges()
    sel.addRange(range)
    // The block editor's own input handler keeps the block in step.
    editable.dispatchEvent(new win.InputEvent('input', { bubbles: true, inputType: 'insertText', data: '/' }))
  }

  function wire (editable, block) {
    // Capturing on the editable itself: these keys must reach the menu
    // before the block editor's own Enter and Tab handling.
    editable.addEventListener('keydown', e => {
      const mine = state && state.editable === editable
      if (!mine) {
        if (e.key !== '/' || e.isComposing || e.ctrlKey || e.metaKey || e.altKey) return
        if (plainText(editable).trim() !== '') return
        e.preventDefault()
        e.stopImmediatePropagation()
        setSlash(editable)
        open(editable, block)
        return
      }
      if (e.isComposing) return
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault()
        e.stopImmediatePropagation()
        state.hi = wrapIndex(state.hi, e.key === 'ArrowDown' ? 1 : -1, state.shown.length)
        paint()
      } else if (e.key === 'Enter' || e.key === 'Tab') {
        e.preventDefault()
        e.stopImmediatePropagation()
        choose(state.shown[state.hi])
      }
    }, true)
    editable.addEventListener('input', () => {
      if (!state || state.editable !== editable) return
      const text = plainText(editable)
      if (!text.startsWith('/')) close()
      else filter(text.slice(1))
    })
    editable.addEventListener('focusout', () => {
      win.setTimeout(() => {
        if (!choosing && state && state.editable === editable && doc.activeElement !== editable) close()
      }, SLASH_BLUR_MS)
    })
  }

  return { wire, close, isOpen: () => Boolean(state) }
}
