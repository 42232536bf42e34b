// Mounts the block picker, the new-post template chooser and the slash menu,
// and fills their names and INSERT_ACTIONS in the page registry.
import { addBlock } from '../block-list.js'
import { blocks, mkId, markDirty } from '../editor-state.js'
import { renderBlocks, canvasEl } from '../canvas.js'
import { focusBlockField } from '../block-focus.js'
import { registry, fnOf } from '../../page-registry.js'
import { api } from '../../page-functions.js'
import { tico } from '../../ui/markup.js'
import { makeInsertActions, availableActions } from './insert-actions.js'
import { makeBlockPicker } from './block-picker.js'
import { makeTemplatePicker } from './template-picker.js'
import { makeSlashMenu } from './slash-menu.js'

/** Install over `win` (once, after the editor markup exists). Returns {picker, templates, slash, actions}. */
export function installPicker (win = window) {
  const doc = win.document
  const { actions, tiles } = makeInsertActions({ addBlock, fnOf, focusBlock: focusBlockField })
  const picker = makeBlockPicker({ win, tiles })
  const templates = makeTemplatePicker({
    win,
    api,
    mkId,
    // The session owns starting a post; until it is on the page no post can start.
    startNewPost: seed => registry.call('startNewPost', [seed], false),
    openTplLib: () => fnOf('openTplLib')
  })
  const slash = makeSlashMenu({ win, actions: () => availableActions(actions), blocks, renderBlocks, markDirty })

  // The "+" pressed last, so the picker can open beside it.
  let anchor = null
  canvasEl()?.addEventListener('click', e => { anchor = e.target.closest?.('.adddiv-btn') || null }, true)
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

  registry.provideValue('INSERT_ACTIONS', actions)
  registry.provideAll({
    // Without an anchor of its own, the picker opens beside the "+" that was pressed.
    openPicker: (index = null, anchorEl = null) => {
      const at = anchorEl || anchor
      anchor = null
      picker.open(index, at)
    },
    closePicker: picker.close,
    openTemplatePicker: templates.open,
    closeTemplatePicker: templates.close,
    chooseTemplate: templates.choose,
    wireSlashMenu: slash.wire,
    closeSlashMenu: slash.close
  })
  // The New-post view's start button opens the chooser, unless a later feature put its own there.
  if (!fnOf('openNewPost')) registry.provide('openNewPost', templates.open)
  return { picker, templates, slash, actions }
}
