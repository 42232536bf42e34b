// Mounts focus mode and the word-count chip in the editor bar, and publishes
// toggleFocusMode, setFocusMode, docWordCount and updateWordCount.
import { editor } from '../editor-state.js'
import { toast } from '../../page-functions.js'
import { makeFocusMode, FOCUS_TEXTS } from './focus-mode.js'
import { paintWordChip } from './word-chip.js'
import { docWordCount } from './word-count.js'

/**
 * Install over `win`. `timers` {setInterval, clearInterval} default to the
 * window's. Returns {focus, updateWordCount}.
 */
export function installFocus (win = window, timers = null) {
  const doc = win.document
  const bar = doc.getElementById('editorBar')
  const make = (tag, props) => Object.assign(doc.createElement(tag), props)
  const chip = doc.getElementById('editorWords') || make('span', { id: 'editorWords', className: 'ed-words chip', hidden: true })
  const focusBtn = make('button', { id: 'focusBtn', type: 'button', className: 'btn ghost', textContent: 'Focus' })
  const exitBtn = make('button', { id: 'focusExitBtn', type: 'button', className: 'btn ghost focus-exit', textContent: FOCUS_TEXTS.exit })
  const cmdkBtn = make('button', { id: 'cmdkBtn', type: 'button', className: 'btn ghost', textContent: '⌘K' })
  cmdkBtn.setAttribute('aria-label', 'Command palette')
  if (bar) {
    doc.getElementById('editorStatus')?.after(chip)
    bar.append(focusBtn, cmdkBtn, exitBtn)
  }

  const focus = makeFocusMode({
    win,
    timers: timers || { setInterval: (fn, ms) => win.setInterval(fn, ms), clearInterval: t => win.clearInterval(t) },
    isEditorShown: () => doc.body.classList.contains('editor-open'),
    // The figures come from the share preview's readability; until it is on the page they cannot be computed.
    readability: () => win.computeReadability(),
    toast
  })
  focusBtn.addEventListener('click', () => focus.toggle())
  exitBtn.addEventListener('click', () => focus.set(false))

  const updateWordCount = () => paintWordChip(chip, editor.doc)
  Object.assign(win, {
    toggleFocusMode: focus.toggle,
    setFocusMode: focus.set,
    docWordCount: () => docWordCount(editor.doc),
    updateWordCount
  })
  return { focus, updateWordCount }
}
