// The studio page with its real editor (the editor probe page), as the editor
// session and publish tests drive it: settings of the fake GitHub's "ada/blog",
// a record of what the author saw, and Playwright's clock paused so the
// autosave runs only when a test moves it.
import { editorProbeRoute, EDITOR_PAGE } from './editor-probe.js'
import { READY_SETTINGS } from './studio-probe.js'

export { editorProbeRoute }

// Every label the save indicator shows and every notice, in order; snapshot
// and link-check requests are kept so a test can wait for them.
function recordScreen () {
  const log = window.__log = []
  window.__snapshots = []
  window.__lints = []
  let api
  Object.defineProperty(window, '__studioApi', {
    configurable: true,
    get: () => api && ((path, opts) => {
      const answer = api(path, opts)
      if (opts?.method === 'POST' && path.endsWith('/versions')) window.__snapshots.push(answer.catch(() => {}))
      if (path.endsWith('/lint')) window.__lints.push(answer.catch(() => {}))
      return answer
    }),
    set: fn => { api = fn }
  })
  document.addEventListener('DOMContentLoaded', () => {
    for (const [id, prefix] of [['editorStatusText', 'status'], ['toast', 'toast']]) {
      new MutationObserver(records => {
        for (const r of records) for (const n of r.addedNodes) log.push(`${prefix}: ${n.textContent}`)
      }).observe(document.getElementById(id), { childList: true })
    }
  })
}

/**
 * Open the real editor page in `b` (started with editorProbeRoute). `seed`
 * stores READY_SETTINGS first; `init` runs in the page before its scripts,
 * after the screen recorder.
 */
export async function openEditorPage (b, { seed = true, init } = {}) {
  const page = await b.newPage()
  await page.setViewportSize({ width: 1280, height: 900 })
  if (seed) await page.addInitScript(s => localStorage.setItem('brix.studio.config.v1', JSON.stringify(s)), READY_SETTINGS)
  await page.addInitScript(recordScreen)
  if (init) await page.addInitScript(init)
  await page.clock.install()
  await page.goto(b.url + EDITOR_PAGE)
  await waitReady(page)
  // Paused: the autosave runs only when a test moves the clock.
  await page.clock.pauseAt(Date.now() + 60000)
  return page
}

export const waitReady = page => page.waitForFunction(() => window.__editor && document.documentElement.dataset.pageReady === '1')

/** The save indicator: {save (its state), text}. */
export const indicator = page => page.evaluate(() => ({
  save: document.getElementById('editorStatus').dataset.save,
  text: document.getElementById('editorStatusText').textContent
}))

/** The stored local draft of `slug`: {source, html of the block `at`}, or {status} when the read fails. */
export const storedDraft = (page, slug, at = 0) => page.evaluate(async ([slug, at]) => {
  try {
    const answer = await window.__studioApi(`/posts/${slug}/blocks`)
    return { source: answer.source, html: answer.doc.blocks[at]?.html }
  } catch (err) {
    return { status: err.status }
  }
}, [slug, at])

export { READY_SETTINGS }
