// The page-wide functions every screen imports: the request function, the
// ways of showing an outcome, the shared dialog, the text helpers and the view
// switch. One instance each, over the page's window.
import { makeApi } from './net/api.js'
import { classifyError } from './net/classify-error.js'
import { makeNotices } from './ui/notices.js'
import { makeErrorDialog, makeSharedDialog, setBusy } from './ui/dialogs.js'
import { esc, tico } from './ui/markup.js'
import { makeNavigation } from './views/navigation.js'
import { mintPostSession } from './views/post-token.js'
import { fnOf, provideAll } from './page-registry.js'

const win = window

/** The element with id `id`, or null. */
export const $ = id => win.document.getElementById(id)

export const api = makeApi(win)
export const { toast, msg } = makeNotices({
  doc: win.document,
  setTimer: (fn, ms) => win.setTimeout(fn, ms),
  clearTimer: t => win.clearTimeout(t)
})
export const { showError, closeError } = makeErrorDialog({ win, toast })
export const { brixConfirm, brixPrompt } = makeSharedDialog({ win })

export const navigation = makeNavigation({
  win,
  fnOf,
  mintPostSession,
  uploaderArgs: () => ({ api, toast, esc, gh: win.__studioGh || null })
})
export const { go, goSection, openDarkroom, setEditorSection } = navigation

export { classifyError, setBusy, esc, tico }

/** Fill the registry with the page-wide functions that markup and other page scripts call by name. */
export function providePageFunctions () {
  provideAll({ showError, closeError, classifyError, setBusy, go, goSection, openDarkroom })
}
