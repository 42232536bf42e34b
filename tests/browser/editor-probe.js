// The built studio page whose page module also hands the editor's module
// surface to the caller as window.__editor, served under the page's policy;
// shared by the editor's browser tests and its benchmark.
import { answerModule, answerStudioPage } from './harness.js'

export const EDITOR_PAGE = '/app/editor-probe.html'
const PROBE = '/__test/editor-probe.js'

/** A route answering the probe page and its module, then handing every other request to `next`. */
export function editorProbeRoute (next) {
  return async (req, res) => {
    const p = new URL(req.url, 'http://x').pathname
    if (p === PROBE) return answerModule(res, 'tests/fixtures/app/editor-probe.js')
    if (p === EDITOR_PAGE) return answerStudioPage(res, { module: PROBE })
    return next ? next(req, res) : false
  }
}
