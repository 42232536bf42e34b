// The four roads of onboarding as plain async functions: a pasted token,
// device sign-in, an existing repository and a new blog from the template.
// Each takes its clients, settings, timers and a `report(text, tone)` for the
// status line as arguments, so every road runs in node against the fakes;
// the overlay (onboarding-overlay.js) only wires them to its controls.
import { isNetworkError, blogUrl } from '../repo/connection.js'
import { SITE_PATH } from '../repo/site-config.js'
import { REPO_TEXTS, checkRepository } from '../repo/repo-check.js'

export const DEFAULT_TEMPLATE = Object.freeze({ owner: 'Ostrel-projects', repo: 'quirelle-template' })
export const RELOAD_DELAY_MS = 400
export const SITE_READS = 12
export const SITE_PAUSE_MS = 1500
export const NAME_TRIES = 5
export const SET_UP_MESSAGE = 'Set up blog'
export const TOUR_PENDING_KEY = 'brix.studio.firstPostTour.pending'

// Each tone is a colour of the overlay's own (onboarding.css): the listed
// colours on the dark card, darker ones that keep 4.5:1 on the light card.
export const TONES = Object.freeze({
  error: 'var(--byok-error, #f472b6)',
  neutral: 'var(--byok-neutral, #aebbd2)',
  success: 'var(--byok-success, #2dd4bf)',
  amber: 'var(--byok-amber, #f4c06f)'
})

export const TEXTS = Object.freeze({
  notConfigured: 'Connect GitHub to continue — that’s where your blog is saved.',
  missingWithSignIn: 'Connect GitHub first — sign in above, or add owner, repo and a token under Advanced.',
  missingManual: 'Fill in owner, repo and GitHub token.',
  checking: 'Checking your token…',
  unreachable: 'Couldn’t reach GitHub to check your token — check your connection, then try again.',
  badToken: 'That GitHub token didn’t work — check it’s correct and has contents read & write, then try again.',
  saved: 'Saved. Loading…',
  authorised: 'Authorised ✓ Loading your account…',
  signInFailed: 'Sign-in failed.',
  signInFirst: 'Sign in with GitHub first.',
  nameMissing: 'Give your blog a name.',
  noLogin: 'Could not read your GitHub account — try signing in again.',
  creating: 'Creating your blog…',
  noFreeName: 'Could not find a free name — try another.',
  settingUp: 'Setting it up…',
  createFailed: 'Could not create the blog: ',
  createFailedBare: 'Could not create the blog — try again.'
})

/**
 * The card's two opening lines for where the keys are kept (the settings'
 * secretStorage): the browser's storage on the web, the system secret store
 * or the shell's private file on the desktop.
 */
export const KEEPING_TEXTS = Object.freeze({
  browser: Object.freeze({
    lead: 'Connect your GitHub account and (optionally) an AI provider. Everything stays in this browser.',
    note: 'Your keys are stored only in this browser — never on a server. They go straight to GitHub and your AI provider.'
  }),
  system: Object.freeze({
    lead: 'Connect your GitHub account and (optionally) an AI provider. Everything stays on this computer.',
    note: 'Your keys are kept in this computer’s system secret store — never on a server. They go straight to GitHub and your AI provider.'
  }),
  file: Object.freeze({
    lead: 'Connect your GitHub account and (optionally) an AI provider. Everything stays on this computer.',
    note: 'Your keys are kept in a private file on this computer that only you can read — never on a server. They go straight to GitHub and your AI provider.'
  })
})

/** The opening lines for `secretStorage` ("browser", "system" or "file"). */
export const keepingTexts = secretStorage => KEEPING_TEXTS[secretStorage] || KEEPING_TEXTS.browser

/** The AI providers offered, in order: [id, label, usual key beginning]. */
export const AI_PROVIDERS = Object.freeze([
  Object.freeze(['anthropic', 'Anthropic (Claude)', 'sk-ant-…']),
  Object.freeze(['openai', 'OpenAI', 'sk-…']),
  Object.freeze(['google', 'Google (Gemini)', 'AIza…']),
  Object.freeze(['groq', 'Groq', 'gsk_…'])
])

/** The hero figures of a new blog: [id, label]; `tori` is preselected. */
export const HERO_FIGURES = Object.freeze([
  Object.freeze(['monogram', 'Monogram']),
  Object.freeze(['tori', 'Interlocked rings']),
  Object.freeze(['armillary', 'Armillary sphere']),
  Object.freeze(['star', 'Star'])
])
export const DEFAULT_HERO = 'tori'

