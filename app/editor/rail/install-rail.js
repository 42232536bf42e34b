// Wires the settings rail and version history into the page and fills the
// page registry with the functions other screens call.
import { api, toast, showError, brixConfirm, brixPrompt, setBusy } from '../../page-functions.js'
import { editor, markDirty } from '../editor-state.js'
import { renderBlocks } from '../canvas.js'
import { metaFromData } from '../session/draft-rules.js'
import { relTime } from '../session/rel-time.js'
import { publishMeta } from '../../publish/publish-meta.js'
import { makeSettingsRail } from './settings-rail.js'
import { makeVersionHistory } from './version-history.js'
import { provideAll, fnOf, caller } from '../../page-registry.js'

/**
 * Install over `win`; `reserveSlug()` is the editor session's. Later features
 * (the glyph picker, take-down and delete) are looked up in the registry at each click.
 */
export function installRail ({ win = window, reserveSlug } = {}) {
  let history = null
  const rail = makeSettingsRail({
    win,
    editor,
    api,
    markDirty,
    hooks: {
      get syncGlyphUI () { return fnOf('syncGlyphUI') },
      get openGlyphPicker () { return fnOf('openGlyphPicker') },
      takeDown: caller('railTakedown'),
      remove: caller('railDelete'),
      openHistory: () => history.openHistory()
    }
  })
  history = makeVersionHistory({
    win,
    editor,
    api,
    toast,
    showError,
    brixConfirm,
    brixPrompt,
    setBusy,
    relTime,
    metaFromData,
    markDirty,
    renderBlocks,
    reserveSlug,
    loadEditorSettings: rail.loadEditorSettings,
    publishMeta: () => publishMeta(editor.meta, editor.doc)
  })
  rail.mount()
  provideAll({
    loadEditorSettings: rail.loadEditorSettings,
    setSeriesUI: rail.setSeriesUI,
    setDraft: rail.setDraft,
    syncDraftUI: rail.syncDraftUI,
    syncActionBtns: rail.syncActionBtns,
    syncTemplateUI: rail.syncTemplateUI,
    syncAccentUI: rail.syncAccentUI,
    toggleMetaTag: rail.toggleMetaTag,
    closeMobileSettings: rail.closeMobileSettings,
    snapshotCurrent: history.snapshotCurrent,
    openHistory: history.openHistory,
    closeHistory: history.closeHistory
  })
  return { rail, history }
}
