// The block canvas `blockList`: a card per block with an insertion divider
// before each and one at the end. `renderBlocks` rebuilds every card from
// the document; it is a replaceable binding (the compose bar wraps it to
// redraw its decorations), and every caller goes through the current one.
// Structural changes and selection repaint through the same binding but keep
// the cards of untouched blocks (keyed by block id), so a 500-block post does
// not rebuild 500 cards per insert and the caret stays where the author is.
import { editor, blocks } from './editor-state.js'
import { blockEditor, readOnlyBody } from './block-editors.js'
import { call, fnOf, provide } from '../page-registry.js'

export const CANVAS_ID = 'blockList'
export const canvasEl = () => document.getElementById(CANVAS_ID)

/** The card of block `id` on the canvas, or null. */
export function cardOf (id) {
  const list = canvasEl()
  return list ? list.querySelector(`:scope > .block[data-id="${CSS.escape(String(id))}"]`) : null
}

// The grip icon is drawn in the page and cloned per card: a reference into
// the full 2 MB icon sprite per card made a 500-block repaint about six times
// slower in Chromium (bench/editor.bench.mjs).
const GRIP_ICON = '<svg class="tico" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' +
  ['M8 5', 'M8 12', 'M8 19', 'M14 5', 'M14 12', 'M14 19'].map(m => `<path d="${m}a1 1 0 1 0 2 0a1 1 0 1 0 -2 0"/>`).join('') + '</svg>'
let gripTemplate = null
function gripIcon () {
  if (!gripTemplate) {
    const t = document.createElement('template')
    t.innerHTML = GRIP_ICON
    gripTemplate = t.content.firstChild
  }
  return gripTemplate.cloneNode(true)
}

const dividers = new Map()
// One parsed divider per label, cloned for each slot.
function insertDivider (index) {
  const label = index === null ? 'Add block at end' : 'Insert block here'
  if (!dividers.has(label)) {
    const t = document.createElement('template')
    t.innerHTML = `<div class="adddiv"><span class="adddiv-line"></span><button type="button" class="adddiv-btn" title="${label}" aria-label="${label}">+</button><span class="adddiv-line"></span></div>`
    dividers.set(label, t.content.firstChild)
  }
  const d = dividers.get(label).cloneNode(true)
  d.dataset.at = index === null ? 'end' : String(index)
  return d
}

function editorBody (block, selected) {
  try {
    return blockEditor(document, block, selected)
  } catch (err) {
    // One faulty type editor must not blank the whole canvas.
    console.error(err)
    return readOnlyBody(document, block)
  }
}

// The block object each card was built from: a card is kept only while its
// block is the very same object, since the editor body writes into it.
const builtFrom = new WeakMap()
const gripLabel = (block, selected) => String(block.type) + (selected ? ' · selected' : '')

/** The card of `block`: the grip label, then its type's editor body. */
export function renderBlockEl (block) {
  const selected = block.id === editor.selectedId
  const card = document.createElement('div')
  card.className = selected ? 'block sel' : 'block'
  card.dataset.id = block.id
  const grip = document.createElement('div')
  grip.className = 'htag'
  grip.title = 'Drag to reorder'
  grip.setAttribute('aria-label', 'Drag to reorder')
  grip.append(gripIcon(), document.createTextNode(gripLabel(block, selected)))
  card.append(grip, editorBody(block, selected))
  builtFrom.set(card, block)
  return card
}

/** Show a kept card as selected or not: a class and the grip's words, nothing rebuilt. */
function markSelected (card, block) {
  const selected = block.id === editor.selectedId
  if (card.classList.contains('sel') === selected) return
  card.classList.toggle('sel', selected)
  const words = card.querySelector(':scope > .htag')?.lastChild
  if (words && words.nodeType === 3) words.data = gripLabel(block, selected)
}

function rebuildCanvas (list) {
  const frag = document.createDocumentFragment()
  blocks().forEach((block, i) => frag.append(insertDivider(i), renderBlockEl(block)))
  frag.append(insertDivider(null))
  list.replaceChildren(frag)
}

/** Indices (into `seq`) of a longest increasing run of `seq`: the cards that may stay where they are. */
function longestRun (seq) {
  const tails = []
  const prev = new Array(seq.length)
  for (let i = 0; i < seq.length; i++) {
    let lo = 0
    let hi = tails.length
    while (lo < hi) {
      const mid = (lo + hi) >> 1
      if (seq[tails[mid]] < seq[i]) lo = mid + 1
      else hi = mid
    }
    prev[i] = lo > 0 ? tails[lo - 1] : -1
    tails[lo] = i
  }
  const keep = new Set()
  for (let i = tails.length ? tails[tails.length - 1] : -1; i !== -1; i = prev[i]) keep.add(i)
  return keep
}

