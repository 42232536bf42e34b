// The real studio page with a probe on its module-level functions: the built
// /app/index.html whose page module is the probe bundle (the same app/
// modules), plus a test sheet, served under the page's own policy.
import fs from 'node:fs/promises'
import path from 'node:path'
import { startBrowser, answerStudioPage } from './harness.js'

const FIXTURES = path.resolve(new URL('../fixtures/app', import.meta.url).pathname)
export const PROBE_PAGE = '/app/probe.html'
const PROBE = '/test/probe.js'
export const PROBE_MODULES = Object.freeze({ [PROBE]: 'tests/fixtures/app/probe.js' })

/** A route answering the probe page, then handing every other request to `next` (a fake's handler). */
export function probeRoute (next) {
  return async (req, res) => {
    if (new URL(req.url, 'http://x').pathname !== PROBE_PAGE) return next ? next(req, res) : false
    return answerStudioPage(res, { module: PROBE, append: await fs.readFile(path.join(FIXTURES, 'sheet.html'), 'utf8') })
  }
}

const CLOCK_START = Date.UTC(2024, 5, 1, 9)

/** Settings of a studio connected to the fake GitHub's "ada/blog". */
export const READY_SETTINGS = Object.freeze({ mode: 'byok', ghOwner: 'ada', ghRepo: 'blog', ghBranch: 'main', ghToken: 'ghp_ada' })

/** The fake GitHub holding the user and repository of READY_SETTINGS. */
export function seedFakeGithub (gh) {
  gh.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  gh.addRepo({ owner: 'ada', name: 'blog' })
  return gh
}

/**
 * A browser serving the probe page, with `gh` (a fake GitHub) answering the
 * page's GitHub requests when given. Playwright's clock belongs to the whole
 * browser context, so tests that pause it take a browser of their own.
 */
export async function startProbeBrowser ({ gh } = {}) {
  const b = await startBrowser({ route: probeRoute(), modules: PROBE_MODULES })
  if (gh) await gh.routeContext(b.context)
  return b
}

/**
 * Open the probe page. `settings` are stored before any script runs (null:
 * none, so the start dispatch opens onboarding); `clock` installs Playwright's
 * fake clock, paused (timers move only when the test runs them); `init` (one
 * function or several, each given `arg`) runs before any page script, after
 * the settings are stored.
 */
export async function openProbe (b, { settings = READY_SETTINGS, clock = false, init, arg } = {}) {
  const page = await b.newPage()
  await page.addInitScript(s => {
    // Only the first load of this page stores them: a reload keeps what the page saved.
    if (sessionStorage.getItem('probe.seeded')) return
    sessionStorage.setItem('probe.seeded', '1')
    localStorage.clear()
    if (s) localStorage.setItem('brix.studio.config.v1', JSON.stringify(s))
  }, settings)
  if (clock) {
    // Paused: page time moves only when the test runs it.
    await page.clock.install({ time: CLOCK_START })
    await page.clock.pauseAt(CLOCK_START + 1000)
  }
  for (const fn of [init].flat().filter(Boolean)) await page.addInitScript(fn, arg)
  await page.goto(b.url + PROBE_PAGE)
  await page.waitForFunction(() => window.__probe && document.documentElement.dataset.pageReady === '1')
  return page
}
