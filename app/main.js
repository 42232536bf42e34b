// The page module. Runs after the core module (/studio.js), in document order,
// once the whole page markup exists.
import { installTheme } from './ui/theme.js'
import { installSurfaces } from './ui/surfaces.js'
import { installTabTrap } from './ui/tab-trap.js'
import { installEscapeList } from './ui/escape-list.js'
import { installKeyboardBand } from './ui/keyboard-band.js'
import { startStudio } from './start.js'
import { installEditor } from './editor/install-editor.js'
import { sessionEditor, bindEditCount } from './editor/editor-access.js'
import { installEditorSession } from './editor/session/session-page.js'
import { installRail } from './editor/rail/install-rail.js'
import { installPublishFlow } from './publish/publish-page.js'
import { firstTextSnippet } from './publish/publish-meta.js'
import { api, toast, showError, brixConfirm, setBusy, go, setEditorSection } from './page-functions.js'
import { mintPostSession } from './views/post-token.js'
import { provide, caller, fnOf } from './page-registry.js'
import { publishWindowFunctions } from './window-functions.js'

// The open post's life on the page: the session (saves and recovery), the
// settings rail beside the canvas and the publish flow, all over the one
// editor state and its one edit counter.
function installPostEditing (win) {
  const loadPosts = caller('loadPosts')
  const session = installEditorSession({
    win,
    editor: sessionEditor,
    page: { api, toast, showError, brixConfirm, go, setEditorSection, mintPostSession, loadPosts },
    hooks: {
      loadEditorSettings: caller('loadEditorSettings'),
      updateWordCount: caller('updateWordCount')
    }
  })
  bindEditCount(session.edits)
  provide('sessionDirty', session.markDirty)
  provide('flushAutosaveNow', session.flushAutosaveNow)
  provide('refreshEditorBack', session.syncEditorBack)
  // The palette's "Save draft" is Ctrl+S.
  provide('saveDraft', session.saveNow)

  installRail({ win, reserveSlug: session.reserveSlug })
  const publish = installPublishFlow({
    win,
    editor: sessionEditor,
    session,
    page: { api, toast, showError, brixConfirm, setBusy, go, loadPosts },
    // The fallback description is taken from what will be published, never from raw markup.
    hooks: { snippet: (doc, title) => firstTextSnippet(doc, title, { sanitise: fnOf('sanitiseHtml') ?? undefined }) }
  })
  // Ctrl/Cmd+Enter and the palette's "Pre-publish check": the check with the publish action.
  provide('prepublishCheck', publish.checkForPublish)
  return session
}

// The install order, the one place it is written down. The window names go
// first, so a module's fill is on window the moment it is made and a function
// an earlier script put on window is already in the registry.
publishWindowFunctions(window)
installTheme(window)
// Surfaces present now are watched; markup added by script later calls watchSurface.
installSurfaces(window)
installTabTrap(window)
installEscapeList(window)
installKeyboardBand({ win: window })
// The editor before the session, rail and publish flow that drive it; the
// session fills the names the boot's steps call.
installEditor(window)
installPostEditing(window)
// The page-wide functions, navigation, Home and the boot come last.
const studio = startStudio(window)

document.documentElement.dataset.pageReady = '1'
// The start dispatch is the page script's last step.
studio.startDispatch()
