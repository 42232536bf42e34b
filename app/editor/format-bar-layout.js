// Where the format bar sits, from rectangles in viewport coordinates.

export const BAR_GAP = 8
export const EDGE_MARGIN = 6

/**
 * {left, top} of a bar `bar` = {width, height} for the selection rectangle
 * `sel` in a viewport `view` = {width, height}. `aiBar`, the inline AI bar's
 * rectangle when it shows, is stacked under: the format bar goes above the
 * higher of the two, or below both when there is no room above.
 */
export function formatBarPosition (sel, bar, view, aiBar = null) {
  const maxLeft = Math.max(EDGE_MARGIN, view.width - bar.width - EDGE_MARGIN)
  const left = Math.min(maxLeft, Math.max(EDGE_MARGIN, sel.left + sel.width / 2 - bar.width / 2))
  const above = Math.min(sel.top, aiBar ? aiBar.top : Infinity) - BAR_GAP - bar.height
  if (above >= EDGE_MARGIN) return { left, top: above }
  const below = Math.max(sel.bottom, aiBar ? aiBar.bottom : -Infinity) + BAR_GAP
  return { left, top: Math.min(below, view.height - bar.height - EDGE_MARGIN) }
}