const text = v => (typeof v === 'string' ? v : '')
const trim = v => String(v ?? '').trim()

/** The template repository {owner, repo} of the build setting, or the default. */
export function templateOf (setting) {
  const owner = trim(setting?.owner)
  const repo = trim(setting?.repo)
  return owner && repo ? { owner, repo } : { ...DEFAULT_TEMPLATE }
}

/** The repository name for a blog name: lower-case a-z 0-9 runs joined by dashes, at most 60; "my-blog" when empty. */
export function repoNameFor (blogName) {
  const name = String(blogName ?? '').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 60)
  return name || 'my-blog'
}

/** The names tried in order: the name, then with -2 to -5. */
export const candidateNames = base => Array.from({ length: NAME_TRIES }, (_, i) => (i === 0 ? base : `${base}-${i + 1}`))

/** True for GitHub's refusal of a repository name that is taken. */
export function isNameTaken (err) {
  const m = String(err?.message ?? '').toLowerCase()
  return m.includes('name already exists') || m.includes('already exists') || m.includes('422')
}

/** The public repositories of a listing, as {fullName, branch}. */
export const publicRepos = list => (Array.isArray(list) ? list : [])
  .filter(r => r && r.private === false && typeof r.fullName === 'string' && r.fullName.includes('/'))
  .map(r => ({ fullName: r.fullName, branch: r.branch || 'main' }))

/** The placeholder of the AI key field for a provider id. */
export function keyPlaceholder (provider) {
  const row = AI_PROVIDERS.find(p => p[0] === provider) || AI_PROVIDERS[0]
  return `${row[2]} (only needed for AI drafting)`
}

/** The saved provider when it is one offered, else anthropic. */
export function providerOf (saved) {
  return AI_PROVIDERS.some(p => p[0] === saved) ? saved : AI_PROVIDERS[0][0]
}

// GitHub names the verification page; anything but an https address is not
// put behind a link the author will click.
const DEVICE_PAGE = 'https://github.com/login/device'
export function verificationLink (uri) {
  try {
    const url = new URL(String(uri ?? ''))
    return url.protocol === 'https:' ? url.href : DEVICE_PAGE
  } catch {
    return DEVICE_PAGE
  }
}

/**
 * Mark the first-post tour as pending for the next boot, through the tour
 * module when it is present, else straight in `store`. Never throws.
 */
export function markTourPending ({ tour, store } = {}) {
  try {
    if (tour && typeof tour.markPending === 'function') return tour.markPending()
    store?.setItem(TOUR_PENDING_KEY, '1')
  } catch {}
}

// ---- Save & start -----------------------------------------------------------

/**
 * The token road. `values` holds the typed owner, repo, branch, token,
 * provider and key. `makeClient(settings)` makes a GitHub client. Resolves to
 * {ok: true} after saving and refreshing, or {ok: false, message}.
 */
export async function saveAndStart ({ values, signInOffered, config, makeClient, refresh, report = () => {} }) {
  const owner = trim(values.owner)
  const repo = trim(values.repo)
  const branch = trim(values.branch) || 'main'
  const token = trim(values.token)
  if (!owner || !repo || !token) {
    return { ok: false, message: signInOffered ? TEXTS.missingWithSignIn : TEXTS.missingManual }
  }
  report(TEXTS.checking, 'neutral')
  try {
    await makeClient({ token }).whoami()
  } catch (err) {
    return { ok: false, message: isNetworkError(err) ? TEXTS.unreachable : TEXTS.badToken }
  }
  // A token that works is not yet a blog: the repository and its branch must be there too.
  report(REPO_TEXTS.checking, 'neutral')
  try {
    const repoCheck = await checkRepository(makeClient({ owner, repo, branch, token }))
    if (!repoCheck.ok) return repoCheck
  } catch (err) {
    return { ok: false, message: isNetworkError(err) ? REPO_TEXTS.unreachable : REPO_TEXTS.refused({ owner, repo }, err?.message) }
  }
  config.save({ mode: 'byok', ghOwner: owner, ghRepo: repo, ghBranch: branch, ghToken: token, aiProvider: trim(values.provider), aiKey: trim(values.key) })
  refresh()
  return { ok: true }
}

// ---- device sign-in -------------------------------------------------------------

/**
 * The sign-in road: the device flow of `auth` (makeDeviceAuth), then the login
 * and the author's public repositories. Saves the token and login. Resolves to
 * {token, login, repos}; sign-in failures are thrown as the flow raised them.
 */
