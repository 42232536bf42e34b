// The bottom sheet both pickers open: a scrim, a titled dialog with a close
// button, and one body element the picker fills. Closing is the caller's.
import { esc } from '../../ui/markup.js'

/**
 * Build and attach a sheet. `id` prefixes the element ids (`<id>Scrim`,
 * `<id>Sheet`, `<id>Title`, `<id>Close`); `body` is {id, className}.
 * Returns {scrim, sheet, body}.
 */
export function buildPickerSheet (doc, { id, className, title, closeLabel, body, onClose }) {
  const scrim = doc.createElement('div')
  scrim.id = `${id}Scrim`
  scrim.className = 'picker-scrim'
  const sheet = doc.createElement('div')
  sheet.id = `${id}Sheet`
  sheet.className = `picker-sheet ${className}`
  sheet.setAttribute('role', 'dialog')
  sheet.setAttribute('aria-labelledby', `${id}Title`)
  sheet.dataset.scrim = scrim.id
  sheet.innerHTML = `<div class="pp-head"><h2 id="${id}Title">${esc(title)}</h2><button id="${id}Close" class="pp-x" type="button" aria-label="${esc(closeLabel)}">✕</button></div><div class="${body.className}" id="${body.id}"></div>`
  doc.body.append(scrim, sheet)
  scrim.addEventListener('click', onClose)
  sheet.querySelector(`#${id}Close`).addEventListener('click', onClose)
  return { scrim, sheet, body: sheet.querySelector(`#${body.id}`) }
}
