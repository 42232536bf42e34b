// Inline code on the selection of an editable region: on when the selection
// is plain text, off when it lies inside a code element of the region.

function codeAround (node, editable) {
  let el = node?.nodeType === 1 ? node : node?.parentElement
  while (el && el !== editable) {
    if (el.tagName === 'CODE') return el
    el = el.parentElement
  }
  return null
}

function selectContents (win, node) {
  const range = win.document.createRange()
  range.selectNodeContents(node)
  const sel = win.getSelection()
  sel.removeAllRanges()
  sel.addRange(range)
}

/**
 * Toggle inline code on the selection inside `editable`. Returns true when
 * the region changed; a missing or collapsed selection, one outside the
 * region, or a range the browser cannot split changes nothing.
 */
export function wrapInlineCode (editable, win = window) {
  const sel = win.getSelection()
  if (!editable || !sel || !sel.rangeCount || sel.isCollapsed) return false
  const range = sel.getRangeAt(0)
  if (!editable.contains(range.commonAncestorContainer)) return false
  const doc = win.document
  const code = codeAround(range.commonAncestorContainer, editable)
  if (code) {
    const text = doc.createTextNode(code.textContent)
    code.replaceWith(text)
    selectContents(win, text)
    return true
  }
  const wrapper = doc.createElement('code')
  try {
    // surroundContents refuses a range that half-selects an element before it
    // changes anything, so a refused split leaves the text as it was.
    range.surroundContents(wrapper)
  } catch {
    return false
  }
  editable.normalize()
  selectContents(win, wrapper)
  return true
}
