// The phone keyboard band: while the on-screen keyboard covers the lower part
// of a phone screen in the editor, keep the edited line visible above it, pin
// the editor bar to the visible top, and put the page back when it closes.
// Every step is best-effort: a failure here must never break typing.

/** The keyboard counts as open when it takes more than this many pixels. */
export const KEYBOARD_OPEN_PX = 80
export const CARET_MARGIN_PX = 20
export const PHONE_QUERY = '(max-width: 640px)'
/** The editor's editable fields: title, text and quote editors, heading text, raw text areas. */
export const EDITOR_FIELDS = '#v-editor :is(#editorTitle, .be-ce, .be-quote-ce, .be-h-text, textarea.be-raw)'
export const RAW_FIELDS = 'textarea.be-raw'
/** The editor's top bar carries class "ed-bar". */
export const EDITOR_BAR = '#v-editor .ed-bar'

/** Keyboard height: what the visual viewport loses at the bottom of the window, never below 0. */
export function keyboardHeight ({ innerHeight, vvHeight, vvOffsetTop }) {
  return Math.max(0, innerHeight - vvHeight - vvOffsetTop)
}

/**
 * How far to scroll the window so the caret sits in the visible band, which
 * runs from the visual viewport's top plus the bar's bottom (measured from
 * that top) plus the margin, to the viewport's bottom less the margin.
 * Positive scrolls down; moves of 1px or less come back as 0.
 */
export function caretScrollDelta ({ caretTop, caretBottom, vvTop, vvHeight, barBottom = 0, margin = CARET_MARGIN_PX }) {
  const bandTop = vvTop + barBottom + margin
  const bandBottom = vvTop + vvHeight - margin
  let d = 0
  if (caretBottom > bandBottom) d = caretBottom - bandBottom
  else if (caretTop < bandTop) d = caretTop - bandTop
  return Math.abs(d) <= 1 ? 0 : d
}

const guard = fn => { try { fn() } catch {} }

/**
 * Install the band on `win`. The visual viewport is read once, here. Options
 * name the editor's fields and bar (defaults above) for markup that differs.
 */
export function installKeyboardBand ({
  win = window, fields = EDITOR_FIELDS, rawFields = RAW_FIELDS, bar = EDITOR_BAR, phoneQuery = PHONE_QUERY
} = {}) {
  const doc = win.document
  const vv = win.visualViewport || null
  let open = false
  let savedScroll = null
  let caretTimer = null
  let leaveTimer = null

  const applies = () => win.matchMedia(phoneQuery).matches && doc.body.classList.contains('editor-open')
  const fieldOf = el => (el && el.nodeType === 1 && el.closest(fields)) || null
  const barEl = () => doc.querySelector(bar)
  const reducedMotion = () => win.matchMedia('(prefers-reduced-motion: reduce)').matches

  function setBand (px) {
    doc.documentElement.style.setProperty('--kb', `${px}px`)
    doc.body.classList.toggle('kb-open', px > 0)
  }
  function pinBar (offset) {
    const b = barEl()
    if (b) b.style.transform = offset > 0 ? `translateY(${offset}px)` : ''
  }
  function restoreScroll () {
    if (savedScroll === null) return
    const top = savedScroll
    savedScroll = null
    win.scrollTo({ top, behavior: reducedMotion() ? 'auto' : 'smooth' })
  }
  function grow (ta) {
    ta.style.height = 'auto'
    ta.style.height = `${ta.scrollHeight}px`
  }

  function caretRect (field) {
    const sel = doc.getSelection()
    if (sel && sel.rangeCount && field.contains(sel.anchorNode)) {
      const r = sel.getRangeAt(0).getClientRects()[0]
      if (r && r.height > 0) return r
    }
    const bottom = field.getBoundingClientRect().bottom
    return { top: bottom, bottom }
  }

  function keepCaretVisible () {
    const field = fieldOf(doc.activeElement)
    if (!field) return
    if (!vv) {
      field.scrollIntoView({ block: 'nearest' })
      return
    }
    const r = caretRect(field)
    const b = barEl()
    const barBottom = b ? Math.max(0, b.getBoundingClientRect().bottom - vv.offsetTop) : 0
    const d = caretScrollDelta({ caretTop: r.top, caretBottom: r.bottom, vvTop: vv.offsetTop, vvHeight: vv.height, barBottom })
    if (d) win.scrollBy(0, d)
  }

  function onViewport () {
    if (!vv || !applies()) return
    const h = keyboardHeight({ innerHeight: win.innerHeight, vvHeight: vv.height, vvOffsetTop: vv.offsetTop })
    const nowOpen = h > KEYBOARD_OPEN_PX
    if (nowOpen && !open) savedScroll = win.scrollY
    setBand(nowOpen ? h : 0)
    pinBar(nowOpen ? vv.offsetTop : 0)
    const closing = open && !nowOpen
    open = nowOpen
    if (nowOpen) keepCaretVisible()
    else if (closing) restoreScroll()
  }

  if (vv) {
    vv.addEventListener('resize', () => guard(onViewport))
    vv.addEventListener('scroll', () => guard(onViewport))
  }

  doc.addEventListener('focusin', e => guard(() => {
    const field = fieldOf(e.target)
    if (!field || !applies()) return
    win.clearTimeout(leaveTimer)
    if (field.matches(rawFields)) grow(field)
    win.setTimeout(() => guard(() => {
      if (vv) {
        onViewport()
        keepCaretVisible()
      } else {
        field.scrollIntoView({ block: 'center' })
      }
    }), vv ? 60 : 0)
  }))

  doc.addEventListener('input', e => guard(() => {
    if (e.target.matches?.(rawFields) && fieldOf(e.target) && applies()) grow(e.target)
  }))

  doc.addEventListener('focusout', e => guard(() => {
    if (!fieldOf(e.target)) return
    win.clearTimeout(leaveTimer)
    leaveTimer = win.setTimeout(() => guard(() => {
      if (fieldOf(doc.activeElement)) return
      const active = open || savedScroll !== null || doc.body.classList.contains('kb-open')
      if (!active) return
      setBand(0)
      pinBar(0)
      open = false
      restoreScroll()
    }), 80)
  }))

  doc.addEventListener('selectionchange', () => {
    if (caretTimer !== null || !doc.body.classList.contains('kb-open')) return
    caretTimer = win.setTimeout(() => {
      caretTimer = null
      guard(keepCaretVisible)
    }, 90)
  })
}
