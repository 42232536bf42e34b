// The block canvas `blockList`: a card per block with an insertion divider
// before each and one at the end. `renderBlocks` rebuilds every card from
// the document; it is a replaceable binding (the compose bar wraps it to
// redraw its decorations), and every caller goes through the current one.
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
// the 2 MB icon sprite per card made a 500-block repaint about six times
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
  grip.append(gripIcon(), document.createTextNode(String(block.type) + (selected ? ' · selected' : '')))
  card.append(grip, editorBody(block, selected))
  return card
}

function paintCanvas () {
  const list = canvasEl()
  if (!list) return
  const frag = document.createDocumentFragment()
  blocks().forEach((block, i) => frag.append(insertDivider(i), renderBlockEl(block)))
  frag.append(insertDivider(null))
  list.replaceChildren(frag)
  call('renumberCiteMarkers')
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

/** Select block `id` and repaint; with the compose bar on, bind the block to it instead. */
export function selectBlock (id) {
  if (call('isChatOn', [], false)) {
    editor.selectedId = null
    call('chatBind', [id])
  } else {
    editor.selectedId = id
  }
  renderBlocks()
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
    renderBlocks()
  })
}
