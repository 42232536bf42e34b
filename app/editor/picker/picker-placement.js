// Where the block picker shows: a popover under (or above) its anchor on a
// wide window with a fine pointer, otherwise the bottom sheet.

export const POPOVER_MIN_WINDOW = 900
export const POPOVER_MAX_WIDTH = 560
export const POPOVER_HEIGHT = 340
const EDGE = 12
const GAP = 8

/**
 * `anchor` {left, top, right, bottom} or null, `win` {width, height, finePointer}.
 * Returns {mode: 'sheet'} or {mode: 'popover', left, top, width}.
 */
export function pickerPlacement (anchor, win) {
  if (!anchor || win.width < POPOVER_MIN_WINDOW || !win.finePointer) return { mode: 'sheet' }
  const width = Math.min(POPOVER_MAX_WIDTH, win.width * 0.92)
  const centre = (anchor.left + anchor.right) / 2
  const left = Math.min(Math.max(EDGE, centre - width / 2), win.width - width - EDGE)
  let top = anchor.bottom + GAP
  if (top + POPOVER_HEIGHT > win.height - EDGE) top = Math.max(EDGE, anchor.top - GAP - POPOVER_HEIGHT)
  return { mode: 'popover', left, top, width }
}
