// Drag reordering on a card's grip with pointer events, so mouse, pen and
// touch behave alike. Cards stay where they are during the drag (only the
// dragged one is translated); the single repaint on release reorders them.
import {
  isDragMove, dropIndexOf, isNoOpDrop, dropLineTop, autoScrollStep, CLICK_SWALLOW_MS
} from './drag-reorder-logic.js'
import { moveBlockBefore } from './block-list.js'
import { cardOf } from './canvas.js'

// The release of a drag would otherwise reach the card as a click and select it.
function swallowNextClick (win) {
  let timer = 0
  const done = () => {
    win.removeEventListener('click', swallow, true)
    win.clearTimeout(timer)
  }
  function swallow (e) {
    e.stopPropagation()
    e.preventDefault()
    done()
  }
  win.addEventListener('click', swallow, true)
  timer = win.setTimeout(done, CLICK_SWALLOW_MS)
}

/** Wire drag reordering on the grips (`.htag`) of the cards in `list`. */
export function installDragReorder (list, win = window) {
  let drag = null

  const pageRects = () => drag.cards.map(c => {
    const r = c.getBoundingClientRect()
    return { top: r.top + win.scrollY, bottom: r.bottom + win.scrollY }
  })

  function follow () {
    const pageY = drag.clientY + win.scrollY
    drag.card.style.transform = `translateY(${pageY - drag.startPageY}px)`
    drag.drop = dropIndexOf(pageRects(), pageY, drag.from)
    const base = list.getBoundingClientRect()
    const local = drag.cards.map(c => {
      const r = c.getBoundingClientRect()
      return { top: r.top - base.top, bottom: r.bottom - base.top }
    })
    const top = dropLineTop(local, drag.drop, drag.from)
    drag.line.hidden = top === null
    if (top !== null) drag.line.style.top = `${top}px`
  }

  function scrollLoop () {
    if (!drag || !drag.active) return
    const step = autoScrollStep(drag.clientY, win.innerHeight)
    if (step) {
      win.scrollBy(0, step)
      follow()
    }
    drag.frame = win.requestAnimationFrame(scrollLoop)
  }

  function activate () {
    drag.active = true
    drag.card.classList.add('dragging')
    const line = document.createElement('div')
    line.className = 'dragline'
    line.hidden = true
    list.append(line)
    drag.line = line
    drag.frame = win.requestAnimationFrame(scrollLoop)
  }

  function finish (commit) {
    const d = drag
    drag = null
    win.cancelAnimationFrame(d.frame)
    try { d.grip.releasePointerCapture(d.pointerId) } catch {}
    d.line?.remove()
    d.card.style.transform = ''
    d.card.classList.remove('dragging')
    if (!d.active) return
    swallowNextClick(win)
    if (!commit || isNoOpDrop(d.drop, d.from)) return
    const id = d.card.dataset.id
    moveBlockBefore(id, d.drop < d.cards.length ? d.cards[d.drop].dataset.id : null)
    win.requestAnimationFrame(() => cardOf(id)?.scrollIntoView({ block: 'nearest' }))
  }

  list.addEventListener('pointerdown', e => {
    const grip = e.target.closest('.htag')
    if (!grip || !list.contains(grip) || e.button !== 0 || drag) return
    const card = grip.closest('.block[data-id]')
    const cards = [...list.querySelectorAll(':scope > .block[data-id]')]
    const from = cards.indexOf(card)
    if (from === -1) return
    drag = {
      grip, card, cards, from, drop: from, pointerId: e.pointerId, active: false, line: null, frame: 0,
      startY: e.clientY, startPageY: e.clientY + win.scrollY, clientY: e.clientY
    }
    try { grip.setPointerCapture(e.pointerId) } catch {}
  })
  list.addEventListener('pointermove', e => {
    if (!drag || e.pointerId !== drag.pointerId) return
    drag.clientY = e.clientY
    if (!drag.active) {
      if (!isDragMove(drag.startY, e.clientY)) return
      activate()
    }
    follow()
  })
  list.addEventListener('pointerup', e => { if (drag && e.pointerId === drag.pointerId) finish(true) })
  list.addEventListener('pointercancel', e => { if (drag && e.pointerId === drag.pointerId) finish(false) })
}
