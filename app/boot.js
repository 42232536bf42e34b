// How the page comes up: one start dispatch chooses between the studio and
// onboarding, and boot reveals the studio after exactly one local read. Every
// network step runs after first paint, so an author who is offline still
// lands in a working studio.

export const PRODUCT_NAME = 'Quirelle'
export const EXPIRED_TEXT = 'Your GitHub connection expired — reconnect to keep publishing.'

/** The timed steps after the reveal, in milliseconds after it. */
export const BOOT_STEPS = Object.freeze({ storage: 400, firstRun: 600, sweep: 900, tour: 1100 })

const REVEALED = Object.freeze(['app', 'nav', 'camFab'])

/** Open the core's onboarding over `win`, when the core has one. */
export function openOnboarding (win) {
  if (typeof win.__studioOnboard === 'function') win.__studioOnboard()
}

// A later feature's failure must never reach the boot; it is a fault of that
// feature, so it is logged for whoever mends it.
function guarded (fn, step) {
  const log = err => console.error(`The start-up step ${step} failed:`, err)
  try {
    const result = fn()
    if (result && typeof result.then === 'function') result.then(undefined, log)
  } catch (err) {
    log(err)
  }
}

/**
 * The boot over `win`. Takes the page's `api`, `goSection`, `toast`,
 * `showStorageWarning(kind)`, `fnOf(name)` (the page registry's function or
 * null) and `setTimer(fn, ms)`.
 * Returns {applyBrandName, boot, validateGithubConnection, startDispatch}.
 */
export function makeBoot ({ win, api, goSection, toast, showStorageWarning, fnOf, setTimer }) {
  const doc = win.document

  function reveal (show) {
    for (const id of REVEALED) {
      const el = doc.getElementById(id)
      if (el) el.hidden = !show
    }
  }

  function applyBrandName () {
    doc.title = PRODUCT_NAME
    const title = doc.getElementById('appHeaderTitle')
    if (title) title.textContent = PRODUCT_NAME
  }

  function runHook (name) {
    const fn = fnOf(name)
    if (fn) guarded(fn, name)
  }

  function maybeOpenTour () {
    const tour = win.__studioTour
    const open = fnOf('openFirstPostTour')
    // Until the tour card exists the pending flag stays, so the tour still
    // opens once at the first boot that can show it.
    if (!tour || !open || !tour.shouldAutoOpen()) return
    // Cleared first: a reload in the middle of the tour must not reopen it.
    tour.clearPending()
    return open()
  }

  async function storeIsDead () {
    const storage = win.__studioStorage
    if (!storage || typeof storage.probe !== 'function') return false
    try {
      const answer = await storage.probe()
      return answer?.ok === false
    } catch {
      return true
    }
  }

  /** The background token check: only a token GitHub calls dead sends the author back to sign-in. */
  async function validateGithubConnection () {
    const gh = win.__studioGh
    const connection = win.__studioConnection
    if (!gh || gh.byok !== true || typeof gh.whoami !== 'function') return
    if (!connection || typeof connection.isDeadToken !== 'function') return
    try {
      await gh.whoami()
    } catch (err) {
      // Offline, rate-limited or a passing GitHub fault: the session stays.
      if (!connection.isDeadToken(err)) return
      // Onboarding ends in a reload; the text typed since the last autosave goes first.
      const flush = fnOf('flushAutosaveNow')
      if (flush) {
        try {
          await flush()
        } catch (err) {
          console.error('Saving the open post before sign-in failed:', err)
        }
      }
      reveal(false)
      toast(EXPIRED_TEXT)
      openOnboarding(win)
    }
  }

  async function boot () {
    applyBrandName()
    try {
      // The social drafts list: a purely local read that proves the store works.
      await api('/drafts')
    } catch {
      if (await storeIsDead()) {
        // A browser that blocks storage still gets the studio, with the warning.
        reveal(true)
        showStorageWarning('blocked')
        goSection('home')
        return
      }
      reveal(false)
      openOnboarding(win)
      return
    }
    reveal(true)
    guarded(validateGithubConnection, 'validateGithubConnection')
    const loadPosts = fnOf('loadPosts')
    if (loadPosts) guarded(loadPosts, 'loadPosts')
    goSection('home')
    setTimer(() => runHook('maybeWarnStorage'), BOOT_STEPS.storage)
    setTimer(() => runHook('maybeFirstRunQA'), BOOT_STEPS.firstRun)
    setTimer(() => runHook('sweepOrphanUntitledThread'), BOOT_STEPS.sweep)
    setTimer(() => guarded(maybeOpenTour, 'openFirstPostTour'), BOOT_STEPS.tour)
  }

  /** The last step of the page script: the studio when GitHub is set up, else onboarding. */
  function startDispatch () {
    const config = win.__studioConfig
    let ready = false
    try { ready = Boolean(config && config.isReady()) } catch {}
    if (ready) return boot()
    openOnboarding(win)
    return Promise.resolve()
  }

  return { applyBrandName, boot, validateGithubConnection, startDispatch }
}
