// The bridges' own notices, in the page's notice element: the core runs
// before the page script and cannot reach its notice function.
export const NOTICE_MS = 3000

/** A notice function over `win`'s element `toast`: show, then hide after 3 s; a newer notice restarts the time. */
export function makeNotice (win) {
  let timer = null
  return function notice (text) {
    const el = win.document.getElementById('toast')
    if (!el) return
    el.textContent = text
    el.classList.add('show')
    if (timer !== null) win.clearTimeout(timer)
    timer = win.setTimeout(() => {
      timer = null
      el.classList.remove('show')
    }, NOTICE_MS)
  }
}