export async function signIn ({ auth, sleep, onCode, onGranted = () => {}, config, makeClient }) {
  const { token } = await auth.authorize({ onCode, sleep })
  onGranted()
  const gh = makeClient({ token })
  let login = ''
  try { login = text((await gh.whoami()).login) } catch {}
  config.saveDeviceAuth({ token, login })
  let repos = []
  try { repos = publicRepos(await gh.listRepos()) } catch {}
  return { token, login, repos }
}

// ---- an existing repository ------------------------------------------------------

/** Save the picked "owner/repo" with its branch and refresh; false when nothing usable was picked. */
export function useRepo ({ fullName, branch, config, refresh }) {
  const at = String(fullName ?? '').indexOf('/')
  if (at <= 0) return false
  const owner = fullName.slice(0, at)
  const repo = fullName.slice(at + 1)
  if (!repo) return false
  config.saveRepo({ owner, repo, branch: branch || 'main' })
  refresh()
  return true
}

// ---- a new blog from the template --------------------------------------------------

/**
 * Read the new repository's site file until it has content: at most `reads`
 * reads, with one pause of `pauseMs` between a read that found nothing and
 * the next. Resolves to {data, sha}, or null when it never appeared.
 */
export async function waitForSiteFile ({ gh, sleep, reads = SITE_READS, pauseMs = SITE_PAUSE_MS }) {
  for (let i = 0; i < reads; i++) {
    try {
      const file = await gh.getFile(SITE_PATH)
      if (file && file.content.trim() !== '') {
        const data = JSON.parse(file.content.replace(/^\uFEFF/, ''))
        if (data && typeof data === 'object' && !Array.isArray(data)) return { data, sha: file.sha }
      }
    } catch {}
    if (i < reads - 1) await sleep(pauseMs)
  }
  return null
}

/**
 * The new-blog road. Takes the blog name, the chosen theme and hero figure,
 * the token, the template {owner, repo}, `makeClient`, `sleep`, `config`,
 * `refresh`, `markPending` and `report`. Resolves to {ok: false, message} or
 * {ok: true, owner, repo, branch, url, pagesEnabled, lookApplied}.
 */
export async function createBlog ({ blogName, theme, hero, token, template, makeClient, sleep, config, refresh, markPending = () => {}, report = () => {} }) {
  if (!token) return { ok: false, message: TEXTS.signInFirst }
  const name = trim(blogName)
  if (!name) return { ok: false, message: TEXTS.nameMissing }
  const base = repoNameFor(name)
  const gh = makeClient({ token })

  let login = ''
  try { login = text((await gh.whoami()).login) } catch {}
  if (!login) return { ok: false, message: TEXTS.noLogin }

  try {
    report(TEXTS.creating, 'neutral')
    let made = null
    for (const candidate of candidateNames(base)) {
      try {
        made = await gh.generateFromTemplate({
          templateOwner: template.owner, templateRepo: template.repo, owner: login, name: candidate, description: name, isPrivate: false
        })
        made = { ...made, name: made.name || candidate }
        break
      } catch (err) {
        if (!isNameTaken(err)) throw err
      }
    }
    if (!made) return { ok: false, message: TEXTS.noFreeName }

    const repo = made.name
    const branch = made.branch || 'main'
    const url = blogUrl({ owner: login, repo })
    report(TEXTS.settingUp, 'neutral')
    const blog = makeClient({ owner: login, repo, branch, token })

    let lookApplied = false
    const site = await waitForSiteFile({ gh: blog, sleep })
    if (site) {
      const data = { ...site.data, name, masthead: name, defaultTheme: theme, core: hero, url }
      // The repository exists by now: a refused write leaves the look for
      // Settings, it must not fail the road and invite a second repository.
      try {
        await blog.putFile(SITE_PATH, JSON.stringify(data, null, 2), SET_UP_MESSAGE, site.sha)
        lookApplied = true
      } catch {}
    }

    let pagesEnabled = false
    try {
      await blog.enablePages({ owner: login, repo })
      pagesEnabled = true
    } catch {}

    config.saveRepo({ owner: login, repo, branch })
    refresh()
    markPending()
    return { ok: true, owner: login, repo, branch, url, pagesEnabled, lookApplied }
  } catch (err) {
    const message = text(err?.message)
    return { ok: false, message: message ? TEXTS.createFailed + message : TEXTS.createFailedBare }
  }
}
