// One way to drive the real page: Debian's Chromium through playwright-core,
// a fresh profile, and dist/ served on a free loopback port.
import { chromium } from 'playwright-core'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import * as esbuild from 'esbuild'
import { startStaticServer } from '../../scripts/static-server.mjs'
import { iconSubset } from './icon-subset.js'
import { contentSecurityPolicy } from '../../scripts/policy.mjs'

export const DIST = path.resolve(new URL('../../dist', import.meta.url).pathname)
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium'
export const CHROMIUM_FLAGS = Object.freeze([
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run'
])

const ROOT = path.resolve(new URL('../..', import.meta.url).pathname)

// The sprite every interface icon points into, and the request header that
// asks the harness's server for the built one rather than its subset.
const ICON_SPRITE = '/icons-sprite.svg'
const FULL_SPRITE_HEADER = 'x-quirelle-full-sprite'
// Where the icon names a test page can show are written.
const ICON_SOURCES = [DIST, 'tests/browser', 'tests/fixtures', 'tests/fakes'].map(d => path.resolve(ROOT, d))
const subsets = new Map()
/** The subset sprite for the tree `root` (null when it has no sprite), made once per process. */
function spriteSubset (root) {
  if (!subsets.has(root)) {
    const sprite = path.join(root, ICON_SPRITE)
    subsets.set(root, fs.access(sprite).then(
      () => iconSubset(sprite, [root, ...ICON_SOURCES], [path.join(root, 'icons-manifest.json')]),
      () => null))
  }
  return subsets.get(root)
}

const WAIT_LIMIT_MS = 120000

// Bundles made for pages, by entry: the sources do not change while the tests
// run, so a file starting browser after browser bundles each module once.
const pageBundles = new Map()

/** Bundle a source module (path from the repository root) into one ES module text for the page. */
export async function bundleForPage (entry) {
  const out = await esbuild.build({
    entryPoints: [path.join(ROOT, entry)], bundle: true, format: 'esm', target: 'es2022', write: false, logLevel: 'error'
  })
  return out.outputFiles[0].text
}

/** Answer `res` with the module `entry` (path from the repository root), bundled once per process. */
export async function answerModule (res, entry) {
  if (!pageBundles.has(entry)) pageBundles.set(entry, bundleForPage(entry))
  res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(await pageBundles.get(entry))
  return true
}

const PAGE_MODULE = 'src="/app/main.js"'

/**
 * The probe pages: the built studio page (dist/app/index.html) answered
 * under its own policy, with `module` (a URL path) loaded in place of its
 * page module /app/main.js and `append` (markup) added at the end of its
 * body. Returns true, as a route does.
 */
export async function answerStudioPage (res, { module, append = '' } = {}) {
  let html = await fs.readFile(path.join(DIST, 'app/index.html'), 'utf8')
  if (module) {
    if (!html.includes(PAGE_MODULE)) throw new Error('the studio page no longer loads /app/main.js')
    html = html.replace(PAGE_MODULE, `src="${module}"`)
  }
  if (append) html = html.replace('</body>', `${append}\n</body>`)
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': contentSecurityPolicy() }).end(html)
  return true
}

/**
 * Start a browser and a server. `route(req, res)` may answer requests before
 * dist/ does (mount fakes there). `modules` maps URL paths to source modules
 * that are bundled and served same-origin, so a test page can import pure core
 * modules under the real policy. The icon sprite is served as the subset of
 * its symbols that the page code and the tests name (see icon-subset.js).
 * Resolves to {context, url, server, newPage(), close()}.
 */
export async function startBrowser ({ route, root = DIST, modules = {} } = {}) {
  root = path.resolve(root)
  const serve = async (req, res) => {
    const urlPath = new URL(req.url, 'http://x').pathname
    if (modules[urlPath]) return answerModule(res, modules[urlPath])
    if (route && await route(req, res)) return true
    if (urlPath !== ICON_SPRITE || req.method !== 'GET' || req.headers[FULL_SPRITE_HEADER]) return false
    const subset = await spriteSubset(root)
    if (subset === null) return false
    res.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'no-cache' }).end(subset)
    return true
  }
  const server = await startStaticServer({ root, route: serve })
  const profile = await fs.mkdtemp(path.join(os.tmpdir(), 'quirelle-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS
  })
  // Waits end as soon as their condition holds; the limit only bounds a real
  // hang. Playwright's 30 s is less than a busy two-core machine can take to
  // bring up the studio page, so a slow machine would fail as if broken.
  context.setDefaultTimeout(WAIT_LIMIT_MS)
  context.setDefaultNavigationTimeout(WAIT_LIMIT_MS)
  /**
   * A new page whose console errors and page errors are collected in
   * `page.errors`. `fullSprite` gives it the built icon sprite itself rather
   * than the subset. Its navigations (goto, reload, back, forward) wait for
   * the document and its scripts unless told otherwise (see waitForDocument).
   */
  async function newPage ({ fullSprite = false } = {}) {
    const page = waitForDocument(await context.newPage())
    if (fullSprite) {
      await page.route(`**${ICON_SPRITE}`, r => r.continue({ headers: { ...r.request().headers(), [FULL_SPRITE_HEADER]: '1' } }))
    }
    page.errors = []
    page.on('console', m => { if (m.type() === 'error') page.errors.push(m.text()) })
    page.on('pageerror', e => page.errors.push(String(e)))
    return page
  }
  async function close () {
    await context.close().catch(() => {})
    await server.close()
    await fs.rm(profile, { recursive: true, force: true })
  }
  return { context, url: server.url, server, newPage, close }
}

// Navigations wait for DOMContentLoaded, when the page's module scripts have
// run, rather than for "load", which also waits for the icon sprite and the
// web fonts. The server answers those in milliseconds, but on a busy machine
// Chromium reports them done long after the page is usable (over a minute
// for the built sprite), past the 30 s a navigation may take. A test that
// needs them waits for them: document.fonts.ready, a drawn icon, or
// waitUntil: 'load' given by hand.
function waitForDocument (page) {
  const DOCUMENT = 'domcontentloaded'
  const goto = page.goto.bind(page)
  page.goto = (url, options) => goto(url, { waitUntil: DOCUMENT, ...options })
  for (const name of ['reload', 'goBack', 'goForward']) {
    const navigate = page[name].bind(page)
    page[name] = options => navigate({ waitUntil: DOCUMENT, ...options })
  }
  return page
}

/** Open `/app/index.html` (or `urlPath`) and wait until both modules have run. */
export async function openStudio (b, urlPath = '/app/index.html') {
  const page = await b.newPage()
  await page.goto(b.url + urlPath)
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  return page
}
