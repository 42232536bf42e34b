// The editor bodies of heading, text, quote, divider and raw blocks. Each
// edits its block in place and calls markDirty; none repaints the canvas for
// a field edit, and clicks inside a field never reach the card.

export const PROSE_TEXTS = Object.freeze({
  heading: 'Heading text…',
  text: 'Write something…  ( / for blocks )',
  quote: 'Quote text…',
  cite: '— Source (optional)',
  raw: 'Raw HTML / markdown…',
  browse: '❝ Browse library',
  browseTip: 'Browse a curated library of quotes'
})

export const HEADING_LEVELS = Object.freeze([2, 3, 4])

/** The level a stored heading shows as: the nearest of 2, 3 and 4. */
export function headingLevel (value) {
  const n = Number(value)
  if (!Number.isFinite(n)) return 2
  return Math.min(4, Math.max(2, Math.round(n)))
}

const keepClicks = el => {
  el.addEventListener('click', e => e.stopPropagation())
  return el
}

/**
 * The editors over `deps`: {doc, markDirty, sanitiseHtml, renumber() (the
 * citation markers across the post), onKeydown(e, block, editable) (the
 * type-to-convert handler), onPaste(e, block, editable) (the Markdown paste
 * handler), wireSlash(editable, block) (the slash menu), quoteLibrary() → open(block) or null}. Returns {heading, text,
 * quote, divider, raw}, each (block) → element.
 */
export function makeProseEditors (deps) {
  const { doc, markDirty, sanitiseHtml } = deps
  const call = (fn, ...args) => (typeof fn === 'function' ? fn(...args) : undefined)

  function heading (block) {
    const body = doc.createElement('div')
    body.className = 'be-heading'
    const seg = doc.createElement('div')
    seg.className = 'seg be-h-seg'
    seg.setAttribute('role', 'group')
    seg.setAttribute('aria-label', 'Heading level')
    const input = doc.createElement('input')
    input.type = 'text'
    input.value = block.text ?? ''
    input.placeholder = block.ph || PROSE_TEXTS.heading
    input.setAttribute('aria-label', 'Heading text')
    const shown = headingLevel(block.level)
    const sizeClass = level => `be-h-text h${level}`
    input.className = sizeClass(shown)
    for (const level of HEADING_LEVELS) {
      const b = doc.createElement('button')
      b.type = 'button'
      b.textContent = `H${level}`
      b.dataset.level = String(level)
      if (level === shown) b.classList.add('on')
      b.addEventListener('click', e => {
        e.stopPropagation()
        block.level = level
        markDirty()
        input.className = sizeClass(level)
        for (const other of seg.children) other.classList.toggle('on', other === b)
      })
      seg.append(b)
    }
    input.addEventListener('input', () => {
      block.text = input.value
      markDirty()
    })
    keepClicks(input)
    body.append(seg, input)
    return body
  }

  function text (block) {
    const ce = doc.createElement('div')
    ce.className = 'be-ce'
    ce.contentEditable = 'true'
    ce.setAttribute('role', 'textbox')
    ce.setAttribute('aria-multiline', 'true')
    ce.dataset.ph = block.ph || PROSE_TEXTS.text
    ce.innerHTML = sanitiseHtml(block.html)
    ce.addEventListener('input', () => {
      block.html = ce.innerHTML
      markDirty()
      call(deps.renumber)
    })
    ce.addEventListener('keydown', e => call(deps.onKeydown, e, block, ce))
    ce.addEventListener('paste', e => {
      if (call(deps.onPaste, e, block, ce)) return
      pasteChecked(e)
    })
    call(deps.wireSlash, ce, block)
    return keepClicks(ce)
  }

  // A paste that is not Markdown still never brings the clipboard's markup in
  // unchecked: its HTML goes through the prose sanitiser first.
  // insertHTML fires input, which writes the block.
  function pasteChecked (e) {
    const html = e.clipboardData?.getData('text/html')
    if (!html) return
    e.preventDefault()
    doc.execCommand('insertHTML', false, sanitiseHtml(html))
  }

  function quote (block) {
    const body = doc.createElement('div')
    body.className = 'be-quote'
    const ce = doc.createElement('blockquote')
    ce.className = 'be-quote-ce'
    ce.contentEditable = 'true'
    ce.setAttribute('role', 'textbox')
    ce.setAttribute('aria-multiline', 'true')
    ce.dataset.ph = block.ph || PROSE_TEXTS.quote
    // An older quote kept plain text only; show it as text, never as markup.
    if (typeof block.html === 'string') ce.innerHTML = sanitiseHtml(block.html)
    else ce.textContent = block.text ?? ''
    ce.addEventListener('input', () => {
      block.html = ce.innerHTML
      markDirty()
    })
    ce.addEventListener('paste', e => pasteChecked(e))
    const cite = doc.createElement('input')
    cite.type = 'text'
    cite.className = 'be-quote-cite'
    cite.placeholder = PROSE_TEXTS.cite
    cite.setAttribute('aria-label', 'Quote source')
    cite.value = block.cite ?? ''
    cite.addEventListener('input', () => {
      block.cite = cite.value
      markDirty()
    })
    body.append(keepClicks(ce), keepClicks(cite))
    const library = call(deps.quoteLibrary)
    if (typeof library === 'function') {
      const browse = doc.createElement('button')
      browse.type = 'button'
      browse.className = 'btn ghost be-quote-lib'
      browse.textContent = PROSE_TEXTS.browse
      browse.title = PROSE_TEXTS.browseTip
      browse.addEventListener('click', e => { e.stopPropagation(); library(block) })
      body.append(browse)
    }
    return body
  }

  function divider () {
    const hr = doc.createElement('hr')
    hr.className = 'be-divider'
    return hr
  }

  function raw (block) {
    const area = doc.createElement('textarea')
    area.className = 'be-raw'
    area.placeholder = PROSE_TEXTS.raw
    area.setAttribute('aria-label', 'Raw HTML or Markdown')
    area.spellcheck = false
    area.value = block.content ?? ''
    area.addEventListener('input', () => {
      block.content = area.value
      markDirty()
    })
    return keepClicks(area)
  }

  return { heading, text, quote, divider, raw }
}
