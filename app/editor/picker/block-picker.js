// The block picker: the sheet "Add a block", shown as a popover beside its
// "+" divider on a wide window with a mouse, else as the bottom sheet. A tile
// closes the picker and then runs its action at the remembered index.
import { tico, esc } from '../../ui/markup.js'
import { pickerPlacement } from './picker-placement.js'
import { buildPickerSheet } from './picker-sheet.js'
import { closeOtherSheets } from '../../ui/escape-list.js'

export const PICKER_TEXTS = Object.freeze({ title: 'Add a block', close: 'Close' })

/**
 * The picker over `win` with `tiles` (insert actions). `watch(el)` hands a
 * surface made here to the surface system. Returns {open(index, anchor), close, isOpen}.
 */
export function makeBlockPicker ({ win, tiles, watch }) {
  const doc = win.document
  let index = null
  let scrim = null
  let sheet = null

  function build () {
    const built = buildPickerSheet(doc, {
      id: 'picker', className: 'pk-sheet', title: PICKER_TEXTS.title, closeLabel: PICKER_TEXTS.close,
      body: { id: 'pickerGrid', className: 'pk-grid' }, onClose: close
    })
    scrim = built.scrim
    sheet = built.sheet
    sheet.querySelector('#pickerGrid').addEventListener('click', e => {
      const btn = e.target.closest?.('[data-tile]')
      if (!btn) return
      const tile = tiles[Number(btn.dataset.tile)]
      const at = index
      close()
      tile?.insert(at)
    })
    watch?.(sheet)
  }

  function paintTiles () {
    sheet.querySelector('#pickerGrid').innerHTML = tiles
      .map((t, i) => (t.available() ? `<button type="button" class="pk-tile" data-tile="${i}">${tico(t.icon)}<span>${esc(t.label)}</span></button>` : ''))
      .join('')
  }

  function close () {
    if (!sheet) return
    sheet.classList.remove('open', 'pk-pop')
    scrim.classList.remove('open', 'pk-pop-scrim')
    sheet.style.removeProperty('left')
    sheet.style.removeProperty('top')
    sheet.style.removeProperty('width')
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
    sheet.classList.add('open')
    scrim.classList.add('open')
  }

  return { open, close, isOpen: () => Boolean(sheet?.classList.contains('open')) }
}
