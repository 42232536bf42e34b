// Registers the heading, text, quote, divider and raw editors in the block
// editor's dispatch table and fills the editor slots for inline code and the
// link popover; publishes sanitiseHtml, wrapInlineCode and the popover on window.
import { registerBlockEditor } from '../block-editors.js'
import { markDirty } from '../editor-state.js'
import { provideEditorHook, callEditorHook } from '../editor-hooks.js'
import { maybeAutoformat, maybeMdPaste } from '../markdown-editing.js'
import { api } from '../../page-functions.js'
import { makeProseEditors } from './prose-editors.js'
import { makeLinkPopover } from './link-popover.js'
import { wrapInlineCode } from './inline-code.js'
import { makeProseSanitiser } from './prose-sanitiser.js'

/** Install over `win` (once, before the first repaint of the canvas). */
export function installTextEditors (win = window) {
  const sanitiseHtml = makeProseSanitiser(win)
  const popover = makeLinkPopover({ win, api })
  const editors = makeProseEditors({
    doc: win.document,
    markDirty,
    sanitiseHtml,
    renumber: () => callEditorHook('renumberCiteMarkers'),
    onKeydown: maybeAutoformat,
    onPaste: maybeMdPaste,
    wireSlash: (editable, block) => win.wireSlashMenu?.(editable, block),
    // The quote library is offered only when its core module and panel are both there.
    quoteLibrary: () => (win.__studioQuotes && typeof win.openQuoteLibrary === 'function'
      ? block => win.openQuoteLibrary(block)
      : null)
  })
  for (const type of ['heading', 'text', 'quote', 'divider', 'raw']) {
    registerBlockEditor(type, block => editors[type](block))
  }
  const wrap = editable => wrapInlineCode(editable, win)
  provideEditorHook('wrapInlineCode', wrap)
  provideEditorHook('openLinkPopover', popover.open)
  provideEditorHook('closeLinkPopover', popover.close)
  provideEditorHook('isLinkPopoverOpen', popover.isOpen)
  win._linkPop = null
  Object.assign(win, {
    sanitiseHtml,
    wrapInlineCode: wrap,
    openLinkPopover: popover.open,
    closeLinkPopover: popover.close
  })
  return { sanitiseHtml, popover, editors }
}
