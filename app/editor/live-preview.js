// The live preview: the whole open post through the core's preview renderer,
// shown in a bottom sheet inside a frame sandboxed to scripts and pop-ups
// (never same-origin) and styled by /preview.css.
import { api, toast } from '../page-functions.js'
import { openSheet, closeSheet } from '../ui/surfaces.js'
import { closeOtherSheets } from '../ui/escape-list.js'
import { editor } from './editor-state.js'
import { PREVIEW_SANDBOX, previewBodyOrEmpty, previewDocument } from './preview-document.js'

export const PREVIEW_BUTTONS = Object.freeze(['previewBtn', 'threadPreviewBtn'])

let cssText = null

/** The preview stylesheet text, fetched once per page; a failed fetch is kept as empty text. */
export function getPreviewCss () {
  if (!cssText) {
    cssText = fetch('/preview.css')
      .then(r => (r.ok ? r.text() : ''))
      .catch(() => '')
  }
  return cssText
}

const sheetEl = () => document.getElementById('previewSheet')

export function closePreviewSheet () {
  const sheet = sheetEl()
  if (sheet) closeSheet(sheet)
}

/** Show `bodyHtml` as the post would read, with the legacy `theme` and the post `title`. */
export async function openPreviewSheet (bodyHtml, theme, title) {
  closeOtherSheets('closePreviewSheet')
  const sheet = sheetEl()
  if (!sheet) return
  const css = await getPreviewCss()
  const frame = document.createElement('iframe')
  frame.className = 'pv-iframe'
  frame.title = 'Live preview'
  frame.setAttribute('sandbox', PREVIEW_SANDBOX)
  frame.srcdoc = previewDocument({ bodyHtml, theme, title, css })
  sheet.querySelector('.pv-body').replaceChildren(frame)
  openSheet(sheet)
}

const setPreviewButtons = enabled => {
  for (const id of PREVIEW_BUTTONS) {
    const b = document.getElementById(id)
    if (b) b.disabled = !enabled
  }
}

let building = false

/** Build the preview of the open post and show it; one build at a time. */
export async function doPreview () {
  // The palette calls this too, past the disabled buttons.
  if (building) return
  building = true
  setPreviewButtons(false)
  toast('Building preview…')
  try {
    const slug = editor.currentSlug || 'draft'
    const citations = Array.isArray(editor.meta?.citations) ? editor.meta.citations : []
    const answer = await api(`/posts/${encodeURIComponent(slug)}/preview`, {
      method: 'POST',
      body: JSON.stringify({ doc: editor.doc, citations })
    })
    await openPreviewSheet(previewBodyOrEmpty(answer?.html), editor.meta?.theme, editor.meta?.title)
  } catch (err) {
    toast(`Preview error: ${err.message}`)
  } finally {
    building = false
    setPreviewButtons(true)
  }
}

/** Wire the sheet's backdrop and close button. */
export function installPreviewSheet (doc = document) {
  doc.getElementById('previewScrim')?.addEventListener('click', closePreviewSheet)
  doc.getElementById('previewClose')?.addEventListener('click', closePreviewSheet)
  doc.getElementById('previewBtn')?.addEventListener('click', doPreview)
}
