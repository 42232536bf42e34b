// The editor's keyboard layering, captured on the document ahead of every
// block handler: Ctrl or Cmd + K toggles the palette, Ctrl or Cmd + Shift + F
// focus mode, and Escape closes the top layer first (the palette, then the
// slash menu, then the compose bar's "+" sheet) before it leaves focus mode.
// One Escape closes one layer.

// Controls that answer Escape themselves, before any layer underneath.
const OWN_ESCAPE = '.link-pop'

/**
 * Install over `win`. `layers` {palette {toggle, isOpen, close}, slash
 * {isOpen, close}, focus {toggle, isOn, set}, plusSheet() → {isOpen, close}
 * or null, surfaceOpen() → true while a sheet or overlay shows,
 * modalOpen() → true while a centred dialog shows, formatBar {isOpen, close}
 * (the bar over a text selection)}.
 */
export function installKeyLayers (win, { palette, slash, focus, plusSheet, surfaceOpen, modalOpen = () => false, formatBar = null }) {
  const doc = win.document
  doc.addEventListener('keydown', e => {
    const mod = (e.ctrlKey || e.metaKey) && !e.altKey
    const key = String(e.key).toLowerCase()
    if (mod && key === 'k' && !e.shiftKey) {
      e.preventDefault()
      // A dialog waits for its answer: the palette never opens over it.
      if (!palette.isOpen() && modalOpen()) return
      palette.toggle()
      return
    }
    if (mod && key === 'f' && e.shiftKey) {
      e.preventDefault()
      focus.toggle()
      return
    }
    if (e.key !== 'Escape' || e.isComposing) return
    if (e.target?.closest?.(OWN_ESCAPE)) return
    const plus = plusSheet?.()
    const close = palette.isOpen() ? palette.close
      : slash.isOpen() ? slash.close
        : plus?.isOpen() ? plus.close
          : formatBar?.isOpen() && !surfaceOpen() ? formatBar.close
            : null
    if (close) {
      close()
      // Taken: no sheet, dialog or focus mode underneath also answers it,
      // not even a handler on the document itself.
      e.preventDefault()
      e.stopImmediatePropagation()
      return
    }
    // An open sheet or panel takes Escape through its own handler; focus mode stays.
    if (focus.isOn() && !surfaceOpen()) {
      focus.set(false)
      e.preventDefault()
    }
  }, true)
}
