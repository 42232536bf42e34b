// Mounts the block picker, the new-post template chooser and the slash menu,
// and publishes their window functions and INSERT_ACTIONS.
import { addBlock } from '../block-list.js'
import { blocks, mkId, markDirty } from '../editor-state.js'
import { renderBlocks, canvasEl } from '../canvas.js'
import { focusBlockField } from '../block-focus.js'
import { provideEditorHook } from '../editor-hooks.js'
import { api } from '../../page-functions.js'
import { tico } from '../../ui/markup.js'
import { makeInsertActions, availableActions } from './insert-actions.js'
import { makeBlockPicker } from './block-picker.js'
import { makeTemplatePicker } from './template-picker.js'
import { makeSlashMenu } from './slash-menu.js'

/** Install over `win` (once, after the editor markup exists). Returns {picker, templates, slash, actions}. */
export function installPicker (win = window) {
  const doc = win.document
  const { actions, tiles } = makeInsertActions({ addBlock, win, focusBlock: focusBlockField })
  const picker = makeBlockPicker({ win, tiles })
  const templates = makeTemplatePicker({
    win,
    api,
    mkId,
    // The session owns starting a post; until it is on the page no post can start.
    startNewPost: seed => (typeof win.startNewPost === 'function' ? win.startNewPost(seed) : false),
    openTplLib: () => (typeof win.openTplLib === 'function' ? win.openTplLib : null)
  })
  const slash = makeSlashMenu({ win, actions: () => availableActions(actions), blocks, renderBlocks, markDirty })

  // The "+" pressed last, so the picker can open beside it.
  let anchor = null
  canvasEl()?.addEventListener('click', e => { anchor = e.target.closest?.('.adddiv-btn') || null }, true)
  provideEditorHook('openPicker', index => {
    const at = anchor
    anchor = null
    picker.open(index, at)
  })
  const list = canvasEl()
  if (list && !doc.getElementById('addBlockBtn')) {
    const add = doc.createElement('button')
    add.id = 'addBlockBtn'
    add.type = 'button'
    add.className = 'btn ghost add-block-btn'
    // The sprite's plus: the bundled fonts have no full-width plus sign.
    add.innerHTML = `${tico('plus')}<span>Add block</span>`
    add.addEventListener('click', () => picker.open(null, add))
    list.after(add)
  }

  Object.assign(win, {
    INSERT_ACTIONS: actions,
    openPicker: (index = null, anchorEl = null) => picker.open(index, anchorEl),
    closePicker: picker.close,
    openTemplatePicker: templates.open,
    closeTemplatePicker: templates.close,
    chooseTemplate: templates.choose,
    wireSlashMenu: slash.wire,
    closeSlashMenu: slash.close
  })
  // The New-post view's start button opens the chooser.
  if (typeof win.openNewPost !== 'function') win.openNewPost = templates.open
  return { picker, templates, slash, actions }
}
