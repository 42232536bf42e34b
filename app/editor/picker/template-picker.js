// The chooser shown when a new post starts: one card per template from
// GET /templates. A failed or empty read starts a blank post at once, so a
// new post is never blocked by it.
import { h, fragment } from '../../../src/shared/markup.js'
import { makeSheet } from '../../ui/sheet.js'
import { templateToDoc } from './template-doc.js'
import { closeOtherSheets } from '../../ui/escape-list.js'

export const TEMPLATE_TEXTS = Object.freeze({ title: 'Start a new post', loading: 'Loading templates…', close: 'Close' })

/** One card per template, named by its id; names and descriptions come from the repository. */
export function templateCardsMarkup (templates) {
  return fragment(templates.map(t => h('button', { type: 'button', class: 'tp-card card', 'data-tpl': String(t.id) },
    h('strong', null, String(t.name || t.id)),
    h('span', null, String(t.description || '')))))
}

/**
 * The chooser over `deps` {win, api, mkId, startNewPost(doc or undefined),
 * openTplLib() → a function of the index or null}.
 * Returns {open, close, choose(id)}.
 */
export function makeTemplatePicker ({ win, api, mkId, startNewPost, openTplLib }) {
  const doc = win.document
  let surface = null
  let templates = []
  // Each opening gets a number; a read answering an older one is dropped.
  let seq = 0

  function build () {
    surface = makeSheet({
      win,
      id: 'tplPicker',
      className: 'tp-sheet',
      title: TEMPLATE_TEXTS.title,
      closeLabel: TEMPLATE_TEXTS.close,
      body: { id: 'tplPickerList', className: 'tp-list' },
      // Cancelling starts no post, and a read still under way is dropped.
      onClose: () => { seq += 1 }
    })
    surface.body.addEventListener('click', e => {
      const card = e.target.closest?.('[data-tpl]')
      if (card) choose(card.dataset.tpl)
    })
  }

  const list = () => surface.body

  function close () {
    seq += 1
    surface?.close('close')
  }

  async function open () {
    closeOtherSheets('closeTemplatePicker')
    if (!surface) build()
    const mine = ++seq
    list().innerHTML = String(h('p', { class: 'tp-loading' }, TEMPLATE_TEXTS.loading))
    surface.open()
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
    list().innerHTML = String(templateCardsMarkup(templates))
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
