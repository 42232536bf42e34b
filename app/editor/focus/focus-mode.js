// Focus mode: the editor without its chrome, and a meter of words and
// reading time, filled at once and then every 1.5 s while it is on (the
// page's only repeating timer). Timers are handed in, so tests move them.
import { meterTexts } from './word-count.js'

export const METER_MS = 1500
export const FOCUS_TEXTS = Object.freeze({ on: 'Focus mode — Esc to exit', exit: 'Exit focus' })

/**
 * Focus mode over `deps` {win, timers {setInterval, clearInterval},
 * isEditorShown(), readability() → {wordCount, readMins} (throws or gives
 * nothing when the figures cannot be computed), toast(text), onChange(on)}.
 * Returns {set(on), toggle(), isOn, tick}.
 */
export function makeFocusMode ({ win, timers, isEditorShown, readability, toast, onChange }) {
  const doc = win.document
  let on = false
  let timer = null

  function meter () {
    let m = doc.getElementById('focusMeter')
    if (!m) {
      m = doc.createElement('div')
      m.id = 'focusMeter'
      m.className = 'focus-meter'
      m.setAttribute('aria-live', 'off')
      m.hidden = true
      m.innerHTML = '<span class="fm-words"></span><span class="fm-sep" aria-hidden="true">·</span><span class="fm-read"></span>'
      doc.body.append(m)
    }
    return m
  }

  function tick () {
    let figures = null
    try { figures = readability() } catch { figures = null }
    const texts = meterTexts(figures, win.navigator.language)
    const m = meter()
    m.querySelector('.fm-words').textContent = texts.words
    m.querySelector('.fm-read').textContent = texts.read
  }

  function set (want) {
    const next = Boolean(want)
    if (next === on) return
    if (next && !isEditorShown()) return
    on = next
    doc.body.classList.toggle('focus-mode', on)
    meter().hidden = !on
    if (timer !== null) {
      timers.clearInterval(timer)
      timer = null
    }
    if (on) {
      tick()
      timer = timers.setInterval(tick, METER_MS)
      toast?.(FOCUS_TEXTS.on)
    }
    onChange?.(on)
  }

  return { set, toggle: () => set(!on), isOn: () => on, tick }
}
