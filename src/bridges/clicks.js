// What counts as a plain click on a link, shared by the link opener and the
// download saver so both leave the same clicks to the web view.

/** True for a primary-button click without Meta, Ctrl, Shift or Alt that no handler has cancelled. */
export function isPlainClick (event) {
  return !event.defaultPrevented && event.button === 0 &&
    !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey
}

/** The nearest link with an href around the click's target, or null. */
export function linkOf (event) {
  let node = event.target
  // A click on text inside a link reports the text node in some engines.
  if (node && node.nodeType !== 1) node = node.parentElement
  if (!node || typeof node.closest !== 'function') return null
  return node.closest('a[href], area[href]')
}

/** The link's address, resolved for HTML links; SVG links keep theirs in an animated value. */
export function hrefOf (link) {
  return typeof link.href === 'string' ? link.href : link.getAttribute('href')
}
