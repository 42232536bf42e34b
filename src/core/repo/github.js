// The one client of GitHub's REST API. Everything the studio keeps in the
// author's repository goes through here: single files through the contents
// interface, several files as one atomic commit through the Git data interface,
// and the token-only calls onboarding needs (user, repositories, template
// generation, Pages).
import { makeError } from '../../shared/errors.js'

export const GITHUB_API = 'https://api.github.com'
export const GITHUB_API_VERSION = '2022-11-28'

const FAST_FORWARD_WORDS = ['fast forward', 'reference cannot be updated', 'reference update failed', 'but expected']
const RATE_LIMIT_MESSAGE = 'GitHub rate limit exceeded — wait a minute, then try again.'
/** How long one request may take, its answer's body included. */
export const GITHUB_TIME_LIMIT_MS = 60000
export const TIMEOUT_MESSAGE = 'GitHub didn’t answer within a minute — check your connection, then try again.'
const BAD_ANSWER_MESSAGE = 'GitHub sent an answer Quirelle could not read — try again in a moment.'

// ---- text transport ----------------------------------------------------------

const stripSpace = text => String(text ?? '').replace(/\s+/g, '')

/** Bytes to base64 text, in chunks so large images do not overflow the call stack. */
export function bytesToBase64 (bytes) {
  let binary = ''
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000))
  }
  return btoa(binary)
}

/** Base64 text (whitespace allowed) to bytes. */
export function base64ToBytes (b64) {
  const binary = atob(stripSpace(b64))
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

export const utf8ToBase64 = text => bytesToBase64(new TextEncoder().encode(String(text)))
export const base64ToUtf8 = b64 => new TextDecoder().decode(base64ToBytes(b64))

/** A repository path written segment by segment, each segment URI-encoded, its slashes kept. */
export const encodePath = path => String(path ?? '').split('/').map(encodeURIComponent).join('/')

const utf8Length = text => new TextEncoder().encode(text).length

/** Text files up to this size (UTF-8 bytes) are sent inside the tree of a commit. */
export const INLINE_TEXT_BYTES = 128 * 1024
/** Blob uploads of one commit in flight at once: a browser's connections to one host. */
export const BLOB_CONCURRENCY = 6

/**
 * Run `work(item)` for every item with at most `limit` running at once; the
 * first failure is thrown once the running ones have settled, and no new
 * item starts after it.
 */
export async function eachBounded (items, limit, work) {
  let next = 0
  let failure = null
  const worker = async () => {
    while (failure === null && next < items.length) {
      const item = items[next++]
      try {
        await work(item)
      } catch (err) {
        if (failure === null) failure = { err }
      }
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker))
  if (failure) throw failure.err
}

const trimSlashes = path => String(path ?? '').replace(/^\/+|\/+$/g, '')

// ---- errors ------------------------------------------------------------------

/** True for GitHub's refusal of a non-fast-forward branch update (the commit may be rebuilt on the new head). */
export function isFastForwardConflict (err) {
  if (!err || (err.status !== 409 && err.status !== 422)) return false
  const text = String(err.message || '').toLowerCase()
  return FAST_FORWARD_WORDS.some(w => text.includes(w))
}

/** True for an error made from GitHub's rate-limit answer (never a bad token). */
export const isRateLimited = err => Boolean(err && err.code === 'GITHUB_RATE_LIMIT')

function headerOf (res, name) {
  try { return res.headers?.get?.(name) ?? null } catch { return null }
}

// GitHub's validation answers say little in `message` ("Repository creation
// failed."); the reason is in `errors`, so it joins the message.
function errorDetails (body) {
  if (!Array.isArray(body?.errors)) return ''
  return body.errors
    .map(e => (typeof e === 'string' ? e : typeof e?.message === 'string' ? e.message : ''))
    .filter(Boolean)
    .join('; ')
}

/** The error for an unsuccessful answer: GitHub's own message, else "GitHub <status>". */
export async function errorFromResponse (res) {
  let body = null
  try { body = JSON.parse(await res.text()) } catch {}
  const status = res.status
  let message = body && typeof body.message === 'string' && body.message ? body.message : `GitHub ${status}`
  const details = body ? errorDetails(body) : ''
  if (details && !message.includes(details)) message = `${message} (${details})`
  const extra = {}
  if (body && typeof body.documentation_url === 'string') extra.documentationUrl = body.documentation_url
  // A spent rate limit answers 403 like a refused token does; it must not send
  // the author back to sign-in, so it is marked and its message says so.
  const remaining = headerOf(res, 'x-ratelimit-remaining')
  if ((status === 403 || status === 429) && (remaining === '0' || /rate limit/i.test(message))) {
    if (!/rate limit/i.test(message)) message = RATE_LIMIT_MESSAGE
    const reset = Number(headerOf(res, 'x-ratelimit-reset'))
    const retryAfter = Number(headerOf(res, 'retry-after'))
    if (reset > 0) extra.resetAt = reset * 1000
    if (retryAfter > 0) extra.retryAfter = retryAfter
    return makeError({ status, code: 'GITHUB_RATE_LIMIT', kind: 'rate_limit', message, ...extra })
  }
  return makeError({ status, message, ...extra })
}

// ---- the client ----------------------------------------------------------------

// A request that never answers would hold a publish for ever: each one gets
// a time limit, its answer's body included, after which it is aborted and
// fails as a network error (no status) that says what happened.
async function timedRequest (request, url, init, { limitMs, timers }) {
  const controller = new AbortController()
  let timer
  const limit = new Promise((resolve, reject) => {
    timer = timers.setTimeout(() => {
      reject(makeError({ code: 'GITHUB_TIMEOUT', kind: 'network', message: TIMEOUT_MESSAGE }))
      controller.abort()
    }, limitMs)
  })
  const answer = (async () => {
    const res = await request(url, { ...init, signal: controller.signal })
    const text = await res.text()
    // Answers without a body may not be rebuilt with one.
    const body = [204, 205, 304].includes(res.status) ? null : text
    return new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers })
  })()
  answer.catch(() => {})
  try {
    return await Promise.race([answer, limit])
  } finally {
    timers.clearTimeout(timer)
  }
}

