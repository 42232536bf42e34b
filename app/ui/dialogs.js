// The error dialog, the shared confirm/prompt dialog and busy buttons. The
// page never uses the browser's own confirm and prompt boxes: one element
// serves every question, and every open resets it completely.
import { classifyError, ERROR_KINDS, lookOfKind } from '../net/classify-error.js'

export const COPIED_TEXT = 'Details copied'
export const COPY_FAILED_TEXT = 'Copy failed'

/**
 * A classified error carries one of the five kinds and its detail text. Core
 * errors may carry a `kind` of their own ("rate_limit", sign-in kinds); those
 * still need classifying before the dialog can title them.
 */
export const isClassified = err =>
  err !== null && typeof err === 'object' && ERROR_KINDS.includes(err.kind) &&
  typeof err.message === 'string' && typeof err.detail === 'string'

const asError = value => (value !== null && typeof value === 'object' && 'message' in value)
  ? value
  : new Error(String(value))

/** The three lines Copy details writes: kind · status (— for none), message, detail. */
export function detailsText (err) {
  return `${err.kind} · ${err.status || '—'}\n${err.message}\n${err.detail}`.trim()
}

/**
 * The error dialog over `win`'s document. `toast` shows the message when the
 * page has no dialog element. Returns {showError(err, {onRetry, title}), closeError()}.
 */
export function makeErrorDialog ({ win, toast }) {
  const doc = win.document
  const el = id => doc.getElementById(id)
  let retryAction = null
  let shown = null
  let wired = false

  const isOpen = () => !el('errOverlay').hidden

  function closeError () {
    const overlay = el('errOverlay')
    if (!overlay) return
    overlay.hidden = true
    doc.removeEventListener('keydown', onKey, true)
  }

  function onKey (e) {
    if (e.key !== 'Escape' || !isOpen()) return
    // The shared dialog, when it sits over this one, takes Escape first.
    const shared = el('brixDlg')
    if (shared && !shared.hidden) return
    e.preventDefault()
    e.stopPropagation()
    closeError()
  }

  async function copyDetails () {
    try {
      await win.navigator.clipboard.writeText(detailsText(shown))
      toast(COPIED_TEXT)
    } catch {
      toast(COPY_FAILED_TEXT)
    }
  }

  function wire () {
    if (wired) return
    wired = true
    el('errClose').addEventListener('click', closeError)
    el('errDismiss').addEventListener('click', closeError)
    el('errOverlay').addEventListener('click', e => { if (e.target === e.currentTarget) closeError() })
    el('errCopy').addEventListener('click', copyDetails)
    el('errRetry').addEventListener('click', () => {
      const action = retryAction
      closeError()
      if (typeof action === 'function') action()
    })
  }

  function showError (value, { onRetry, title } = {}) {
    const err = isClassified(value) ? value : classifyError({ raw: asError(value) })
    const overlay = el('errOverlay')
    if (!overlay) {
      toast(err.message)
      return err
    }
    wire()
    shown = err
    const look = lookOfKind(err.kind)
    el('errTitle').textContent = title || look.title
    el('errIco').textContent = look.icon
    el('errMsg').textContent = err.message
    const detail = el('errDetail')
    const showDetail = err.detail !== '' && err.detail !== err.message
    detail.textContent = showDetail ? err.detail : ''
    detail.hidden = !showDetail
    // The last caller owns Retry; without an action it is hidden and unbound.
    retryAction = typeof onRetry === 'function' ? onRetry : null
    const retry = el('errRetry')
    retry.hidden = retryAction === null
    overlay.hidden = false
    doc.addEventListener('keydown', onKey, true)
    win.requestAnimationFrame(() => {
      if (!isOpen()) return
      ;(retry.hidden ? el('errClose') : retry).focus()
    })
    return err
  }

  return { showError, closeError }
}

/**
 * The shared dialog over `win`'s document.
 * brixConfirm({title, text, okText, cancelText, danger}) → true or false;
 * brixPrompt({title, text, value, placeholder, okText, cancelText}) → the text
 * as typed (untrimmed, possibly ""), or null when cancelled.
 */
export function makeSharedDialog ({ win }) {
  const doc = win.document
  const el = id => doc.getElementById(id)
  let settleOpen = null
  let cancelOpen = null

  function ask (prompt, { title, text, value, placeholder, okText, cancelText, danger } = {}) {
    // A question still open when another starts is answered as cancelled, so
    // no caller is left waiting for ever.
    if (cancelOpen) cancelOpen()
    const dlg = el('brixDlg')
    const input = el('hdInput')
    const ok = el('hdOk')
    const para = el('hdText')
    el('hdTitle').textContent = title ?? ''
    para.textContent = text ?? ''
    para.hidden = !text
    input.hidden = !prompt
    input.value = prompt ? String(value ?? '') : ''
    if (prompt && placeholder) input.placeholder = placeholder
    else input.removeAttribute('placeholder')
    ok.textContent = okText || 'OK'
    el('hdCancel').textContent = cancelText || 'Cancel'
    ok.classList.toggle('danger', Boolean(danger))

    return new Promise(resolve => {
      const cancelled = prompt ? null : false
      const listeners = []
      const listen = (target, type, fn, capture = false) => {
        target.addEventListener(type, fn, capture)
        listeners.push(() => target.removeEventListener(type, fn, capture))
      }
      const settle = answer => {
        listeners.forEach(off => off())
        settleOpen = null
        cancelOpen = null
        dlg.hidden = true
        resolve(answer)
      }
      const accept = () => settle(prompt ? input.value : true)
      const cancel = () => settle(cancelled)
      settleOpen = settle
      cancelOpen = cancel

      listen(ok, 'click', accept)
      listen(el('hdCancel'), 'click', cancel)
      listen(el('hdX'), 'click', cancel)
      if (prompt) {
        listen(input, 'keydown', e => {
          if (e.key !== 'Enter' || e.isComposing) return
          e.preventDefault()
          accept()
        })
      }
      // Escape belongs to this dialog alone while it shows: no sheet or editor
      // handler underneath may see the key press.
      listen(doc, 'keydown', e => {
        if (e.key !== 'Escape' || dlg.hidden) return
        e.preventDefault()
        e.stopImmediatePropagation()
        cancel()
      }, true)

      dlg.hidden = false
      win.requestAnimationFrame(() => {
        if (dlg.hidden || settleOpen !== settle) return
        if (prompt) {
          input.focus()
          input.select()
        } else {
          ok.focus()
        }
      })
    })
  }

  return {
    brixConfirm: opts => ask(false, opts),
    brixPrompt: opts => ask(true, opts)
  }
}

/** Mark a button busy (aria-busy, disabled) or idle again; a missing button is ignored. */
export function setBusy (button, busy) {
  if (!button) return
  if (busy) {
    button.setAttribute('aria-busy', 'true')
    button.disabled = true
  } else {
    button.removeAttribute('aria-busy')
    button.disabled = false
  }
}
