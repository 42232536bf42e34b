// Short-lived outcomes: the 3-second notice, inline status lines under the
// control they report on, and the two window events that become notices.

export const TOAST_MS = 3000
export const MSG_MS = 6000
export const MSG_KINDS = Object.freeze(['ok', 'err', 'busy'])

export const STORAGE_FULL_EVENT = 'studio:storage-full'
export const MODEL_SWITCHED_EVENT = 'studio:model-switched'
export const STORAGE_FULL_TEXT = 'Browser storage is full — free some space; your keys and settings weren’t saved.'

const PROVIDER_LABELS = Object.freeze({ groq: 'Groq', anthropic: 'Anthropic', openai: 'OpenAI', google: 'Gemini' })

const filled = v => (v === undefined || v === null || v === '' ? '' : String(v))

/** The notice for a retired model replaced by the AI seam: {provider, from, to}, any of them missing. */
export function modelSwitchedText ({ provider, from, to } = {}) {
  const id = filled(provider)
  const label = PROVIDER_LABELS[id] || id || 'The provider'
  return `${label} retired ${filled(from) || 'the old model'} — switched to ${filled(to) || 'a current one'}.`
}

/**
 * The notice and the status lines over `doc`, with the timer functions given
 * (the page passes its own; tests pass a clock they drive).
 * Returns {toast(text), msg(id, text, kind)}.
 */
export function makeNotices ({ doc, setTimer, clearTimer }) {
  let hideTimer = null
  const lineTimers = new WeakMap()

  function toast (text) {
    const el = doc.getElementById('toast')
    el.textContent = String(text ?? '')
    el.classList.add('show')
    // A new notice replaces the one on screen and gets the full time.
    if (hideTimer !== null) clearTimer(hideTimer)
    hideTimer = setTimer(() => {
      hideTimer = null
      el.classList.remove('show')
    }, TOAST_MS)
  }

  function msg (id, text, kind = 'ok') {
    const el = doc.getElementById(id)
    const k = MSG_KINDS.includes(kind) ? kind : 'ok'
    el.textContent = String(text ?? '')
    el.className = `msg ${k}`
    // The latest call owns the line: an earlier call's timer must not hide a
    // newer error early, or a busy line while the work is still going on.
    if (lineTimers.has(el)) clearTimer(lineTimers.get(el))
    lineTimers.delete(el)
    if (k === 'busy') return
    lineTimers.set(el, setTimer(() => {
      lineTimers.delete(el)
      el.className = 'msg'
    }, MSG_MS))
  }

  return { toast, msg }
}

/** Turn the core's storage-full and model-switched events on `win` into notices. */
export function installNoticeEvents (win, toast) {
  win.addEventListener(STORAGE_FULL_EVENT, () => toast(STORAGE_FULL_TEXT))
  win.addEventListener(MODEL_SWITCHED_EVENT, e => toast(modelSwitchedText(e.detail || {})))
}
