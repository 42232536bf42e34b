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
import { hookOf } from './page-hooks.js'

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
  hookOf,
  mintPostSession,
  uploaderArgs: () => ({ api, toast, esc, gh: win.__studioGh || null })
})
export const { go, goSection, openDarkroom, setEditorSection } = navigation

export { classifyError, setBusy, esc, tico }

/** The functions that markup and other page scripts reach through `window`. */
export function publishPageFunctions (target = win) {
  Object.assign(target, { showError, closeError, classifyError, setBusy, go, goSection, openDarkroom })
}
