// The arithmetic of drag reordering, apart from the pointer handling so it
// can be checked without a browser. Positions are page coordinates (client
// position plus scroll), so a drag keeps its meaning while the page scrolls.

/** A press becomes a drag once the pointer has moved this far vertically. */
export const DRAG_THRESHOLD = 6
/** Auto-scroll runs while the pointer is this close to the top or bottom of the viewport. */
export const EDGE_ZONE = 60
/** Pixels scrolled per animation frame near an edge. */
export const SCROLL_STEP = 8
/** How long after a drag the next click is swallowed, at most. */
export const CLICK_SWALLOW_MS = 400

export const isDragMove = (startY, y) => Math.abs(y - startY) >= DRAG_THRESHOLD

/**
 * The drop index: in the card list taken when the drag started, the index of
 * the first card other than the dragged one whose vertical midpoint lies below
 * the pointer; the list length when there is none.
 * `cards` are {top, bottom} in page coordinates.
 */
export function dropIndexOf (cards, pointerY, fromIndex) {
  for (let i = 0; i < cards.length; i++) {
    if (i === fromIndex) continue
    const mid = (cards[i].top + cards[i].bottom) / 2
    if (mid > pointerY) return i
  }
  return cards.length
}

/** Dropping on the card's own slot or the one just below it changes nothing. */
export const isNoOpDrop = (drop, fromIndex) => drop === fromIndex || drop === fromIndex + 1

/** Where the moved block lands once it has been taken out of the list. */
export const insertionIndex = (drop, fromIndex) => (drop > fromIndex ? drop - 1 : drop)

/** A copy of `list` with the item at `fromIndex` moved to the drop index. */
export function moveByDrop (list, fromIndex, drop) {
  const out = list.slice()
  const [item] = out.splice(fromIndex, 1)
  out.splice(insertionIndex(drop, fromIndex), 0, item)
  return out
}

/**
 * The drop line's top inside the list, from the cards' {top, bottom} relative
 * to the list: 1 px above the card at the drop index, or the last card's
 * bottom; null when the line hides.
 */
export function dropLineTop (cards, drop, fromIndex) {
  if (isNoOpDrop(drop, fromIndex) || !cards.length) return null
  return drop < cards.length ? cards[drop].top - 1 : cards[cards.length - 1].bottom
}

/** The scroll per frame for a pointer at `clientY` in a viewport `height` high: -8, 0 or 8. */
export function autoScrollStep (clientY, height) {
  if (clientY < EDGE_ZONE) return -SCROLL_STEP
  if (clientY > height - EDGE_ZONE) return SCROLL_STEP
  return 0
}
