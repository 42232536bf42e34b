// The block picker: the sheet "Add a block", shown as a popover beside its
// "+" divider on a wide window with a mouse, else as the bottom sheet. A tile
// closes the picker and then runs its action at the remembered index.
import { icon } from '../../ui/markup.js'
import { h, fragment } from '../../../src/shared/markup.js'
import { makeSheet } from '../../ui/sheet.js'
import { pickerPlacement } from './picker-placement.js'
import { closeOtherSheets } from '../../ui/escape-list.js'

export const PICKER_TEXTS = Object.freeze({ title: 'Add a block', close: 'Close' })

/** The tiles that can run now, as buttons naming their index in `tiles`. */
export function tilesMarkup (tiles) {
  return fragment(tiles.map((t, i) => t.available() &&
    h('button', { type: 'button', class: 'pk-tile', 'data-tile': i }, icon(t.icon), h('span', null, String(t.label ?? '')))))
}

/**
 * The picker over `win` with `tiles` (insert actions). Returns {open(index, anchor), close, isOpen}.
 */
export function makeBlockPicker ({ win, tiles }) {
  let index = null
  let scrim = null
  let sheet = null
  let surface = null

  function build () {
    surface = makeSheet({
      win,
      id: 'picker',
      className: 'pk-sheet',
      title: PICKER_TEXTS.title,
      closeLabel: PICKER_TEXTS.close,
      body: { id: 'pickerGrid', className: 'pk-grid' },
      // The popover form leaves its placement behind.
      onClose: () => {
        sheet.classList.remove('pk-pop')
        scrim.classList.remove('pk-pop-scrim')
        sheet.style.removeProperty('left')
        sheet.style.removeProperty('top')
        sheet.style.removeProperty('width')
      }
    })
    scrim = surface.scrim
    sheet = surface.sheet
    surface.body.addEventListener('click', e => {
      const btn = e.target.closest?.('[data-tile]')
      if (!btn) return
      const tile = tiles[Number(btn.dataset.tile)]
      const at = index
      close()
      tile?.insert(at)
    })
  }

  function paintTiles () {
    surface.body.innerHTML = String(tilesMarkup(tiles))
  }

  function close () {
    surface?.close('close')
  }

  function open (at = null, anchor = null) {
    closeOtherSheets('closePicker')
    if (!sheet) build()
    index = Number.isInteger(at) ? at : null
    paintTiles()
    const r = anchor?.getBoundingClientRect?.()
    const place = pickerPlacement(r || null, {
      width: win.innerWidth,
      height: win.innerHeight,
      finePointer: win.matchMedia('(pointer: fine)').matches
    })
    sheet.classList.toggle('pk-pop', place.mode === 'popover')
    scrim.classList.toggle('pk-pop-scrim', place.mode === 'popover')
    if (place.mode === 'popover') {
      sheet.style.left = `${place.left}px`
      sheet.style.top = `${place.top}px`
      sheet.style.width = `${place.width}px`
    }
    surface.open()
  }

  return { open, close, isOpen: () => Boolean(sheet?.classList.contains('open')) }
}