// Each card travels with the divider in front of it; the end divider stays last.
function keyedRepaint (list, changed) {
  const old = new Map()
  const order = []
  for (const el of list.children) {
    if (!el.classList.contains('block') || !el.dataset.id) continue
    const divider = el.previousElementSibling?.classList.contains('adddiv') ? el.previousElementSibling : null
    if (!old.has(el.dataset.id)) { old.set(el.dataset.id, { card: el, divider }); order.push(el.dataset.id) }
  }
  const endDivider = [...list.children].reverse().find(el => el.classList.contains('adddiv') && el.dataset.at === 'end') || insertDivider(null)
  const wanted = blocks()
  const units = []
  const used = new Set()
  wanted.forEach((block, i) => {
    const unit = old.get(block.id)
    if (unit && unit.divider && !used.has(block.id) && !changed.has(block.id) && builtFrom.get(unit.card) === block) {
      used.add(block.id)
      markSelected(unit.card, block)
      units.push({ ...unit, at: i, kept: true })
    } else {
      units.push({ card: renderBlockEl(block), divider: insertDivider(i), at: i, kept: false })
    }
  })
  // Whatever else sits in the canvas goes, as a full rebuild would drop it.
  const wantedNodes = new Set([endDivider])
  for (const u of units) wantedNodes.add(u.card).add(u.divider)
  for (const el of [...list.children]) if (!wantedNodes.has(el)) el.remove()
  // Move as few kept cards as possible: those outside the longest run that
  // is already in order (moving a card would drop the focus inside it).
  const kept = units.filter(u => u.kept)
  const position = new Map(order.map((id, i) => [id, i]))
  const seq = kept.map(u => position.get(u.card.dataset.id))
  let stays = new Set([...longestRun(seq)].map(i => kept[i]))
  // The card holding the focus stays put, even if that moves one card more.
  const f = kept.findIndex(u => u.card.contains(document.activeElement))
  if (f !== -1 && !stays.has(kept[f])) {
    const left = kept.map((u, i) => i).filter(i => i < f && seq[i] < seq[f])
    const right = kept.map((u, i) => i).filter(i => i > f && seq[i] > seq[f])
    stays = new Set([kept[f]])
    for (const i of longestRun(left.map(i => seq[i]))) stays.add(kept[left[i]])
    for (const i of longestRun(right.map(i => seq[i]))) stays.add(kept[right[i]])
  }
  if (endDivider.parentNode !== list || list.lastElementChild !== endDivider) list.append(endDivider)
  let next = endDivider
  for (let i = units.length - 1; i >= 0; i--) {
    const u = units[i]
    if (!stays.has(u)) {
      list.insertBefore(u.card, next)
      list.insertBefore(u.divider, u.card)
    }
    u.divider.dataset.at = String(u.at)
    next = u.divider
  }
}

// One repaint may keep the cards of untouched blocks: the ids of blocks that
// changed (their cards are rebuilt), or null for a full rebuild.
let keepCards = null

function paintCanvas () {
  const list = canvasEl()
  if (!list) return
  if (keepCards) keyedRepaint(list, keepCards)
  else rebuildCanvas(list)
  call('renumberCiteMarkers')
}

/**
 * Repaint after a structural change through the current binding, keeping the
 * card of every block that is still the same object and not listed in
 * `changedIds` (blocks changed in place must be listed).
 */
export function repaintChanged (changedIds = []) {
  const outer = keepCards
  keepCards = new Set([...(outer || []), ...changedIds])
  try {
    renderBlocks()
  } finally {
    keepCards = outer
  }
}

// The binding is the registry's renderBlocks: a wrapper assigned to
// window.renderBlocks (it calls the one it replaced) is what every caller runs.
provide('renderBlocks', paintCanvas)

/** Repaint the whole canvas through the current binding. */
export const renderBlocks = () => (fnOf('renderBlocks') || paintCanvas)()

/** Replace one block's card in place; without a card on the canvas, repaint it all. */
export function rerenderBlock (block) {
  const old = block ? cardOf(block.id) : null
  if (!old) return renderBlocks()
  old.replaceWith(renderBlockEl(block))
}

/**
 * Select block `id` and repaint (the selection is a class on the kept cards);
 * with the compose bar on, bind the block to it instead.
 */
export function selectBlock (id) {
  if (call('isChatOn', [], false)) {
    editor.selectedId = null
    call('chatBind', [id])
  } else {
    editor.selectedId = id
  }
  repaintChanged()
}

/**
 * Wire the canvas's clicks: a card selects itself, an insertion divider asks
 * `insertAt(index or null)`, the bare canvas clears the selection.
 */
export function installCanvasClicks (list, insertAt) {
  list.addEventListener('click', e => {
    const add = e.target.closest('.adddiv-btn')
    if (add && list.contains(add)) {
      const at = add.parentElement.dataset.at
      insertAt(at === 'end' ? null : Number(at))
      return
    }
    const card = e.target.closest('.block[data-id]')
    if (card && card.parentElement === list) {
      selectBlock(card.dataset.id)
      return
    }
    if (e.target.closest('.adddiv')) return
    editor.selectedId = null
    repaintChanged()
  })
}
