import fs from 'node:fs/promises'
import path from 'node:path'
import { hostedOrigin } from '../policy.mjs'

/** The template repository new blogs are generated from: "owner/repo" in the environment. */
function templateRepo (text = 'Ostrel-projects/quirelle-template') {
  const m = /^([A-Za-z0-9-]+)\/([A-Za-z0-9._-]+)$/.exec(text)
  if (!m) throw new Error(`QUIRELLE_TEMPLATE must be owner/repo, got ${text}`)
  return { owner: m[1], repo: m[2] }
}

/** Build settings: the four page globals, from the environment with safe defaults. */
export function buildSettings (env = process.env) {
  return {
    ghClientId: env.QUIRELLE_GH_CLIENT_ID || '',
    relayBase: env.QUIRELLE_RELAY_BASE || '/api/github',
    build: env.QUIRELLE_BUILD || 'dev',
    template: templateRepo(env.QUIRELLE_TEMPLATE),
    hostedOrigin: hostedOrigin(env)
  }
}

export function makeBuildContext () {
  const root = path.resolve(new URL('../..', import.meta.url).pathname)
  const dist = path.join(root, 'dist')
  const written = new Set()

  /** Write `data` to the URL path `urlPath` under dist/, leaving an identical file untouched. */
  async function emit (urlPath, data) {
    const file = path.join(dist, urlPath)
    const bytes = typeof data === 'string' ? Buffer.from(data) : Buffer.from(data)
    written.add(file)
    try {
      const old = await fs.readFile(file)
      if (old.equals(bytes)) return
    } catch {}
    await fs.mkdir(path.dirname(file), { recursive: true })
    await fs.writeFile(file, bytes)
  }

  async function copyFile (from, urlPath) {
    await emit(urlPath, await fs.readFile(from))
  }

  /** Copy a folder's files under the URL prefix `urlPrefix`. */
  async function copyTree (from, urlPrefix) {
    let entries
    try { entries = await fs.readdir(from, { withFileTypes: true, recursive: true }) } catch { return }
    for (const e of entries) {
      if (!e.isFile()) continue
      const abs = path.join(e.parentPath ?? e.path, e.name)
      await copyFile(abs, path.posix.join(urlPrefix, path.relative(from, abs).split(path.sep).join('/')))
    }
  }

  // Anything in dist/ that no step wrote this time is left over from an older build.
  async function pruneStale () {
    let removed = 0
    let entries
    try { entries = await fs.readdir(dist, { withFileTypes: true, recursive: true }) } catch { return 0 }
    for (const e of entries) {
      if (!e.isFile()) continue
      const abs = path.join(e.parentPath ?? e.path, e.name)
      if (!written.has(abs)) { await fs.rm(abs); removed++ }
    }
    return removed
  }

  return { root, dist, settings: buildSettings(), written, emit, copyFile, copyTree, pruneStale }
}
