// Registers the heading, text, quote, divider and raw editors in the block
// editor's dispatch table and fills the page registry's sanitiseHtml, inline
// code and link popover.
import { registerBlockEditor } from '../block-editors.js'
import { markDirty } from '../editor-state.js'
import { provideAll, call, fnOf, caller } from '../../page-registry.js'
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
    renumber: () => call('renumberCiteMarkers'),
    onKeydown: maybeAutoformat,
    onPaste: maybeMdPaste,
    wireSlash: caller('wireSlashMenu'),
    // The quote library is offered only when its core module and panel are both there.
    quoteLibrary: () => (win.__studioQuotes && fnOf('openQuoteLibrary')) || null
  })
  for (const type of ['heading', 'text', 'quote', 'divider', 'raw']) {
    registerBlockEditor(type, block => editors[type](block))
  }
  const wrap = editable => wrapInlineCode(editable, win)
  win._linkPop = null
  provideAll({
    sanitiseHtml,
    wrapInlineCode: wrap,
    openLinkPopover: popover.open,
    closeLinkPopover: popover.close,
    isLinkPopoverOpen: popover.isOpen
  })
  return { sanitiseHtml, popover, editors }
}
