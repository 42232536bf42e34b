// The settings store the core builds over the page's storage: on the desktop
// shell, one that keeps the secrets in the shell's secret store; anywhere
// else, the page's storage as it is, the browser's being the only store there.
import { isNativeOrigin } from '../bridges/native-origin.js'
import { invokeNative } from '../bridges/native-calls.js'
import { makeSecretAwareStore, readSnapshot } from '../core/local/secret-store.js'

// Taken once: the bridge hands the snapshot to its first caller only.
function takeSnapshot (win) {
  try {
    const take = win.__QUIRELLE_INTERNALS__?.takeSecrets
    return typeof take === 'function' ? readSnapshot(take()) : null
  } catch {
    return null
  }
}

/**
 * {store, secretStorage, clearSecrets} over `store` (the page's local storage,
 * or null). Off the shell's origin, or with a shell that hands over no
 * secrets, `store` is used as it is and secretStorage is "browser".
 */
export function makeSettingsStore (win, store) {
  const snapshot = store && isNativeOrigin(win.location) ? takeSnapshot(win) : null
  if (!snapshot) return { store, secretStorage: 'browser', clearSecrets: async () => {} }
  const wrapped = makeSecretAwareStore({
    store,
    snapshot,
    invoke: (cmd, args) => invokeNative(win, cmd, args),
    onError: err => win.console?.error?.(`Quirelle could not keep a key in the ${snapshot.kind === 'system' ? 'system secret store' : 'secrets file'}: ${err?.message || err}`)
  })
  return { store: wrapped, secretStorage: snapshot.kind, clearSecrets: () => wrapped.clear() }
}
