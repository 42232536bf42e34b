// The page module. Runs after the core module (/studio.js), in document order,
// once the whole page markup exists.
import { installTheme } from './ui/theme.js'
import { installSurfaces, watchSurface } from './ui/surfaces.js'
import { installTabTrap } from './ui/tab-trap.js'
import { installEscapeList } from './ui/escape-list.js'
import { installKeyboardBand } from './ui/keyboard-band.js'
import { startStudio } from './start.js'
import { installEditor } from './editor/install-editor.js'
import { sessionEditor, bindEditCount } from './editor/editor-access.js'
import { provideEditorHook } from './editor/editor-hooks.js'
import { installEditorSession } from './editor/session/session-page.js'
import { installRail } from './editor/rail/install-rail.js'
import { providePaletteAction } from './editor/palette/install-palette.js'
import { installPublishFlow } from './publish/publish-page.js'
import { firstTextSnippet } from './publish/publish-meta.js'
import { api, toast, showError, brixConfirm, setBusy, go, setEditorSection } from './page-functions.js'
import { mintPostSession } from './views/post-token.js'
import { provideHook } from './page-hooks.js'

// The open post's life on the page: the session (saves and recovery), the
// settings rail beside the canvas and the publish flow, all over the one
// editor state and its one edit counter.
function installPostEditing (win) {
  const windowFn = name => (...args) => (typeof win[name] === 'function' ? win[name](...args) : undefined)
  const loadPosts = windowFn('loadPosts')
  const session = installEditorSession({
    win,
    editor: sessionEditor,
    page: { api, toast, showError, brixConfirm, go, setEditorSection, mintPostSession, loadPosts },
    hooks: {
      loadEditorSettings: windowFn('loadEditorSettings'),
      updateWordCount: windowFn('updateWordCount')
    }
  })
  bindEditCount(session.edits)
  provideEditorHook('sessionDirty', session.markDirty)
  provideHook('flushAutosaveNow', session.flushAutosaveNow)
  provideHook('sweepOrphanUntitledThread', session.sweepOrphanUntitledThread)
  provideHook('refreshEditorBack', session.syncEditorBack)
  // The palette's "Save draft" is Ctrl+S.
  providePaletteAction('saveDraft', session.saveNow)

  installRail({ win, reserveSlug: session.reserveSlug })
  const publish = installPublishFlow({
    win,
    editor: sessionEditor,
    session,
    page: { api, toast, showError, brixConfirm, setBusy, go, loadPosts, watchSurface },
    // The fallback description is taken from what will be published, never from raw markup.
    hooks: { snippet: (doc, title) => firstTextSnippet(doc, title, { sanitise: win.sanitiseHtml }) }
  })
  // Ctrl/Cmd+Enter and the palette's "Pre-publish check": the check with the publish action.
  providePaletteAction('prepublishCheck', publish.checkForPublish)
  return session
}

installTheme(window)
// Surfaces present now are watched; markup added by script later calls watchSurface.
installSurfaces(window)
installTabTrap(window)
installEscapeList(window)
installKeyboardBand({ win: window })
installEditor(window)
installPostEditing(window)
const studio = startStudio(window)

document.documentElement.dataset.pageReady = '1'
// The start dispatch is the page script's last step.
studio.startDispatch()
