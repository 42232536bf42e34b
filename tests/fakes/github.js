/*
 * An in-memory GitHub that speaks the REST API's own wire format: status codes,
 * JSON bodies with `message` and `documentation_url`, content-type and rate-limit
 * headers, base64 contents wrapped at 60 columns, git object ids computed the way
 * git computes them. It holds users and tokens, repositories with real git
 * objects (blobs, trees, commits) and branch refs, template generation and Pages.
 *
 * Two ways in:
 * - Node tests: `const gh = makeFakeGithub()` and pass `gh.fetch` as the request
 *   function. Any origin is accepted; the path is the API path
 *   (`https://api.github.com/repos/o/r/...`), optionally under `/__fake/github`.
 * - Browser tests: `startBrowser({route: gh.handle})` mounts it on the test
 *   server; `<server>/__fake/github/<api path>` maps to `https://api.github.com/<api path>`,
 *   so a page client made with `apiBase: location.origin + '/__fake/github'`
 *   reaches it same-origin. `gh.routeContext(context)` instead answers the page's
 *   requests to https://api.github.com itself (Playwright routing), for code
 *   that uses the real address.
 *
 * Seeding and inspection: `addUser({login, name, token})`, `addToken(login)`,
 * `addRepo({owner, name, private, isTemplate, defaultBranch, files})`,
 * `writeFiles(owner, repo, {path: text | bytes | {base64} | null})` (another
 * writer), `readFile`, `readBase64`, `listFiles`, `headOf`, `commitsOf`,
 * `enablePages`, `setPages(owner, repo, {status, cname, certState})`, `pagesOf`,
 * `setGenerationDelay(n)` (a generated repository answers as empty n times).
 *
 * Every request is recorded in `gh.requests` ({method, path, route, query,
 * headers, body, cache, status}) so tests can assert exact sequences;
 * `gh.sequence()` gives "METHOD path" lines and `gh.roundTrips()` counts the
 * round trips (overlapping requests share one). Faults: `failNext` answers one
 * matching request with a given status (or a network failure), `onRequest` runs
 * a hook before a request is handled (another writer moving the branch
 * mid-commit), `hold` keeps matching requests unanswered until released,
 * `delayEach` slows every answer, `setRateLimit` spends the rate limit.
 * Contents and tree reads carry an ETag and answer a matching
 * If-None-Match with a 304 that spends no rate limit.
 */
import crypto from 'node:crypto'

export const FAKE_GITHUB_PREFIX = '/__fake/github'
export const API = 'https://api.github.com'
const DOCS = 'https://docs.github.com/rest'
export const INLINE_LIMIT = 1024 * 1024
const MODES = new Set(['100644', '100755', '040000', '160000', '120000'])
const CORS = {
  'access-control-allow-origin': '*',
  'access-control-expose-headers': 'ETag, Link, Location, Retry-After, X-GitHub-OTP, X-RateLimit-Limit, X-RateLimit-Remaining, X-RateLimit-Used, X-RateLimit-Resource, X-RateLimit-Reset, X-OAuth-Scopes, X-Accepted-OAuth-Scopes, X-Poll-Interval, X-GitHub-Media-Type, X-GitHub-SSO, X-GitHub-Request-Id, Deprecation, Sunset'
}

// ---- answers -------------------------------------------------------------------

// A refusal travels as a thrown answer so handlers read as straight stories.
const refusal = (status, message, extra = {}, docs = DOCS) => {
  const answer = { status, body: { message, ...extra, documentation_url: docs, status: String(status) } }
  answer.isAnswer = true
  return answer
}
const notFound = () => refusal(404, 'Not Found')
const invalid = field => refusal(422, `Invalid request.\n\n"${field}" wasn't supplied.`)

const ok = (body, status = 200) => ({ status, body })
const noContent = () => ({ status: 204, body: null })

// ---- git objects -----------------------------------------------------------------

const sha1 = data => crypto.createHash('sha1').update(data).digest('hex')
const gitHash = (type, bytes) => sha1(Buffer.concat([Buffer.from(`${type} ${bytes.length}\0`), bytes]))

const wrap64 = b64 => (b64.match(/.{1,60}/g) || ['']).join('\n') + (b64 ? '\n' : '')
const isBase64 = text => /^[A-Za-z0-9+/]*={0,2}$/.test(text) && text.length % 4 === 0

/** Seed data to bytes: text, bytes, {base64}, or null for a deletion. */
function seedBytes (value) {
  if (value === null || value === undefined) return null
  if (typeof value === 'string') return Buffer.from(value, 'utf8')
  if (value instanceof Uint8Array) return Buffer.from(value)
  if (typeof value.base64 === 'string') return Buffer.from(value.base64.replace(/\s+/g, ''), 'base64')
  throw new Error('file content must be text, bytes or {base64}')
}

const validPath = path => typeof path === 'string' && path !== '' &&
  path.split('/').every(seg => seg !== '' && seg !== '.' && seg !== '..')

// Git sorts tree entries by name, a sub-tree's name compared as if it ended in "/".
const treeOrder = (a, b) => {
  const ka = a.type === 'tree' ? a.name + '/' : a.name
  const kb = b.type === 'tree' ? b.name + '/' : b.name
  return ka < kb ? -1 : ka > kb ? 1 : 0
}

// ---- the fake ----------------------------------------------------------------------

/**
 * A fresh, empty GitHub. Options: `inlineLimit` (bytes a contents read inlines;
 * GitHub's is 1 MB), `treeLimit` (entries before a recursive tree is truncated),
 * `start` (the clock's first instant, ms).
 */
