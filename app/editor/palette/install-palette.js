// Mounts the command palette and the editor's keyboard layering, and fills
// openCmdk and closeCmdk in the page registry.
import { editor } from '../editor-state.js'
import { go, toast, showError, navigation } from '../../page-functions.js'
import { topLayer, OVERLAY_SELECTOR } from '../../ui/surfaces.js'
import { buildPaletteEntries, PALETTE_TEXTS, PREPUBLISH_STEPS } from './palette-entries.js'
import { makeCommandPalette } from './command-palette.js'
import { installKeyLayers } from '../focus/key-layers.js'
import { dismissSelFmt, FORMAT_BAR_ID } from '../format-bar.js'
import { provideAll, fnOf } from '../../page-registry.js'

/**
 * Install over `win` with the parts it drives: `picker` {open}, `templates`
 * {open}, `slash` {isOpen, close}, `focus` {toggle, isOn, set}, and
 * `plusSheet()` → the compose bar's "+" sheet {isOpen, close}, or null while
 * there is none. Returns the palette.
 */
export function installPalette (win, { picker, templates, slash, focus, plusSheet = () => null }) {
  const doc = win.document
  const isEditorShown = () => doc.body.classList.contains('editor-open')

  // The check with the publish action, as the editor's Ctrl+Enter runs it; a
  // failed check is reported, never passed over.
  function prepublishCheck () {
    const own = fnOf('prepublishCheck')
    if (own) return own
    const [check, render, publish] = PREPUBLISH_STEPS.map(fnOf)
    if (!check || !render || !publish) return null
    return async () => {
      try {
        render(await check(), publish)
      } catch (err) {
        showError(err, { title: PALETTE_TEXTS.checkFailed })
      }
    }
  }

  const palette = makeCommandPalette({
    win,
    beforeOpen: () => slash.close(),
    entries: () => buildPaletteEntries({
      editorShown: isEditorShown(),
      focusOn: focus.isOn(),
      posts: Array.isArray(win._posts) ? win._posts : [],
      fn: fnOf,
      go,
      runLoader: name => navigation.runViewLoader(name),
      toast,
      openTemplatePicker: () => templates.open(),
      openPicker: (index, anchor) => picker.open(index, anchor),
      toggleFocusMode: () => focus.toggle(),
      openPost: slug => fnOf('openBlockEditor')?.(slug),
      close: () => palette.close(),
      saveDraft: fnOf('saveDraft'),
      prepublishCheck: prepublishCheck()
    })
  })

  installKeyLayers(win, {
    palette,
    slash,
    focus,
    plusSheet,
    surfaceOpen: () => topLayer(doc) !== null,
    modalOpen: () => [...doc.querySelectorAll(OVERLAY_SELECTOR)].some(o => !o.hidden),
    formatBar: { isOpen: () => doc.getElementById(FORMAT_BAR_ID)?.hidden === false, close: dismissSelFmt }
  })
  // The editor's own keys: Ctrl or Cmd + Enter runs the check with the publish action.
  doc.addEventListener('keydown', e => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.key !== 'Enter' || !isEditorShown()) return
    const run = prepublishCheck()
    if (!run) return
    e.preventDefault()
    run()
  })
  doc.addEventListener('click', e => { if (e.target?.closest?.('#cmdkBtn')) palette.open() })

  provideAll({ openCmdk: palette.open, closeCmdk: palette.close })
  return palette
}
