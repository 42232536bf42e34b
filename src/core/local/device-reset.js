// Forgetting the device: which browser-storage keys are the studio's, deleting
// the local database without hanging, and what to do after each outcome.
import { DB_NAME } from './storage.js'

export const QUIRELLE_IDB_NAME = DB_NAME
export const QUIRELLE_LS_PREFIXES = Object.freeze(['brix.studio.', 'brix-', 'brixTpl', 'studio.', 'quirelle.'])
// The Chat-mode hint flag predates the prefixes.
export const THREAD_HINT_KEY = 'brix.thread.hint.v1'
export const DELETE_TIMEOUT_MS = 4000

/** The keys among `allKeys` that the studio wrote; [] when it is not a list. */
export function quirelleKeys (allKeys) {
  if (!Array.isArray(allKeys)) return []
  return allKeys.filter(k => typeof k === 'string' &&
    (k === THREAD_HINT_KEY || QUIRELLE_LS_PREFIXES.some(p => k.startsWith(p))))
}

/**
 * Deletes the database `name` through the `indexedDB` factory and resolves to
 * "deleted", "blocked" (another connection holds it open), "error" or
 * "timeout" after `timeoutMs`. Never rejects. `timers` replaces
 * setTimeout/clearTimeout.
 */
export function deleteDatabaseAndWait (factory, name, timeoutMs = DELETE_TIMEOUT_MS, timers = globalThis) {
  return new Promise(resolve => {
    let timer = null
    let settled = false
    const settle = outcome => {
      if (settled) return
      settled = true
      if (timer !== null) timers.clearTimeout(timer)
      resolve(outcome)
    }
    let req
    try {
      req = factory.deleteDatabase(name)
    } catch {
      settle('error')
      return
    }
    if (!req) {
      settle('error')
      return
    }
    timer = timers.setTimeout(() => settle('timeout'), timeoutMs)
    req.onsuccess = () => settle('deleted')
    req.onerror = () => settle('error')
    req.onblocked = () => settle('blocked')
  })
}

const PLANS = Object.freeze({
  // Wiping keys while the drafts stay would leave half a reset behind.
  blocked: Object.freeze({ clearSecrets: false, reload: false, warnPartial: false }),
  deleted: Object.freeze({ clearSecrets: true, reload: true, warnPartial: false })
})
// Secrets go even when the delete is unconfirmed: on a borrowed computer they matter most.
const UNCONFIRMED = Object.freeze({ clearSecrets: true, reload: true, warnPartial: true })

/** {clearSecrets, reload, warnPartial} for a delete outcome. */
export function resetOutcomePlan (outcome) {
  return Object.hasOwn(PLANS, outcome) ? PLANS[outcome] : UNCONFIRMED
}
