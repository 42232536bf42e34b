// The chooser shown when a new post starts: one card per template from
// GET /templates. A failed or empty read starts a blank post at once, so a
// new post is never blocked by it.
import { esc } from '../../ui/markup.js'
import { templateToDoc } from './template-doc.js'
import { buildPickerSheet } from './picker-sheet.js'
import { closeOtherSheets } from '../../ui/escape-list.js'

export const TEMPLATE_TEXTS = Object.freeze({ title: 'Start a new post', loading: 'Loading templates…', close: 'Close' })

/**
 * The chooser over `deps` {win, api, mkId, startNewPost(doc or undefined),
 * openTplLib() → a function of the index or null, watch(el)}.
 * Returns {open, close, choose(id)}.
 */
export function makeTemplatePicker ({ win, api, mkId, startNewPost, openTplLib, watch }) {
  const doc = win.document
  let sheet = null
  let scrim = null
  let templates = []
  // Each opening gets a number; a read answering an older one is dropped.
  let seq = 0

  function build () {
    // Cancelling starts no post.
    const built = buildPickerSheet(doc, {
      id: 'tplPicker', className: 'tp-sheet', title: TEMPLATE_TEXTS.title, closeLabel: TEMPLATE_TEXTS.close,
      body: { id: 'tplPickerList', className: 'tp-list' }, onClose: close
    })
    scrim = built.scrim
    sheet = built.sheet
    sheet.querySelector('#tplPickerList').addEventListener('click', e => {
      const card = e.target.closest?.('[data-tpl]')
      if (card) choose(card.dataset.tpl)
    })
    watch?.(sheet)
  }

  const list = () => sheet.querySelector('#tplPickerList')

  function close () {
    seq += 1
    if (!sheet) return
    sheet.classList.remove('open')
    scrim.classList.remove('open')
  }

  async function open () {
    closeOtherSheets('closeTemplatePicker')
    if (!sheet) build()
    const mine = ++seq
    list().innerHTML = `<p class="tp-loading">${esc(TEMPLATE_TEXTS.loading)}</p>`
    sheet.classList.add('open')
    scrim.classList.add('open')
    let answer
    try {
      answer = await api('/templates')
    } catch {
      answer = null
    }
    if (mine !== seq) return
    templates = Array.isArray(answer) ? answer.filter(t => t && t.id != null) : []
    if (!templates.length) {
      close()
      focusTitle(await startNewPost())
      return
    }
    list().innerHTML = templates.map(t => `<button type="button" class="tp-card card" data-tpl="${esc(t.id)}"><strong>${esc(t.name || t.id)}</strong><span>${esc(t.description || '')}</span></button>`).join('')
  }

  // A new post starts without a title: the caret waits there.
  function focusTitle (started) {
    if (started !== false) doc.getElementById('editorTitle')?.focus()
    return started
  }

  async function choose (id) {
    close()
    const tpl = templates.find(t => String(t.id) === String(id))
    const start = tpl ? templateToDoc(tpl, mkId) : null
    if (!start) return focusTitle(await startNewPost())
    const started = await startNewPost(start.doc)
    if (started === false) return started
    const lib = start.interactiveAt === null ? null : openTplLib()
    if (lib) lib(start.interactiveAt)
    else focusTitle(started)
    return started
  }

  return { open, close, choose }
}
