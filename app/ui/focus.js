// What keyboard focus can land on, for the focus hand-over and the Tab trap.

/** Enabled buttons that are not hidden, links with an address, enabled fields, and anything tabbable by index. */
export const FOCUSABLE_SELECTOR = [
  'button:not([disabled]):not([hidden])',
  'a[href]',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])'
].join(', ')

/** The focusable elements inside `container`, in document order. */
export const focusablesIn = container => [...container.querySelectorAll(FOCUSABLE_SELECTOR)]

/** An element with neither width nor height is not on screen (display none, collapsed, detached). */
export function isOnScreen (el) {
  const r = el.getBoundingClientRect()
  return r.width > 0 || r.height > 0
}

/** The first focusable element of `container` that is on screen, or null. */
export const firstFocusable = container => focusablesIn(container).find(isOnScreen) ?? null
