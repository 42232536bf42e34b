// The core's start: settings and local database, the native bridges, the
// service objects, then the first route table. Nothing here waits for the
// network or the database; the first request is the page's first api call.
import { makeConfig } from '../core/local/config.js'
import { makeStorage } from '../core/local/storage.js'
import { makeGithub } from '../core/repo/github.js'
import { makePosts } from '../core/repo/posts.js'
import { localSlugs } from '../core/local/local-slugs.js'
import { makeRouter } from '../router/index.js'
import { installBridges } from '../bridges/index.js'
import { readBuildSettings } from './build-settings.js'
import { resolveRelayBase } from './relay-base.js'
import { publishServiceObjects } from './service-objects.js'
import { makeGithubSubset } from './github-subset.js'
import { makeSettingsStore } from './desktop-secrets.js'
import { makeStudioReset } from '../core/local/data-care.js'
import { makeOnboarding } from '../core/onboarding/onboarding-overlay.js'

// The video storage client's factory; published as __studioR2 once its
// subsystem is part of the build.
const makeR2 = null

// Reading either can throw (storage disabled, an opaque origin); the page
// then runs on the empty store and the in-memory database.
function localStore (win) {
  try { return win.localStorage || null } catch { return null }
}
function databaseFactory (win) {
  try { return win.indexedDB || null } catch { return null }
}

/**
 * The core's dependencies over `win`, without installing or publishing
 * anything: {config, storage, reset, ghClientId, relayBase, buildApi, refresh,
 * renderOnboarding}.
 * `buildApi()` returns a new route table's api; `refresh()` publishes a new
 * one as __studioApi, then __studioGh (and __studioR2) over new clients.
 */
export function makeCore (win) {
  // On the desktop the secrets go to the shell's secret store, not the web view's storage.
  const settingsStore = makeSettingsStore(win, localStore(win))
  const config = makeConfig(settingsStore.store, { events: win, secretStorage: settingsStore.secretStorage })
  const reset = makeStudioReset({ clearSecrets: settingsStore.clearSecrets })
  const storage = makeStorage(databaseFactory(win))
  const settings = readBuildSettings(win)
  const relayBase = resolveRelayBase(settings.relayBase, win.location)
  // Looked up at each request, so every client goes through the request bridge.
  const request = (...args) => win.fetch(...args)

  function buildApi () {
    const gh = makeGithub(() => config.getGithub(), request)
    // A free slug avoids the local drafts too, so a second post of the same
    // title never saves over the first one's only copy.
    const posts = makePosts(gh, { localSlugs: () => localSlugs(storage) })
    return makeRouter({ posts, storage, config, gh })
  }

  function refresh () {
    win.__studioApi = buildApi()
    win.__studioGh = makeGithubSubset(config, request)
    if (makeR2) win.__studioR2 = makeR2(config)
  }

  const renderOnboarding = makeOnboarding({ win, config, refresh, ghClientId: settings.ghClientId, relayBase, request })

  return { config, storage, reset, ghClientId: settings.ghClientId, relayBase, buildApi, refresh, renderOnboarding }
}

/** Runs the load sequence on `win` and returns the core. */
export function startCore (win) {
  const core = makeCore(win)
  installBridges(win)
  publishServiceObjects(win, core)
  core.refresh()
  return core
}
