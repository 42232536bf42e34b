// Where device sign-in finds its relay.
import { isNativeOrigin } from '../bridges/native-origin.js'
import { HOSTED_ORIGIN, DEFAULT_RELAY_PATH } from './build-settings.js'

/**
 * The relay address for the build setting `setting` ("" for the default path)
 * on a page at `location`: an absolute address as it is; a path as it is on
 * the hosted origin (same origin), or under the hosted web origin on the
 * shell's origin, which has no relay of its own.
 */
export function resolveRelayBase (setting, location, { hostedOrigin = HOSTED_ORIGIN, defaultPath = DEFAULT_RELAY_PATH } = {}) {
  const base = typeof setting === 'string' && setting !== '' ? setting : defaultPath
  if (!base.startsWith('/') || !location) return base
  return isNativeOrigin(location) ? String(hostedOrigin).replace(/\/+$/, '') + base : base
}
