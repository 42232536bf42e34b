// One way to drive the real page: Debian's Chromium through playwright-core,
// a fresh profile, and dist/ served on a free loopback port.
import { chromium } from 'playwright-core'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import * as esbuild from 'esbuild'
import { startStaticServer } from '../../scripts/static-server.mjs'

export const DIST = path.resolve(new URL('../../dist', import.meta.url).pathname)
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium'
export const CHROMIUM_FLAGS = Object.freeze([
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run'
])

const ROOT = path.resolve(new URL('../..', import.meta.url).pathname)

/** Bundle a source module (path from the repository root) into one ES module text for the page. */
export async function bundleForPage (entry) {
  const out = await esbuild.build({
    entryPoints: [path.join(ROOT, entry)], bundle: true, format: 'esm', target: 'es2022', write: false, logLevel: 'error'
  })
  return out.outputFiles[0].text
}

/**
 * Start a browser and a server. `route(req, res)` may answer requests before
 * dist/ does (mount fakes there). `modules` maps URL paths to source modules
 * that are bundled and served same-origin, so a test page can import pure core
 * modules under the real policy. Resolves to {context, url, server, newPage(), close()}.
 */
export async function startBrowser ({ route, root = DIST, modules = {} } = {}) {
  const bundles = new Map()
  const serveModules = async (req, res) => {
    const entry = modules[new URL(req.url, 'http://x').pathname]
    if (!entry) return route ? route(req, res) : false
    if (!bundles.has(entry)) bundles.set(entry, bundleForPage(entry))
    res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(await bundles.get(entry))
    return true
  }
  const server = await startStaticServer({ root, route: serveModules })
  const profile = await fs.mkdtemp(path.join(os.tmpdir(), 'quirelle-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS
  })
  /** A new page whose console errors and page errors are collected in `page.errors`. */
  async function newPage () {
    const page = await context.newPage()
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

/** Open `/app/index.html` (or `urlPath`) and wait until both modules have run. */
export async function openStudio (b, urlPath = '/app/index.html') {
  const page = await b.newPage()
  await page.goto(b.url + urlPath)
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  return page
}