/**
 * A client of one repository. `settings` is {owner, repo, branch, token, apiBase}
 * or a function returning it, read at every call; `apiBase` defaults to GitHub's
 * API and lets tests point the client at a fake. `request` is fetch-shaped.
 * `options`: {timeLimitMs (per request, default a minute), timers
 * ({setTimeout, clearTimeout}, for tests)}. Every operation is async and
 * throws errors carrying GitHub's `status`; a request over its time limit
 * throws code `GITHUB_TIMEOUT` without a status.
 */
export function makeGithub (settings = {}, request = (...args) => globalThis.fetch(...args), { timeLimitMs = GITHUB_TIME_LIMIT_MS, timers = globalThis } = {}) {
  const current = () => {
    const s = (typeof settings === 'function' ? settings() : settings) || {}
    return {
      owner: String(s.owner ?? ''),
      repo: String(s.repo ?? ''),
      branch: String(s.branch || 'main'),
      token: String(s.token ?? ''),
      apiBase: String(s.apiBase || GITHUB_API).replace(/\/+$/, '')
    }
  }

  async function send (method, path, { body, cache, ifNoneMatch } = {}) {
    const s = current()
    const headers = { Accept: 'application/vnd.github+json', 'X-GitHub-Api-Version': GITHUB_API_VERSION }
    if (ifNoneMatch) headers['If-None-Match'] = ifNoneMatch
    if (s.token) headers.Authorization = `Bearer ${s.token}`
    const init = { method, headers }
    if (cache) init.cache = cache
    if (body !== undefined) {
      headers['Content-Type'] = 'application/json'
      init.body = JSON.stringify(body)
    }
    return timedRequest(request, s.apiBase + path, init, { limitMs: timeLimitMs, timers })
  }

  async function readJson (res, { emptyAs } = {}) {
    const text = await res.text()
    if (text.trim() === '' && emptyAs !== undefined) return emptyAs
    try { return JSON.parse(text) } catch {
      throw makeError({ status: 502, code: 'GITHUB_BAD_ANSWER', message: BAD_ANSWER_MESSAGE })
    }
  }

  /** One request expecting JSON; `absent` answers a 404 with that value instead of an error. */
  async function call (method, path, { body, cache, absent, emptyAs } = {}) {
    const res = await send(method, path, { body, cache })
    if (res.status === 404 && absent !== undefined) return absent
    if (!res.ok) throw await errorFromResponse(res)
    return readJson(res, { emptyAs })
  }

  const noStore = (method, path, opts = {}) => call(method, path, { ...opts, cache: 'no-store' })

  const repoPath = () => {
    const s = current()
    return `/repos/${encodeURIComponent(s.owner)}/${encodeURIComponent(s.repo)}`
  }
  const repoOf = ({ owner, repo } = {}) => {
    const s = current()
    return `/repos/${encodeURIComponent(owner ?? s.owner)}/${encodeURIComponent(repo ?? s.repo)}`
  }
  const contentsPath = path => {
    const p = trimSlashes(path)
    return `${repoPath()}/contents${p ? '/' + encodePath(p) : ''}`
  }
  // Branch names may hold "/" (kept as a path in ref addresses) and "#" or "&"
  // (which would cut the query short), so both forms are encoded.
  const refQuery = () => `?ref=${encodeURIComponent(current().branch)}`
  const headRef = () => `${repoPath()}/git/ref/heads/${encodePath(current().branch)}`
  const headRefs = () => `${repoPath()}/git/refs/heads/${encodePath(current().branch)}`

  // Reads answered before are asked again with their ETag: an unchanged
  // answer comes back as a 304, which costs nothing of GitHub's rate limit.
  // Our own writes drop them all, so what we just committed is read afresh.
  const validators = new Map()
  const forgetValidators = () => validators.clear()
  // Dropped once the write has settled, as a read made while it ran may hold the old state.
  const afterWrite = async pending => {
    forgetValidators()
    try { return await pending } finally { forgetValidators() }
  }

  async function conditionalRead (path) {
    const key = current().apiBase + path + '\n' + current().token
    const known = validators.get(key)
    const res = await send('GET', path, { cache: 'no-store', ifNoneMatch: known?.etag })
    if (res.status === 304 && known) return JSON.parse(known.text)
    if (res.status === 404) { validators.delete(key); return null }
    if (!res.ok) throw await errorFromResponse(res)
    const json = await readJson(res)
    const etag = headerOf(res, 'etag')
    if (etag) validators.set(key, { etag, text: JSON.stringify(json) })
    else validators.delete(key)
    return json
  }

  const readContents = path => conditionalRead(contentsPath(path) + refQuery())

  // Files over GitHub's inline limit come back with empty content and encoding
  // "none"; their data is read from the blob instead.
  async function dataOf (file) {
    const inline = stripSpace(file.content)
    if (file.encoding !== 'none' && (inline !== '' || !(Number(file.size) > 0))) return inline
    const blob = await noStore('GET', `${repoPath()}/git/blobs/${encodeURIComponent(file.sha)}`)
    return stripSpace(blob.content)
  }

  const isFile = json => json && !Array.isArray(json) && json.type === 'file'

  /** {sha, content} of a text file, or null when it does not exist. */
  async function getFile (path) {
    const json = await readContents(path)
    if (!isFile(json)) return null
    // Reading a large file as empty text would let the next write empty it.
    return { sha: json.sha, content: base64ToUtf8(await dataOf(json)) }
  }

  /** {base64, sha} of a file, or null when it does not exist. */
  async function getBinary (path) {
    const json = await readContents(path)
    if (!isFile(json)) return null
    return { base64: await dataOf(json), sha: json.sha }
  }

  async function putContents (path, b64, message, sha) {
    const body = { message, content: b64, branch: current().branch }
    if (sha) body.sha = sha
    const json = await afterWrite(call('PUT', contentsPath(path), { body }))
    return { commit: json?.commit?.sha ?? null }
  }

  const putFile = (path, content, message, sha) => putContents(path, utf8ToBase64(content ?? ''), message, sha)
  const putBinaryB64 = (path, b64, message, sha) => putContents(path, stripSpace(b64), message, sha)

  async function deleteFile (path, message, sha) {
    await afterWrite(call('DELETE', contentsPath(path), { body: { message, branch: current().branch, sha } }))
    return true
  }

  async function listDir (path) {
    const json = await readContents(path)
    if (!Array.isArray(json)) return []
    return json.map(({ name, path, sha, type }) => ({ name, path, sha, type }))
  }

  async function listTree (prefix) {
    const ref = await noStore('GET', headRef())
    const head = ref?.object?.sha
    if (!head) return []
    const tree = await conditionalRead(`${repoPath()}/git/trees/${encodeURIComponent(head)}?recursive=1`)
    if (!Array.isArray(tree?.tree)) return []
    const p = trimSlashes(prefix)
    const start = p ? p + '/' : ''
    return tree.tree
      .filter(e => e && e.type === 'blob' && typeof e.path === 'string' && e.path.startsWith(start))
      .map(e => ({ path: e.path, size: Number(e.size) || 0 }))
  }

  // Small text files ride inside the tree request (GitHub writes their blob
  // itself), so they cost no request of their own; larger ones and binary data
  // become blobs first.
  function treeEntry (change) {
    const path = change.path
    if (change.delete === true) return { entry: { path, mode: '100644', type: 'blob', sha: null } }
    let blob
    if (change.base64 !== undefined && change.base64 !== null) blob = { content: stripSpace(change.base64), encoding: 'base64' }
    else if (typeof change.content === 'string') blob = { content: change.content, encoding: 'utf-8' }
    // A change without data would commit an empty file over the real one.
    else throw makeError({ status: 400, code: 'BAD_CHANGE', message: `Nothing to write for ${path}: a change needs content, base64 or delete.` })
    if (blob.encoding === 'utf-8' && utf8Length(blob.content) <= INLINE_TEXT_BYTES) {
      return { entry: { path, mode: '100644', type: 'blob', content: blob.content } }
    }
    return { entry: { path, mode: '100644', type: 'blob', sha: null }, blob }
  }

  async function makeBlob (blob) {
    const json = await noStore('POST', `${repoPath()}/git/blobs`, { body: blob })
    return json.sha
  }

  async function readHead () {
    const ref = await noStore('GET', headRef())
    const head = ref?.object?.sha
    const commit = await noStore('GET', `${repoPath()}/git/commits/${encodeURIComponent(head)}`)
    return { head, baseTree: commit?.tree?.sha }
  }

  async function commitAttempt ({ head, baseTree }, entries, message) {
    const tree = await noStore('POST', `${repoPath()}/git/trees`, { body: { base_tree: baseTree, tree: entries } })
    const made = await noStore('POST', `${repoPath()}/git/commits`, { body: { message, tree: tree.sha, parents: [head] } })
    // No force flag: GitHub refuses anything but a fast-forward, so a writer
    // who moved the branch meanwhile is never overwritten.
    await noStore('PATCH', headRefs(), { body: { sha: made.sha } })
    return { commit: made.sha }
  }

  /** One atomic commit of `changes` [{path, content | base64 | delete: true}]; {commit}. */
  async function commitMany (changes, message) {
    if (!Array.isArray(changes) || changes.length === 0) {
      throw makeError({ status: 400, code: 'BAD_CHANGE', message: 'Nothing to commit.' })
    }
    const planned = changes.map(treeEntry)
    return afterWrite(commitPlanned(planned, message))
  }

  async function commitPlanned (planned, message) {
    const needBlobs = planned.filter(p => p.blob)
    // The head is read while the blobs upload: neither needs the other, and
    // the non-forced branch update still refuses a head that moved meanwhile.
    const headRead = readHead()
    headRead.catch(() => {})
    await eachBounded(needBlobs, BLOB_CONCURRENCY, async p => { p.entry.sha = await makeBlob(p.blob) })
    const entries = planned.map(p => p.entry)
    try {
      return await commitAttempt(await headRead, entries, message)
    } catch (err) {
      if (!isFastForwardConflict(err)) throw err
      return commitAttempt(await readHead(), entries, message)
    }
  }

  async function listRepos () {
    const list = await noStore('GET', '/user/repos?per_page=100&affiliation=owner&sort=updated')
    if (!Array.isArray(list)) return []
    return list.map(r => ({
      fullName: r.full_name,
      name: r.name,
      owner: r.owner?.login,
      branch: r.default_branch || 'main',
      private: Boolean(r.private)
    }))
  }

  /**
   * Whether the configured repository and branch are there for this token:
   * {repo, branch, empty, defaultBranch}. A repository GitHub does not show
   * answers repo false; an empty one (no commit yet) has no branch. Other
   * refusals and network failures throw.
   */
  async function checkRepo () {
    const info = await noStore('GET', repoPath(), { absent: null })
    if (!info) return { repo: false, branch: false, empty: false, defaultBranch: null }
    const defaultBranch = typeof info.default_branch === 'string' && info.default_branch ? info.default_branch : null
    const res = await send('GET', headRef(), { cache: 'no-store' })
    // GitHub answers 409 "Git Repository is empty." for a repository without a commit.
    if (res.status === 409) return { repo: true, branch: false, empty: true, defaultBranch }
    if (res.status === 404) return { repo: true, branch: false, empty: false, defaultBranch }
    if (!res.ok) throw await errorFromResponse(res)
    return { repo: true, branch: true, empty: false, defaultBranch }
  }

  async function whoami () {
    const u = await noStore('GET', '/user')
    return { login: u?.login, name: u?.name, avatar: u?.avatar_url }
  }

  async function generateFromTemplate ({ templateOwner, templateRepo, owner, name, description = '', isPrivate = false }) {
    const r = await noStore('POST', `${repoOf({ owner: templateOwner, repo: templateRepo })}/generate`, {
      body: { owner, name, description: description ?? '', include_all_branches: false, private: Boolean(isPrivate) }
    })
    return { fullName: r.full_name, name: r.name, owner: r.owner?.login, branch: r.default_branch || 'main', htmlUrl: r.html_url }
  }

  async function pagesAnswer (res) {
    if (!res.ok) throw await errorFromResponse(res)
    let json = {}
    try { json = JSON.parse(await res.text()) || {} } catch {}
    return json
  }

  async function enablePages ({ owner, repo } = {}) {
    const path = `${repoOf({ owner, repo })}/pages`
    const body = { build_type: 'workflow' }
    let res = await send('POST', path, { body })
    if (res.status === 409) res = await send('PUT', path, { body })
    const json = await pagesAnswer(res)
    return { url: json.html_url ?? null, built: json.status !== undefined && json.status !== null && json.status !== 'null' }
  }

  async function setPagesDomain ({ owner, repo, cname } = {}) {
    const path = `${repoOf({ owner, repo })}/pages`
    let res = await send('PUT', path, { body: { cname } })
    if (res.status === 404) {
      await enablePages({ owner, repo }).catch(() => {})
      res = await send('PUT', path, { body: { cname } })
    }
    if (res.ok) return { ok: true, alreadySet: false }
    const err = await errorFromResponse(res)
    if (res.status === 422) {
      const text = err.message.toLowerCase()
      const mine = text.includes('taken by your site')
      if (!mine && text.includes('already taken')) throw err
      if (mine || text.includes('already set') || text.includes('is the same')) return { ok: true, alreadySet: true }
    }
    throw err
  }

  async function getPages ({ owner, repo } = {}) {
    const res = await send('GET', `${repoOf({ owner, repo })}/pages`)
    if (res.status === 404) return null
    return pagesAnswer(res)
  }

  const repo = () => {
    const { owner, repo, branch } = current()
    return { owner, repo, branch }
  }

  return {
    getFile, putFile, putBinaryB64, deleteFile, listDir, getBinary, listTree, commitMany, forgetValidators,
    listRepos, whoami, checkRepo, generateFromTemplate, enablePages, setPagesDomain, getPages, repo
  }
}
