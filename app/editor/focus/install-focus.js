// Mounts focus mode and the word-count chip in the editor bar, and fills
// toggleFocusMode, setFocusMode, docWordCount and updateWordCount in the page registry.
import { editor } from '../editor-state.js'
import { toast } from '../../page-functions.js'
import { makeFocusMode, FOCUS_TEXTS } from './focus-mode.js'
import { paintWordChip } from './word-chip.js'
import { docWordCount, docReadingFigures } from './word-count.js'
import { shortcutLabel } from '../../ui/shortcut-label.js'
import { provideAll, fnOf } from '../../page-registry.js'

/**
 * Install over `win`. `timers` {setInterval, clearInterval} default to the
 * window's. Returns {focus, updateWordCount}.
 */
export function installFocus (win = window, timers = null) {
  const doc = win.document
  const bar = doc.getElementById('editorBar')
  const tools = doc.getElementById('editorTools') || bar
  const make = (tag, props) => Object.assign(doc.createElement(tag), props)
  const chip = doc.getElementById('editorWords') || make('span', { id: 'editorWords', className: 'ed-words chip', hidden: true })
  const focusBtn = make('button', { id: 'focusBtn', type: 'button', className: 'btn ghost', textContent: 'Focus' })
  const exitBtn = make('button', { id: 'focusExitBtn', type: 'button', className: 'btn ghost focus-exit', textContent: FOCUS_TEXTS.exit })
  const paletteKeys = shortcutLabel('K', win.navigator)
  const cmdkBtn = make('button', { id: 'cmdkBtn', type: 'button', className: 'btn ghost', textContent: paletteKeys, title: `Command palette (${paletteKeys})` })
  cmdkBtn.setAttribute('aria-label', 'Command palette')
  if (bar) {
    // The exit button follows Back; Focus leads the tools and the palette comes before Schedule.
    const back = doc.getElementById('editorBackBtn')
    if (back) back.after(exitBtn)
    else bar.prepend(exitBtn)
    doc.getElementById('editorStatus')?.after(chip)
    tools.prepend(focusBtn)
    const schedule = doc.getElementById('editorScheduleBtn')
    if (schedule && schedule.parentElement === tools) schedule.before(cmdkBtn)
    else tools.append(cmdkBtn)
  }

  const focus = makeFocusMode({
    win,
    timers: timers || { setInterval: (fn, ms) => win.setInterval(fn, ms), clearInterval: t => win.clearInterval(t) },
    isEditorShown: () => doc.body.classList.contains('editor-open'),
    // The share preview's readability when it is on the page; until then the editor counts the open post itself.
    readability: () => {
      const figures = fnOf('computeReadability')
      return figures ? figures() : docReadingFigures(editor.doc)
    },
    toast
  })
  // Focus mode belongs to the editor: any way out of it (Back, the tab bar, a
  // palette jump) ends focus mode, so its meter stops with it.
  new win.MutationObserver(() => {
    if (focus.isOn() && !doc.body.classList.contains('editor-open')) focus.set(false)
  }).observe(doc.body, { attributes: true, attributeFilter: ['class'] })
  focusBtn.addEventListener('click', () => focus.toggle())
  exitBtn.addEventListener('click', () => focus.set(false))

  const updateWordCount = () => paintWordChip(chip, editor.doc)
  provideAll({
    toggleFocusMode: focus.toggle,
    setFocusMode: focus.set,
    docWordCount: () => docWordCount(editor.doc),
    updateWordCount
  })
  return { focus, updateWordCount }
}
