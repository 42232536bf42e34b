// The page's one road to its data: every call goes to the route table the core
// publishes, and every failure comes back as one classified error.
import { classifyError } from './classify-error.js'

export const STILL_LOADING = 'Quirelle is still loading — try again in a moment.'

/**
 * The request function over `win`. `api(path, {method, body})` reads
 * `win.__studioApi` at every call, so a rebuilt route table takes effect at
 * once; its result comes back unchanged and any rejection as a classified error.
 */
export function makeApi (win) {
  return async function api (path, opts) {
    const route = win.__studioApi
    // Without the core nothing can answer; say so at once rather than wait.
    if (typeof route !== 'function') throw classifyError({ raw: new Error(STILL_LOADING) })
    try {
      return await route(path, opts)
    } catch (err) {
      throw classifyError({ raw: err, status: err?.status })
    }
  }
}
