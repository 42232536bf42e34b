// Wiring of the page-wide functions, the views and the boot; the page module
// calls startStudio last, once the design system is installed.
import { publishPageFunctions, navigation, api, toast, go, goSection, openDarkroom, classifyError } from './page-functions.js'
import { installNoticeEvents } from './ui/notices.js'
import { installStorageWarning, showStorageWarning } from './ui/storage-warning.js'
import { installHome, loadHomeApps } from './views/home.js'
import { installNewPost } from './views/new-post.js'
import { makeConnectView } from './views/connect.js'
import { makeBoot } from './boot.js'
import { hookOf } from './page-hooks.js'

/** Publish the window functions, wire navigation and Home, then run the start dispatch. */
export function startStudio (win = window) {
  const doc = win.document
  publishPageFunctions(win)
  win.loadHomeApps = loadHomeApps
  const connect = makeConnectView({ win, api, classifyError })
  win.loadConnect = connect.loadConnect
  win.refreshConnStatus = connect.refreshConnStatus
  navigation.install()
  installHome({
    doc,
    goSection,
    openDarkroom,
    goSetup: () => {
      const open = hookOf('goSetup')
      if (open) open()
      else go('setup')
    }
  })
  installNewPost({ doc, openNewPost: () => (typeof win.openNewPost === 'function' ? win.openNewPost() : undefined) })
  installStorageWarning(doc)
  installNoticeEvents(win, toast)

  const studio = makeBoot({
    win,
    api,
    goSection,
    toast,
    showStorageWarning: kind => showStorageWarning(doc, kind),
    hookOf,
    setTimer: (fn, ms) => win.setTimeout(fn, ms)
  })
  win.applyBrandName = studio.applyBrandName
  studio.applyBrandName()
  return studio
}
