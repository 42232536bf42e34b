// The command palette (Ctrl or Cmd + K): one input over a listbox of actions
// and posts. The focus stays in the input; the highlighted option is named by
// the input's active-descendant attribute.
import { icon } from '../../ui/markup.js'
import { h, fragment } from '../../../src/shared/markup.js'
import { clampIndex, wrapIndex } from '../picker/slash-match.js'
import { paletteRows, PALETTE_TEXTS } from './palette-entries.js'

export const FOCUS_DELAY_MS = 20

/**
 * The palette over `win`. `entries()` builds the entries for one opening;
 * `beforeOpen()` runs first (closing the slash menu). Returns {open, close, toggle, isOpen}.
 */
export function makeCommandPalette ({ win, entries, beforeOpen }) {
  const doc = win.document
  let scrim = null
  let all = []
  let shown = []
  let hi = 0
  let returnTo = null
  let opened = 0

  const input = () => doc.getElementById('cmdkInput')
  const listEl = () => doc.getElementById('cmdkList')

  function build () {
    scrim = doc.createElement('div')
    scrim.id = 'cmdkScrim'
    scrim.className = 'cmdk-scrim'
    scrim.hidden = true
    scrim.innerHTML = String(h('div', { id: 'cmdk', class: 'cmdk', role: 'dialog', 'aria-modal': 'true', 'aria-label': 'Command palette' },
      h('input', { id: 'cmdkInput', class: 'cmdk-input', type: 'text', autocomplete: 'off', spellcheck: 'false', role: 'combobox', 'aria-expanded': 'true', 'aria-controls': 'cmdkList', 'aria-autocomplete': 'list', placeholder: PALETTE_TEXTS.placeholder }),
      h('div', { id: 'cmdkList', class: 'cmdk-list', role: 'listbox' })))
    doc.body.append(scrim)
    scrim.addEventListener('mousedown', e => {
      if (e.target === scrim) {
        e.preventDefault()
        close()
        return
      }
      const opt = e.target.closest?.('[data-i]')
      if (!opt) return
      e.preventDefault()
      run(Number(opt.dataset.i))
    })
    input().addEventListener('input', () => { hi = 0; paint() })
    input().addEventListener('keydown', onKey)
  }

  function paint () {
    const { entries: matches, rows } = paletteRows(all, input().value)
    shown = matches
    hi = clampIndex(hi, shown.length)
    const list = listEl()
    if (!shown.length) {
      list.innerHTML = String(h('div', { class: 'cmdk-none' }, PALETTE_TEXTS.noMatches))
      input().removeAttribute('aria-activedescendant')
      return
    }
    // Post titles in the labels are the author's text.
    list.innerHTML = String(fragment(rows.map(r => (r.heading
      ? h('div', { class: 'cmdk-group', 'aria-hidden': 'true' }, r.heading)
      : h('div', { class: ['cmdk-opt', r.index === hi && 'on'], role: 'option', id: `cmdk-opt-${r.index}`, 'data-i': r.index, 'aria-selected': String(r.index === hi) },
        icon(r.entry.icon),
        h('span', { class: 'cmdk-label' }, r.entry.label),
        r.entry.tag && h('span', { class: 'cmdk-tag chip' }, r.entry.tag))))))
    input().setAttribute('aria-activedescendant', `cmdk-opt-${hi}`)
    doc.getElementById(`cmdk-opt-${hi}`)?.scrollIntoView?.({ block: 'nearest' })
  }

  function onKey (e) {
    if (e.isComposing) return
    const step = e.key === 'ArrowDown' || (e.key === 'Tab' && !e.shiftKey) ? 1
      : e.key === 'ArrowUp' || (e.key === 'Tab' && e.shiftKey) ? -1 : 0
    if (step) {
      e.preventDefault()
      hi = wrapIndex(hi, step, shown.length)
      paint()
    } else if (e.key === 'Enter') {
      e.preventDefault()
      run(hi)
    }
  }

  async function run (i) {
    const entry = shown[i]
    if (!entry) return
    const openedAt = opened
    try {
      const result = entry.run()
      // The palette closes once the entry has run, unless the entry closed it.
      if (isOpen() && opened === openedAt) close()
      await result
    } catch {
      if (isOpen() && opened === openedAt) close()
    }
  }

  const isOpen = () => Boolean(scrim && !scrim.hidden)

  function open () {
    beforeOpen?.()
    if (!scrim) build()
    opened += 1
    const active = doc.activeElement
    returnTo = active && active !== doc.body ? active : null
    all = entries()
    input().value = ''
    hi = 0
    paint()
    scrim.hidden = false
    const mine = opened
    win.setTimeout(() => { if (isOpen() && opened === mine) input().focus() }, FOCUS_DELAY_MS)
  }

  function close () {
    if (!isOpen()) return
    scrim.hidden = true
    input().removeAttribute('aria-activedescendant')
    const back = returnTo
    returnTo = null
    if (back?.isConnected) back.focus()
  }

  return { open, close, toggle: () => (isOpen() ? close() : open()), isOpen }
}