export function makeFakeGithub ({ inlineLimit = INLINE_LIMIT, treeLimit = 100000, start = Date.UTC(2024, 0, 1) } = {}) {
  const state = {
    users: new Map(), // login (lower-case) -> user
    tokens: new Map(), // token -> login
    repos: new Map(), // "owner/name" (lower-case) -> repo
    cnames: new Map(), // custom domain -> repo key
    clock: start,
    ids: 1000,
    generationDelay: 0,
    rate: { limit: 5000, remaining: 5000, anonLimit: 60, anonRemaining: 60, reset: Math.floor(start / 1000) + 3600 }
  }
  const requests = []
  const faults = []
  const hooks = []
  let tick = 0

  const nextId = () => ++state.ids
  const nodeId = (kind, id) => Buffer.from(`${kind}:${id}`).toString('base64').replace(/=+$/, '')
  const now = () => { state.clock += 1000; return new Date(state.clock).toISOString().replace('.000Z', 'Z') }

  // ---- users and tokens ----

  function addUser ({ login, name = null, token } = {}) {
    if (!login) throw new Error('addUser needs a login')
    const key = login.toLowerCase()
    let user = state.users.get(key)
    if (!user) {
      const id = nextId()
      user = { login, id, node_id: nodeId('U', id), name, avatar_url: `https://avatars.githubusercontent.com/u/${id}?v=4`, type: 'User' }
      state.users.set(key, user)
    }
    if (name !== null) user.name = name
    if (token) state.tokens.set(token, user.login)
    return user
  }

  /** Mint (or register) a token for a user; returns it. */
  function addToken (login, token = 'gho_' + crypto.randomBytes(18).toString('hex')) {
    addUser({ login })
    state.tokens.set(token, state.users.get(login.toLowerCase()).login)
    return token
  }

  const revokeToken = token => { state.tokens.delete(token) }

  const userJson = u => ({
    login: u.login, id: u.id, node_id: u.node_id, avatar_url: u.avatar_url, gravatar_id: '',
    url: `${API}/users/${u.login}`, html_url: `https://github.com/${u.login}`, type: u.type, site_admin: false
  })

  // ---- repositories ----

  const repoKey = (owner, name) => `${owner}/${name}`.toLowerCase()

  function getRepo (owner, name) {
    const repo = state.repos.get(repoKey(owner, name))
    if (!repo) throw new Error(`no repository ${owner}/${name} in the fake`)
    return repo
  }

  function addRepo ({ owner, name, private: isPrivate = false, isTemplate = false, defaultBranch = 'main', description = null, files = {}, message = 'Initial commit' } = {}) {
    const user = addUser({ login: owner })
    const key = repoKey(owner, name)
    if (state.repos.has(key)) throw new Error(`repository ${owner}/${name} exists already`)
    const id = nextId()
    const stamp = now()
    const repo = {
      id, owner: user.login, name, private: Boolean(isPrivate), isTemplate: Boolean(isTemplate), description,
      defaultBranch, refs: new Map(), objects: new Map(), pages: null, collaborators: new Set(),
      createdAt: stamp, updatedAt: stamp, pushedAt: stamp, pendingReads: 0, pendingTree: null
    }
    state.repos.set(key, repo)
    if (Object.keys(files).length) writeFiles(user.login, name, files, { branch: defaultBranch, message })
    return repo
  }

  function repoJson (repo, viewer) {
    const full = `${repo.owner}/${repo.name}`
    const admin = Boolean(viewer && viewer.toLowerCase() === repo.owner.toLowerCase())
    const push = admin || Boolean(viewer && repo.collaborators.has(viewer.toLowerCase()))
    return {
      id: repo.id,
      node_id: nodeId('R', repo.id),
      name: repo.name,
      full_name: full,
      private: repo.private,
      owner: userJson(state.users.get(repo.owner.toLowerCase())),
      html_url: `https://github.com/${full}`,
      description: repo.description,
      fork: false,
      url: `${API}/repos/${full}`,
      created_at: repo.createdAt,
      updated_at: repo.updatedAt,
      pushed_at: repo.pushedAt,
      homepage: null,
      size: 0,
      default_branch: repo.defaultBranch,
      visibility: repo.private ? 'private' : 'public',
      is_template: repo.isTemplate,
      has_pages: Boolean(repo.pages),
      archived: false,
      disabled: false,
      permissions: { admin, maintain: admin, push, triage: push, pull: true }
    }
  }

  // ---- objects ----

  function putObject (repo, type, bytes, parsed) {
    const sha = gitHash(type, bytes)
    if (!repo.objects.has(sha)) repo.objects.set(sha, { type, bytes, ...parsed })
    return sha
  }

  const writeBlob = (repo, bytes) => putObject(repo, 'blob', bytes, {})

  function writeTree (repo, entries) {
    const sorted = [...entries].sort(treeOrder)
    const raw = Buffer.concat(sorted.map(e => Buffer.concat([
      Buffer.from(`${e.mode === '040000' ? '40000' : e.mode} ${e.name}\0`), Buffer.from(e.sha, 'hex')
    ])))
    return putObject(repo, 'tree', raw, { entries: sorted })
  }

  function writeCommit (repo, { tree, parents, message, author }) {
    const who = a => `${a.name} <${a.email}> ${Math.floor(Date.parse(a.date) / 1000)} +0000`
    const text = [`tree ${tree}`, ...parents.map(p => `parent ${p}`), `author ${who(author)}`, `committer ${who(author)}`, '', message].join('\n')
    return putObject(repo, 'commit', Buffer.from(text), { tree, parents, message, author, committer: author })
  }

  const objectOf = (repo, sha, type) => {
    const o = typeof sha === 'string' ? repo.objects.get(sha) : null
    return o && (!type || o.type === type) ? o : null
  }

  /** Every file under a tree as a map path -> {mode, type, sha}. */
  function flatten (repo, treeSha, prefix = '', out = new Map()) {
    const tree = objectOf(repo, treeSha, 'tree')
    if (!tree) return out
    for (const e of tree.entries) {
      const path = prefix + e.name
      if (e.type === 'tree') flatten(repo, e.sha, path + '/', out)
      else out.set(path, { mode: e.mode, type: e.type, sha: e.sha })
    }
    return out
  }

  /** Nested trees from a flat map; returns the root tree's sha. */
  function buildTree (repo, flat) {
    const root = new Map()
    for (const [path, entry] of flat) {
      const parts = path.split('/')
      let dir = root
      for (const part of parts.slice(0, -1)) {
        if (!dir.has(part) || !(dir.get(part) instanceof Map)) dir.set(part, new Map())
        dir = dir.get(part)
      }
      dir.set(parts[parts.length - 1], entry)
    }
    const write = dir => writeTree(repo, [...dir].map(([name, v]) => v instanceof Map
      ? { name, mode: '040000', type: 'tree', sha: write(v) }
      : { name, mode: v.mode, type: v.type, sha: v.sha }))
    return write(root)
  }

  /** The entry at a path of a tree: {mode, type, sha}, or null. */
  function entryAt (repo, treeSha, path) {
    let sha = treeSha
    let found = { mode: '040000', type: 'tree', sha: treeSha }
    for (const part of path ? path.split('/') : []) {
      const tree = objectOf(repo, sha, 'tree')
      const e = tree && tree.entries.find(x => x.name === part)
      if (!e) return null
      found = e
      sha = e.sha
    }
    return found
  }

  const commitTree = (repo, sha) => objectOf(repo, sha, 'commit')?.tree ?? null

  function isAncestor (repo, ancestor, descendant) {
    const seen = new Set()
    const todo = [descendant]
    while (todo.length) {
      const sha = todo.pop()
      if (sha === ancestor) return true
      if (seen.has(sha)) continue
      seen.add(sha)
      todo.push(...(objectOf(repo, sha, 'commit')?.parents ?? []))
    }
    return false
  }

  // A generated repository stays empty for its first few requests
  // (setGenerationDelay), as GitHub fills it in the background.
  function settle (repo) {
    if (!repo.pendingTree) return
    if (repo.pendingReads > 0) { repo.pendingReads--; return }
    {
      const { tree, author } = repo.pendingTree
      const commit = writeCommit(repo, { tree, parents: [], message: 'Initial commit', author })
      repo.refs.set(repo.defaultBranch, commit)
      repo.pendingTree = null
    }
  }

  function authorFor (login) {
    const u = state.users.get(String(login).toLowerCase())
    return { name: u?.name || u?.login || 'GitHub', email: u ? `${u.id}+${u.login}@users.noreply.github.com` : 'noreply@github.com', date: now() }
  }

  /** Commit file changes {path: data | null} to a branch; returns the commit sha. */
  function commitChanges (repo, branch, changes, message, login) {
    const head = repo.refs.get(branch) ?? null
    const flat = head ? flatten(repo, commitTree(repo, head)) : new Map()
    for (const [path, bytes] of changes) {
      if (bytes === null) flat.delete(path)
      else flat.set(path, { mode: '100644', type: 'blob', sha: writeBlob(repo, bytes) })
    }
    const commit = writeCommit(repo, { tree: buildTree(repo, flat), parents: head ? [head] : [], message, author: authorFor(login) })
    repo.refs.set(branch, commit)
    repo.updatedAt = repo.pushedAt = now()
    return commit
  }

  // ---- seed and inspection helpers ----

  /** Another writer: commit {path: text | bytes | {base64} | null} to a branch. Returns the commit sha. */
  function writeFiles (owner, name, files, { branch, message = 'Update files', login } = {}) {
    const repo = getRepo(owner, name)
    const changes = Object.entries(files).map(([path, v]) => [path, seedBytes(v)])
    return commitChanges(repo, branch || repo.defaultBranch, changes, message, login || repo.owner)
  }

  function fileEntry (owner, name, path, branch) {
    const repo = getRepo(owner, name)
    const head = repo.refs.get(branch || repo.defaultBranch)
    const e = head ? entryAt(repo, commitTree(repo, head), path) : null
    return e && e.type === 'blob' ? repo.objects.get(e.sha) : null
  }

  const readFile = (owner, name, path, { branch } = {}) => fileEntry(owner, name, path, branch)?.bytes.toString('utf8') ?? null
  const readBase64 = (owner, name, path, { branch } = {}) => fileEntry(owner, name, path, branch)?.bytes.toString('base64') ?? null

  function listFiles (owner, name, { branch } = {}) {
    const repo = getRepo(owner, name)
    const head = repo.refs.get(branch || repo.defaultBranch)
    return head ? [...flatten(repo, commitTree(repo, head)).keys()].sort() : []
  }

  const headOf = (owner, name, branch) => {
    const repo = getRepo(owner, name)
    return repo.refs.get(branch || repo.defaultBranch) ?? null
  }

  /** First-parent history of a branch, newest first: [{sha, message, parents}]. */
  function commitsOf (owner, name, branch) {
    const repo = getRepo(owner, name)
    const out = []
    let sha = repo.refs.get(branch || repo.defaultBranch)
    while (sha) {
      const c = objectOf(repo, sha, 'commit')
      out.push({ sha, message: c.message, parents: c.parents })
      sha = c.parents[0]
    }
    return out
  }

  const objectCount = (owner, name, type) => [...getRepo(owner, name).objects.values()].filter(o => !type || o.type === type).length

  function enablePagesFor (owner, name, fields = {}) {
    const repo = getRepo(owner, name)
    repo.pages = { build_type: 'workflow', status: null, cname: null, https_enforced: true, certState: null, ...repo.pages, ...fields }
    return pagesJson(repo)
  }

  /** Move the Pages record along: {status, cname, https_enforced, certState}. */
  function setPages (owner, name, patch) {
    const repo = getRepo(owner, name)
    if (!repo.pages) throw new Error('Pages is not enabled for this repository')
    if ('cname' in patch) assignCname(repo, patch.cname)
    const { cname, ...rest } = patch
    Object.assign(repo.pages, rest)
    return pagesJson(repo)
  }

  const pagesOf = (owner, name) => {
    const repo = getRepo(owner, name)
    return repo.pages ? pagesJson(repo) : null
  }

  function assignCname (repo, cname) {
    const key = repoKey(repo.owner, repo.name)
    if (repo.pages.cname) state.cnames.delete(repo.pages.cname)
    repo.pages.cname = cname || null
    if (cname) {
      state.cnames.set(cname, key)
      repo.pages.certState = 'new'
    } else repo.pages.certState = null
  }

  // ---- faults ----

  /**
   * Answer the next request matching {method, path} (path: exact API pathname,
   * a prefix ending in "*", or a RegExp) with {status, body, headers}, or with
   * {network: true} to fail the request itself. `times` repeats it.
   */
  function failNext (match = {}, answer = {}, times = 1) {
    faults.push({ match, answer, times })
  }

  const matches = (match, method, route) => {
    if (match.method && match.method.toUpperCase() !== method) return false
    const p = match.path
    if (p === undefined) return true
    if (p instanceof RegExp) return p.test(route)
    if (p.endsWith('*')) return route.startsWith(p.slice(0, -1))
    return route === p
  }

  /** Run `fn(record)` before each request is handled; returns a remover. */
  function onRequest (fn) {
    hooks.push(fn)
    return () => { const i = hooks.indexOf(fn); if (i >= 0) hooks.splice(i, 1) }
  }

  /**
   * Hold every request matching {method, path} (matched as by failNext) until
   * released: a GitHub that does not answer. Returns {arrived (resolves with
   * the first held request's record), count() (requests held so far),
   * release(answer) (stops holding and lets them go on; with an answer
   * {status, body} as failNext takes, each held request gets that answer)}.
   */
  function hold (match = {}) {
    let open
    const gate = new Promise(resolve => { open = resolve })
    let count = 0
    let arrive
    const arrived = new Promise(resolve => { arrive = resolve })
    const off = onRequest(async record => {
      if (record.method === 'OPTIONS' || !matches(match, record.method, record.route)) return
      count++
      arrive(record)
      const answer = await gate
      if (answer) faults.unshift({ match: { method: record.method, path: record.route }, answer, times: 1 })
    })
    return { arrived, count: () => count, release: answer => { off(); open(answer || null) } }
  }

  /** Delay each request by `delayOf(record)` milliseconds: a slow GitHub. Returns a remover. */
  function delayEach (delayOf) {
    return onRequest(record => new Promise(resolve => setTimeout(resolve, Math.max(0, Number(delayOf(record)) || 0))))
  }

  /** Spend (or restore) the rate limit: {remaining, limit}. */
  function setRateLimit ({ remaining, limit } = {}) {
    if (limit !== undefined) state.rate.limit = limit
    if (remaining !== undefined) state.rate.remaining = remaining
  }

  const setGenerationDelay = n => { state.generationDelay = n }

  // ---- handlers ----

  function viewerOf (req) {
    const auth = req.headers.authorization
    if (!auth) return { login: null }
    const m = /^(?:bearer|token)\s+(\S+)$/i.exec(auth)
    const login = m && state.tokens.get(m[1])
    if (!login) throw refusal(401, 'Bad credentials', {}, DOCS)
    return { login }
  }

  function visibleRepo (req, owner, name) {
    const repo = state.repos.get(repoKey(owner, name))
    if (!repo) throw notFound()
    const login = req.viewer.login?.toLowerCase()
    if (repo.private && login !== repo.owner.toLowerCase() && !repo.collaborators.has(login)) throw notFound()
    settle(repo)
    return repo
  }

  function writableRepo (req, owner, name) {
    const repo = visibleRepo(req, owner, name)
    const login = req.viewer.login?.toLowerCase()
    if (!login) throw refusal(401, 'Requires authentication')
    if (login !== repo.owner.toLowerCase() && !repo.collaborators.has(login)) throw refusal(403, 'Resource not accessible by personal access token')
    return repo
  }

  function adminRepo (req, owner, name) {
    const repo = writableRepo(req, owner, name)
    if (req.viewer.login.toLowerCase() !== repo.owner.toLowerCase()) throw refusal(403, 'Must have admin rights to Repository.')
    return repo
  }

  function requireEmptyChecked (repo) {
    if (repo.refs.size === 0) throw refusal(409, 'Git Repository is empty.')
  }

  const body = req => {
    if (req.body === undefined) throw refusal(400, 'Problems parsing JSON')
    return req.body ?? {}
  }

  const contentsUrl = (repo, path, ref) => `${API}/repos/${repo.owner}/${repo.name}/contents/${path.split('/').map(encodeURIComponent).join('/')}?ref=${encodeURIComponent(ref)}`

  function contentLinks (repo, path, sha, ref, type) {
    const self = contentsUrl(repo, path, ref)
    const git = `${API}/repos/${repo.owner}/${repo.name}/git/${type === 'dir' ? 'trees' : 'blobs'}/${sha}`
    const html = `https://github.com/${repo.owner}/${repo.name}/${type === 'dir' ? 'tree' : 'blob'}/${ref}/${path}`
    return {
      url: self, html_url: html, git_url: git,
      download_url: type === 'dir' ? null : `https://raw.githubusercontent.com/${repo.owner}/${repo.name}/${ref}/${path}`,
      _links: { self, git, html }
    }
  }

  function resolveRef (repo, ref) {
    if (repo.refs.has(ref)) return repo.refs.get(ref)
    if (ref.startsWith('heads/') && repo.refs.has(ref.slice(6))) return repo.refs.get(ref.slice(6))
    if (ref.startsWith('refs/heads/') && repo.refs.has(ref.slice(11))) return repo.refs.get(ref.slice(11))
    if (/^[0-9a-f]{40}$/.test(ref) && objectOf(repo, ref, 'commit')) return ref
    return null
  }

  function getContents (req, { owner, repo: name, rest }) {
    const repo = visibleRepo(req, owner, name)
    const path = rest.join('/')
    if (repo.refs.size === 0) throw refusal(404, 'This repository is empty.')
    const ref = req.query.ref || repo.defaultBranch
    const commit = resolveRef(repo, ref)
    if (!commit) throw refusal(404, `No commit found for the ref ${ref}`)
    const e = entryAt(repo, commitTree(repo, commit), path)
    if (!e) throw notFound()
    if (e.type === 'tree') {
      const tree = objectOf(repo, e.sha, 'tree')
      return ok(tree.entries.map(x => {
        const p = path ? `${path}/${x.name}` : x.name
        const type = x.type === 'tree' ? 'dir' : 'file'
        return { name: x.name, path: p, sha: x.sha, size: type === 'dir' ? 0 : repo.objects.get(x.sha).bytes.length, type, ...contentLinks(repo, p, x.sha, ref, type) }
      }).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0)))
    }
    const bytes = repo.objects.get(e.sha).bytes
    const inline = bytes.length <= inlineLimit
    return ok({
      type: 'file',
      encoding: inline ? 'base64' : 'none',
      size: bytes.length,
      name: path.split('/').pop(),
      path,
      content: inline ? wrap64(bytes.toString('base64')) : '',
      sha: e.sha,
      ...contentLinks(repo, path, e.sha, ref, 'file')
    })
  }

  function commitJson (repo, sha) {
    const c = objectOf(repo, sha, 'commit')
    const base = `${API}/repos/${repo.owner}/${repo.name}/git/commits`
    return {
      sha,
      node_id: nodeId('C', sha.slice(0, 12)),
      url: `${base}/${sha}`,
      html_url: `https://github.com/${repo.owner}/${repo.name}/commit/${sha}`,
      author: c.author,
      committer: c.committer,
      tree: { sha: c.tree, url: `${API}/repos/${repo.owner}/${repo.name}/git/trees/${c.tree}` },
      message: c.message,
      parents: c.parents.map(p => ({ sha: p, url: `${base}/${p}`, html_url: `https://github.com/${repo.owner}/${repo.name}/commit/${p}` })),
      verification: { verified: false, reason: 'unsigned', signature: null, payload: null, verified_at: null }
    }
  }

  function contentsWriteCheck (req, { owner, repo: name, rest }) {
    const repo = writableRepo(req, owner, name)
    const b = body(req)
    const path = rest.join('/')
    if (!validPath(path)) throw refusal(422, 'path contains a malformed path component')
    if (typeof b.message !== 'string' || b.message === '') throw invalid('message')
    const branch = b.branch || repo.defaultBranch
    if (repo.refs.size > 0 && !repo.refs.has(branch)) throw refusal(404, `Branch ${branch} not found`)
    const head = repo.refs.get(branch)
    const existing = head ? entryAt(repo, commitTree(repo, head), path) : null
    return { repo, b, path, branch, existing }
  }

  function putContents (req, params) {
    const { repo, b, path, branch, existing } = contentsWriteCheck(req, params)
    if (typeof b.content !== 'string') throw invalid('content')
    if (!isBase64(b.content)) throw refusal(422, 'content is not valid Base64')
    if (existing && existing.type === 'tree') throw refusal(422, `${path} is a directory`)
    if (existing && !b.sha) throw invalid('sha')
    if (b.sha && (!existing || existing.sha !== b.sha)) throw refusal(409, `${path} does not match ${b.sha}`)
    const commit = commitChanges(repo, branch, [[path, Buffer.from(b.content, 'base64')]], b.message, req.viewer.login)
    const e = entryAt(repo, commitTree(repo, commit), path)
    return ok({
      content: { name: path.split('/').pop(), path, sha: e.sha, size: repo.objects.get(e.sha).bytes.length, type: 'file', ...contentLinks(repo, path, e.sha, branch, 'file') },
      commit: commitJson(repo, commit)
    }, existing ? 200 : 201)
  }

  function deleteContents (req, params) {
    const { repo, b, path, branch, existing } = contentsWriteCheck(req, params)
    if (!b.sha) throw invalid('sha')
    if (!existing || existing.type !== 'blob') throw notFound()
    if (existing.sha !== b.sha) throw refusal(409, `${path} does not match ${b.sha}`)
    const commit = commitChanges(repo, branch, [[path, null]], b.message, req.viewer.login)
    return ok({ content: null, commit: commitJson(repo, commit) })
  }

  function postBlob (req, { owner, repo: name }) {
    const repo = writableRepo(req, owner, name)
    const b = body(req)
    if (typeof b.content !== 'string') throw invalid('content')
    const encoding = b.encoding ?? 'utf-8'
    let bytes
    if (encoding === 'utf-8' || encoding === 'utf8') bytes = Buffer.from(b.content, 'utf8')
    else if (encoding === 'base64') {
      const clean = b.content.replace(/\s+/g, '')
      if (!isBase64(clean)) throw refusal(422, 'content is not valid Base64')
      bytes = Buffer.from(clean, 'base64')
    } else throw refusal(422, `encoding must be one of: utf-8, base64`)
    const sha = writeBlob(repo, bytes)
    return ok({ sha, url: `${API}/repos/${repo.owner}/${repo.name}/git/blobs/${sha}` }, 201)
  }

  function getBlob (req, { owner, repo: name, rest }) {
    const repo = visibleRepo(req, owner, name)
    const sha = rest.join('/')
    const blob = objectOf(repo, sha, 'blob')
    if (!blob) throw notFound()
    return ok({
      sha, node_id: nodeId('B', sha.slice(0, 12)), size: blob.bytes.length,
      url: `${API}/repos/${repo.owner}/${repo.name}/git/blobs/${sha}`,
      content: wrap64(blob.bytes.toString('base64')), encoding: 'base64'
    })
  }

  function treeEntryJson (repo, path, e) {
    const out = { path, mode: e.mode, type: e.type, sha: e.sha }
    if (e.type === 'blob') out.size = repo.objects.get(e.sha)?.bytes.length ?? 0
    out.url = `${API}/repos/${repo.owner}/${repo.name}/git/${e.type === 'tree' ? 'trees' : 'blobs'}/${e.sha}`
    return out
  }

  function postTree (req, { owner, repo: name }) {
    const repo = writableRepo(req, owner, name)
    const b = body(req)
    if (!Array.isArray(b.tree)) throw invalid('tree')
    let flat = new Map()
    if (b.base_tree !== undefined && b.base_tree !== null) {
      if (!objectOf(repo, b.base_tree, 'tree')) throw refusal(422, `base_tree ${b.base_tree} is not a valid tree oid`, {}, `${DOCS}/git/trees#create-a-tree`)
      flat = flatten(repo, b.base_tree)
    }
    for (const e of b.tree) {
      if (!e || !validPath(e.path)) throw refusal(422, 'tree.path contains a malformed path component')
      if (!MODES.has(e.mode)) throw refusal(422, `tree.mode must be one of: 100644, 100755, 040000, 160000, 120000`)
      if (!['blob', 'tree', 'commit'].includes(e.type)) throw refusal(422, 'tree.type must be one of: blob, tree, commit')
      const under = [...flat.keys()].filter(p => p === e.path || p.startsWith(e.path + '/'))
      if (e.sha === null) {
        if (!under.length) throw refusal(422, `tree.path ${e.path} does not exist in base_tree`, {}, `${DOCS}/git/trees#create-a-tree`)
        for (const p of under) flat.delete(p)
        continue
      }
      let sha = e.sha
      if (e.content !== undefined) {
        if (typeof e.content !== 'string' || e.type !== 'blob') throw refusal(422, 'tree.content must be a string for a blob')
        sha = writeBlob(repo, Buffer.from(e.content, 'utf8'))
      } else if (e.type === 'blob' && !objectOf(repo, sha, 'blob')) {
        throw refusal(422, `tree.sha ${sha} is not a valid blob`)
      } else if (e.type === 'tree' && !objectOf(repo, sha, 'tree')) {
        throw refusal(422, `tree.sha ${sha} is not a valid tree`)
      }
      for (const p of under) flat.delete(p)
      if (e.type === 'tree') for (const [p, x] of flatten(repo, sha)) flat.set(`${e.path}/${p}`, x)
      else flat.set(e.path, { mode: e.mode, type: e.type, sha })
    }
    const sha = buildTree(repo, flat)
    const tree = objectOf(repo, sha, 'tree')
    return ok({
      sha, url: `${API}/repos/${repo.owner}/${repo.name}/git/trees/${sha}`,
      tree: tree.entries.map(e => treeEntryJson(repo, e.name, e)), truncated: false
    }, 201)
  }

  function getTree (req, { owner, repo: name, rest }) {
    const repo = visibleRepo(req, owner, name)
    const ref = rest.join('/')
    requireEmptyChecked(repo)
    let sha = objectOf(repo, ref, 'tree') ? ref : null
    if (!sha) {
      const commit = resolveRef(repo, ref)
      sha = commit ? commitTree(repo, commit) : null
    }
    if (!sha) throw notFound()
    const entries = []
    const walk = (treeSha, prefix) => {
      for (const e of objectOf(repo, treeSha, 'tree').entries) {
        entries.push(treeEntryJson(repo, prefix + e.name, e))
        if (e.type === 'tree' && 'recursive' in req.query) walk(e.sha, prefix + e.name + '/')
      }
    }
    walk(sha, '')
    const truncated = entries.length > treeLimit
    return ok({ sha, url: `${API}/repos/${repo.owner}/${repo.name}/git/trees/${sha}`, tree: entries.slice(0, treeLimit), truncated })
  }

  function postCommit (req, { owner, repo: name }) {
    const repo = writableRepo(req, owner, name)
    const b = body(req)
    if (typeof b.message !== 'string') throw invalid('message')
    if (typeof b.tree !== 'string') throw invalid('tree')
    if (!objectOf(repo, b.tree, 'tree')) throw refusal(422, 'Tree SHA does not exist', {}, `${DOCS}/git/commits#create-a-commit`)
    const parents = b.parents ?? []
    if (!Array.isArray(parents)) throw refusal(422, 'Invalid request.\n\nFor \'properties/parents\', it is not an array.')
    for (const p of parents) {
      if (!objectOf(repo, p, 'commit')) throw refusal(422, 'Parent SHA does not exist or is not a commit object', {}, `${DOCS}/git/commits#create-a-commit`)
    }
    const author = { ...authorFor(req.viewer.login), ...(b.author || {}) }
    const sha = writeCommit(repo, { tree: b.tree, parents, message: b.message, author })
    return ok(commitJson(repo, sha), 201)
  }

  function getCommit (req, { owner, repo: name, rest }) {
    const repo = visibleRepo(req, owner, name)
    const sha = rest.join('/')
    if (!objectOf(repo, sha, 'commit')) throw notFound()
    return ok(commitJson(repo, sha))
  }

  const refJson = (repo, branch) => {
    const sha = repo.refs.get(branch)
    const ref = `refs/heads/${branch}`
    return {
      ref, node_id: nodeId('REF', `${repo.id}:${ref}`), url: `${API}/repos/${repo.owner}/${repo.name}/git/${ref}`,
      object: { sha, type: 'commit', url: `${API}/repos/${repo.owner}/${repo.name}/git/commits/${sha}` }
    }
  }

  const branchOfRef = rest => (rest[0] === 'heads' ? rest.slice(1).join('/') : null)

  function getRef (req, { owner, repo: name, rest }) {
    const repo = visibleRepo(req, owner, name)
    requireEmptyChecked(repo)
    const branch = branchOfRef(rest)
    if (branch === null || !repo.refs.has(branch)) throw notFound()
    return ok(refJson(repo, branch))
  }

  // The older listing form: an exact name answers the ref, a prefix the list of matches.
  function getRefs (req, { owner, repo: name, rest }) {
    const repo = visibleRepo(req, owner, name)
    requireEmptyChecked(repo)
    const branch = branchOfRef(rest)
    if (branch !== null && repo.refs.has(branch)) return ok(refJson(repo, branch))
    const prefix = rest.length && rest[0] !== 'heads' ? null : (branch ?? '')
    const list = prefix === null ? [] : [...repo.refs.keys()].filter(b => b.startsWith(prefix)).sort().map(b => refJson(repo, b))
    if (!list.length) throw notFound()
    return ok(list)
  }

  function postRef (req, { owner, repo: name }) {
    const repo = writableRepo(req, owner, name)
    const b = body(req)
    if (typeof b.ref !== 'string') throw invalid('ref')
    if (typeof b.sha !== 'string') throw invalid('sha')
    const m = /^refs\/heads\/(.+)$/.exec(b.ref)
    if (!m) throw refusal(422, 'Reference name must start with \'refs/\' and have at least two slashes.')
    if (repo.refs.has(m[1])) throw refusal(422, 'Reference already exists')
    if (!objectOf(repo, b.sha, 'commit')) throw refusal(422, 'Object does not exist')
    repo.refs.set(m[1], b.sha)
    return ok(refJson(repo, m[1]), 201)
  }

  function patchRef (req, { owner, repo: name, rest }) {
    const repo = writableRepo(req, owner, name)
    const b = body(req)
    const branch = branchOfRef(rest)
    if (typeof b.sha !== 'string') throw invalid('sha')
    if (branch === null || !repo.refs.has(branch)) throw refusal(422, 'Reference does not exist')
    if (!objectOf(repo, b.sha, 'commit')) throw refusal(422, 'Object does not exist')
    if (!b.force && !isAncestor(repo, repo.refs.get(branch), b.sha)) {
      throw refusal(422, 'Update is not a fast forward', {}, `${DOCS}/git/refs#update-a-reference`)
    }
    repo.refs.set(branch, b.sha)
    repo.updatedAt = repo.pushedAt = now()
    return ok(refJson(repo, branch))
  }

  function deleteRef (req, { owner, repo: name, rest }) {
    const repo = writableRepo(req, owner, name)
    const branch = branchOfRef(rest)
    if (branch === null || !repo.refs.has(branch)) throw refusal(422, 'Reference does not exist')
    repo.refs.delete(branch)
    return noContent()
  }

  function getUser (req) {
    if (!req.viewer.login) throw refusal(401, 'Requires authentication')
    const u = state.users.get(req.viewer.login.toLowerCase())
    return ok({ ...userJson(u), name: u.name, company: null, blog: '', location: null, email: null, bio: null, public_repos: 0, followers: 0, following: 0, created_at: new Date(start).toISOString().replace('.000Z', 'Z') })
  }

  function listUserRepos (req) {
    if (!req.viewer.login) throw refusal(401, 'Requires authentication')
    const login = req.viewer.login.toLowerCase()
    const q = req.query
    const perPage = Math.min(Math.max(Number(q.per_page) || 30, 1), 100)
    const page = Math.max(Number(q.page) || 1, 1)
    const affiliation = String(q.affiliation || 'owner,collaborator,organization_member').split(',')
    const sort = q.sort || 'full_name'
    const direction = q.direction || (sort === 'full_name' ? 'asc' : 'desc')
    const field = { created: 'createdAt', updated: 'updatedAt', pushed: 'pushedAt' }[sort]
    let list = [...state.repos.values()].filter(r =>
      (affiliation.includes('owner') && r.owner.toLowerCase() === login) ||
      (affiliation.includes('collaborator') && r.collaborators.has(login)))
    if (q.visibility === 'public') list = list.filter(r => !r.private)
    if (q.visibility === 'private') list = list.filter(r => r.private)
    // Ties on the timestamp fall back to the newer repository first, as ids grow.
    list.sort(field
      ? (a, b) => (a[field] < b[field] ? -1 : a[field] > b[field] ? 1 : a.id - b.id)
      : (a, b) => `${a.owner}/${a.name}`.toLowerCase().localeCompare(`${b.owner}/${b.name}`.toLowerCase()))
    if (direction === 'desc') list.reverse()
    const pages = Math.max(Math.ceil(list.length / perPage), 1)
    const headers = {}
    if (page < pages) {
      const link = p => `<${API}/user/repos?${new URLSearchParams({ ...q, page: String(p) })}>`
      headers.link = `${link(page + 1)}; rel="next", ${link(pages)}; rel="last"`
    }
    return { status: 200, body: list.slice((page - 1) * perPage, page * perPage).map(r => repoJson(r, req.viewer.login)), headers }
  }

  function getRepoJson (req, { owner, repo: name }) {
    return ok(repoJson(visibleRepo(req, owner, name), req.viewer.login))
  }

  function generate (req, { owner: tOwner, repo: tName }) {
    if (!req.viewer.login) throw refusal(401, 'Requires authentication')
    const template = visibleRepo(req, tOwner, tName)
    const b = body(req)
    if (!template.isTemplate) throw refusal(422, `${template.owner}/${template.name} is not a template repository`)
    if (typeof b.name !== 'string' || b.name === '') throw invalid('name')
    const owner = b.owner || req.viewer.login
    if (owner.toLowerCase() !== req.viewer.login.toLowerCase()) throw notFound()
    if (state.repos.has(repoKey(owner, b.name))) {
      throw refusal(422, 'Repository creation failed.', {
        errors: [{ resource: 'Repository', code: 'custom', field: 'name', message: 'name already exists on this account' }]
      }, `${DOCS}/repos/repos#create-a-repository-using-a-template`)
    }
    const repo = addRepo({ owner: req.viewer.login, name: b.name, private: Boolean(b.private), description: b.description || null, defaultBranch: template.defaultBranch })
    const head = template.refs.get(template.defaultBranch)
    if (head) {
      // The new repository starts from one fresh commit holding the template's files.
      const tree = buildTree(repo, copyObjects(template, repo, commitTree(template, head)))
      const author = authorFor(req.viewer.login)
      if (state.generationDelay > 0) {
        repo.pendingReads = state.generationDelay
        repo.pendingTree = { tree, author }
      } else {
        repo.refs.set(repo.defaultBranch, writeCommit(repo, { tree, parents: [], message: 'Initial commit', author }))
      }
    }
    const json = repoJson(repo, req.viewer.login)
    json.template_repository = repoJson(template, req.viewer.login)
    return ok(json, 201)
  }

  function copyObjects (from, to, treeSha) {
    const flat = flatten(from, treeSha)
    for (const e of flat.values()) writeBlob(to, from.objects.get(e.sha).bytes)
    return flat
  }

  function pagesHost (repo) {
    const user = repo.owner.toLowerCase()
    return repo.name.toLowerCase() === `${user}.github.io` ? `https://${user}.github.io/` : `https://${user}.github.io/${repo.name}/`
  }

  function pagesJson (repo) {
    const p = repo.pages
    const out = {
      url: `${API}/repos/${repo.owner}/${repo.name}/pages`,
      status: p.status,
      cname: p.cname,
      custom_404: false,
      html_url: p.cname ? `${p.https_enforced ? 'https' : 'http'}://${p.cname}/` : pagesHost(repo),
      build_type: p.build_type,
      source: { branch: repo.defaultBranch, path: '/' },
      public: !repo.private,
      protected_domain_state: null,
      pending_domain_unverified_at: null,
      https_enforced: p.https_enforced
    }
    if (p.cname) {
      out.https_certificate = {
        state: p.certState,
        description: p.certState === 'approved' ? 'The certificate has been approved.' : 'Certificate is being provisioned.',
        domains: [p.cname, `www.${p.cname}`],
        expires_at: '2025-01-01'
      }
    }
    return out
  }

  function postPages (req, { owner, repo: name }) {
    const repo = adminRepo(req, owner, name)
    const b = body(req)
    if (repo.pages) throw refusal(409, 'GitHub Pages is already enabled.', {}, `${DOCS}/pages/pages#create-a-github-pages-site`)
    if (repo.private) throw refusal(422, 'Your current plan does not support GitHub Pages for this repository.')
    const buildType = b.build_type || 'legacy'
    if (!['legacy', 'workflow'].includes(buildType)) throw refusal(422, 'Invalid request.\n\nbuild_type must be one of: legacy, workflow.')
    if (buildType === 'legacy' && !b.source) throw invalid('source')
    repo.pages = { build_type: buildType, status: null, cname: null, https_enforced: true, certState: null }
    return ok(pagesJson(repo), 201)
  }

  const DOMAIN = /^(?=.{1,253}$)([a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z][a-z0-9-]*[a-z0-9]$/

  function putPages (req, { owner, repo: name }) {
    const repo = adminRepo(req, owner, name)
    const b = body(req)
    if (!repo.pages) throw notFound()
    const known = ['cname', 'https_enforced', 'build_type', 'source', 'public']
    if (!known.some(k => k in b)) throw refusal(400, 'Invalid request.\n\nNo subschema in "anyOf" matched.')
    if ('cname' in b && b.cname !== null && b.cname !== '') {
      const cname = String(b.cname).toLowerCase()
      if (!DOMAIN.test(cname)) throw refusal(422, `The CNAME \`${b.cname}\` is not a valid domain.`)
      const holder = state.cnames.get(cname)
      if (holder && holder !== repoKey(repo.owner, repo.name)) throw refusal(422, `The CNAME \`${cname}\` is already taken.`)
      if (repo.pages.cname !== cname) assignCname(repo, cname)
    } else if ('cname' in b) assignCname(repo, null)
    if ('https_enforced' in b) repo.pages.https_enforced = Boolean(b.https_enforced)
    if (b.build_type) repo.pages.build_type = b.build_type
    return noContent()
  }

  function getPagesJson (req, { owner, repo: name }) {
    const repo = visibleRepo(req, owner, name)
    if (!repo.pages) throw notFound()
    return ok(pagesJson(repo))
  }

  function deletePages (req, { owner, repo: name }) {
    const repo = adminRepo(req, owner, name)
    if (!repo.pages) throw notFound()
    if (repo.pages.cname) state.cnames.delete(repo.pages.cname)
    repo.pages = null
    return noContent()
  }

  // [method, pattern, handler]; ":" names one segment, "*" the decoded rest.
  const ROUTES = [
    ['GET', 'user', getUser],
    ['GET', 'user/repos', listUserRepos],
    ['GET', 'repos/:owner/:repo', getRepoJson],
    ['POST', 'repos/:owner/:repo/generate', generate],
    ['GET', 'repos/:owner/:repo/contents', getContents],
    ['GET', 'repos/:owner/:repo/contents/*', getContents],
    ['PUT', 'repos/:owner/:repo/contents/*', putContents],
    ['DELETE', 'repos/:owner/:repo/contents/*', deleteContents],
    ['POST', 'repos/:owner/:repo/git/blobs', postBlob],
    ['GET', 'repos/:owner/:repo/git/blobs/*', getBlob],
    ['POST', 'repos/:owner/:repo/git/trees', postTree],
    ['GET', 'repos/:owner/:repo/git/trees/*', getTree],
    ['POST', 'repos/:owner/:repo/git/commits', postCommit],
    ['GET', 'repos/:owner/:repo/git/commits/*', getCommit],
    ['GET', 'repos/:owner/:repo/git/ref/*', getRef],
    ['GET', 'repos/:owner/:repo/git/refs', getRefs],
    ['GET', 'repos/:owner/:repo/git/refs/*', getRefs],
    ['POST', 'repos/:owner/:repo/git/refs', postRef],
    ['PATCH', 'repos/:owner/:repo/git/refs/*', patchRef],
    ['DELETE', 'repos/:owner/:repo/git/refs/*', deleteRef],
    ['POST', 'repos/:owner/:repo/pages', postPages],
    ['PUT', 'repos/:owner/:repo/pages', putPages],
    ['GET', 'repos/:owner/:repo/pages', getPagesJson],
    ['DELETE', 'repos/:owner/:repo/pages', deletePages]
  ].map(([method, pattern, handler]) => ({ method, parts: pattern.split('/'), handler }))

  function findRoute (method, segments) {
    for (const r of ROUTES) {
      if (r.method !== method) continue
      const params = {}
      let i = 0
      let matched = true
      for (const part of r.parts) {
        if (part === '*') {
          if (i >= segments.length) { matched = false; break }
          params.rest = segments.slice(i)
          i = segments.length
          break
        }
        if (i >= segments.length) { matched = false; break }
        if (part.startsWith(':')) params[part.slice(1)] = segments[i]
        else if (part !== segments[i]) { matched = false; break }
        i++
      }
      if (matched && i === segments.length) return { handler: r.handler, params: { rest: [], ...params } }
    }
    return null
  }

  const apiPathOf = pathname => (pathname === FAKE_GITHUB_PREFIX || pathname.startsWith(FAKE_GITHUB_PREFIX + '/'))
    ? pathname.slice(FAKE_GITHUB_PREFIX.length) || '/'
    : pathname

  function rateHeaders (anonymous) {
    const limit = anonymous ? state.rate.anonLimit : state.rate.limit
    const remaining = anonymous ? state.rate.anonRemaining : state.rate.remaining
    return {
      'x-ratelimit-limit': String(limit),
      'x-ratelimit-remaining': String(remaining),
      'x-ratelimit-used': String(limit - remaining),
      'x-ratelimit-reset': String(state.rate.reset),
      'x-ratelimit-resource': 'core'
    }
  }

  /** Spend one request of the caller's rate limit; a spent limit answers 403 as GitHub does. */
  function spendRate (req) {
    const anonymous = !req.viewer.login
    const key = anonymous ? 'anonRemaining' : 'remaining'
    if (state.rate[key] <= 0) {
      const user = anonymous ? null : state.users.get(req.viewer.login.toLowerCase())
      const who = anonymous ? '127.0.0.1. (But here\'s the good news: Authenticated requests get a higher rate limit. Check out the documentation for more details.)' : `user ID ${user.id}. If you reach out to GitHub Support for help, please include the request ID ${req.requestId} and timestamp ${new Date(state.clock).toISOString().replace('.000Z', ' UTC')}.`
      throw { ...refusal(403, `API rate limit exceeded for ${who}`, {}, `${DOCS}/overview/rate-limits-for-the-rest-api`), headers: rateHeaders(anonymous) }
    }
    state.rate[key]--
    return rateHeaders(anonymous)
  }

  // Contents and tree reads carry an ETag as GitHub's do; a request naming
  // it in If-None-Match is answered 304 without a body while nothing changed.
  const CONDITIONAL = /^\/repos\/[^/]+\/[^/]+\/(?:contents(?:\/|$)|git\/trees\/)/
  function validatorOf (record, answer) {
    if (record.method !== 'GET' || answer.status !== 200 || !CONDITIONAL.test(record.route)) return null
    return `W/"${sha1(JSON.stringify(answer.body) + '\n' + record.query.ref + '\n' + ('recursive' in record.query))}"`
  }

  function refundRate (req) {
    const anonymous = !req.viewer.login
    state.rate[anonymous ? 'anonRemaining' : 'remaining']++
    return rateHeaders(anonymous)
  }

  /**
   * Answer one request {method, url, headers, bodyText}: {status, headers, body}
   * with body a string or null, or {network: true} for an injected failure.
   */
  async function respond ({ method, url, headers = {}, bodyText = null, cache }) {
    const u = new URL(url, API)
    const lower = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), String(v)]))
    const path = apiPathOf(u.pathname)
    let parsed = null
    if (bodyText !== null && bodyText !== undefined && bodyText !== '') {
      try { parsed = JSON.parse(bodyText) } catch { parsed = undefined }
    }
    const record = {
      method: method.toUpperCase(),
      path: path + u.search,
      route: path,
      query: Object.fromEntries(u.searchParams),
      headers: lower,
      body: parsed === undefined ? bodyText : parsed,
      cache: cache ?? null,
      status: null
    }
    requests.push(record)
    for (const hook of [...hooks]) await hook(record)
    const requestId = crypto.createHash('md5').update(String(requests.length)).digest('hex').slice(0, 16).toUpperCase()
    const base = {
      'content-type': 'application/json; charset=utf-8',
      'x-github-api-version-selected': '2022-11-28',
      'x-github-media-type': 'github.v3; format=json',
      'x-github-request-id': requestId,
      ...CORS
    }
    if (record.method === 'OPTIONS') {
      record.status = 204
      return {
        status: 204,
        headers: {
          ...CORS,
          'access-control-allow-headers': 'Authorization, Content-Type, If-Match, If-Modified-Since, If-None-Match, If-Unmodified-Since, Accept-Encoding, X-GitHub-OTP, X-Requested-With, User-Agent, X-GitHub-Api-Version, Accept',
          'access-control-allow-methods': 'GET, POST, PATCH, PUT, DELETE',
          'access-control-max-age': '86400'
        },
        body: null
      }
    }
    const finish = answer => {
      record.status = answer.status
      const out = { ...base, ...(answer.headers || {}) }
      if (answer.body === null || answer.body === undefined) {
        delete out['content-type']
        return { status: answer.status, headers: out, body: null }
      }
      return { status: answer.status, headers: out, body: typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body) }
    }
    const segments = path.split('/').filter(Boolean).map(s => { try { return decodeURIComponent(s) } catch { return s } })
    const fault = faults.find(f => matches(f.match, record.method, path))
    if (fault) {
      if (--fault.times <= 0) faults.splice(faults.indexOf(fault), 1)
      if (fault.answer.network) { record.status = 0; return { network: true, message: fault.answer.message } }
      return finish({ status: fault.answer.status ?? 500, body: fault.answer.body ?? null, headers: fault.answer.headers })
    }
    try {
      const req = { ...record, body: parsed, requestId, viewer: { login: null } }
      req.viewer = viewerOf(req)
      const limits = spendRate(req)
      const route = findRoute(record.method, segments)
      if (!route) throw notFound()
      const answer = route.handler(req, route.params)
      const etag = validatorOf(record, answer)
      if (etag && lower['if-none-match'] === etag) {
        // GitHub does not count a 304 against the rate limit.
        const refunded = refundRate(req)
        return finish({ status: 304, body: null, headers: { ...refunded, etag } })
      }
      return finish({ ...answer, headers: { ...limits, ...(etag ? { etag } : {}), ...(answer.headers || {}) } })
    } catch (err) {
      if (!err || !err.isAnswer) throw err
      const { isAnswer, ...answer } = err
      return finish(answer)
    }
  }

  /** The fake as a fetch function (node tests). */
  async function fetch (input, init = {}) {
    const startTick = ++tick
    // Yield first, so requests made together overlap and count as one round trip.
    await new Promise(resolve => setImmediate(resolve))
    const req = new Request(input instanceof Request ? input : new URL(String(input), API), init)
    const bodyText = req.body ? await req.text() : null
    const out = await respond({ method: req.method, url: req.url, headers: Object.fromEntries(req.headers), bodyText, cache: init.cache ?? null })
    const record = requests[requests.length - 1]
    record.startTick = startTick
    record.endTick = ++tick
    if (out.network) throw new TypeError(out.message || 'fetch failed')
    return new Response(out.body, { status: out.status, headers: out.headers })
  }

  /** The fake as a node http handler for `startBrowser({route})`; true when it answered. */
  async function handle (req, res) {
    const pathname = new URL(req.url, 'http://x').pathname
    if (pathname !== FAKE_GITHUB_PREFIX && !pathname.startsWith(FAKE_GITHUB_PREFIX + '/')) return false
    const chunks = []
    for await (const c of req) chunks.push(c)
    const out = await respond({ method: req.method, url: req.url, headers: req.headers, bodyText: chunks.length ? Buffer.concat(chunks).toString('utf8') : null })
    if (out.network) { req.socket.destroy(); return true }
    res.writeHead(out.status, out.headers).end(out.body ?? undefined)
    return true
  }

  /** Answer a Playwright context's requests to GitHub's API from this fake. */
  async function routeContext (context, pattern = `${API}/**`) {
    await context.route(pattern, async route => {
      const r = route.request()
      const out = await respond({ method: r.method(), url: r.url(), headers: r.headers(), bodyText: r.postData() })
      // A request the page gave up on (a time limit, a closed page) cannot be answered any more.
      if (out.network) return route.abort('failed').catch(() => {})
      return route.fulfill({ status: out.status, headers: out.headers, body: out.body ?? '' }).catch(() => {})
    })
  }

  const sequence = () => requests.map(r => `${r.method} ${r.path}`)
  const clearRequests = () => { requests.length = 0 }

  /** Round trips so far: requests whose lifetimes overlap count once. */
  function roundTrips () {
    const spans = requests.filter(r => r.startTick).map(r => [r.startTick, r.endTick]).sort((a, b) => a[0] - b[0])
    let count = 0
    let end = -1
    for (const [s, e] of spans) {
      if (s > end) count++
      end = Math.max(end, e)
    }
    return count
  }

  return {
    state, requests, fetch, handle, routeContext, respond,
    addUser, addToken, revokeToken, addRepo, writeFiles, readFile, readBase64, listFiles, headOf, commitsOf, objectCount,
    enablePages: enablePagesFor, setPages, pagesOf, setGenerationDelay, setRateLimit, failNext, onRequest, hold, delayEach,
    sequence, clearRequests, roundTrips,
    repo: getRepo,
    addCollaborator: (owner, name, login) => { addUser({ login }); getRepo(owner, name).collaborators.add(login.toLowerCase()) }
  }
}
