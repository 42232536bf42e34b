// Wiring of the page-wide functions, the views and the boot; the page module
// calls startStudio last, once the design system is installed.
import { providePageFunctions, navigation, api, toast, go, goSection, openDarkroom, classifyError } from './page-functions.js'
import { installNoticeEvents } from './ui/notices.js'
import { installStorageWarning, showStorageWarning } from './ui/storage-warning.js'
import { installHome, loadHomeApps } from './views/home.js'
import { installNewPost } from './views/new-post.js'
import { makeConnectView } from './views/connect.js'
import { makeBoot } from './boot.js'
import { fnOf, caller, provideAll } from './page-registry.js'

/** Fill the registry with the page-wide functions, wire navigation and Home, then make the boot. */
export function startStudio (win = window) {
  const doc = win.document
  providePageFunctions()
  const connect = makeConnectView({ win, api, classifyError })
  provideAll({ loadHomeApps, loadConnect: connect.loadConnect, refreshConnStatus: connect.refreshConnStatus })
  navigation.install()
  installHome({
    doc,
    goSection,
    openDarkroom,
    goSetup: () => {
      const open = fnOf('goSetup')
      if (open) open()
      else go('setup')
    }
  })
  installNewPost({ doc, openNewPost: caller('openNewPost') })
  installStorageWarning(doc)
  installNoticeEvents(win, toast)

  const studio = makeBoot({
    win,
    api,
    goSection,
    toast,
    showStorageWarning: kind => showStorageWarning(doc, kind),
    fnOf,
    setTimer: (fn, ms) => win.setTimeout(fn, ms)
  })
  provideAll({ applyBrandName: studio.applyBrandName })
  studio.applyBrandName()
  return studio
}
