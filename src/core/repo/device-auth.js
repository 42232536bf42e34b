// GitHub's device sign-in, through the relay on the hosted web origin: the
// studio shows a short code, the author types it on GitHub, and the studio polls
// the relay until GitHub grants a token.
import { makeError } from '../../shared/errors.js'

export const DEVICE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code'
export const DEFAULT_SCOPE = 'public_repo'
export const DEFAULT_INTERVAL = 5
export const DEFAULT_LIFETIME = 900
const SLOW_DOWN_STEP = 5

const ANSWER_KEYS = ['error', 'access_token', 'device_code', 'user_code']

const signInError = (kind, message, extra = {}) => makeError({ kind, message, ...extra })

export const SIGN_IN_MESSAGES = Object.freeze({
  network: 'Could not reach the sign-in service — check your connection, then try again.',
  config: 'Device sign-in is not configured.',
  start: 'Could not start sign-in.',
  expired_token: 'The code expired — start sign-in again.',
  access_denied: 'Sign-in was cancelled.',
  aborted: 'Sign-in cancelled.',
  failed: 'Sign-in failed.'
})

const relayMessage = status => `The sign-in service is unavailable right now (HTTP ${status ?? '?'}). Please try again in a moment.`

// Intervals and lifetimes are seconds; anything but a positive number falls back.
const seconds = (value, fallback) => {
  const n = Number(value)
  return Number.isFinite(n) && n > 0 ? n : fallback
}

const describe = (answer, fallback) => answer.error_description || answer.error || fallback

const defaultSleep = ms => new Promise(resolve => setTimeout(resolve, ms))

/**
 * The device sign-in of one deployment. `settings` is {clientId, relayBase,
 * scope}; `request` is fetch-shaped. Every failure is an error with a `kind`
 * and a message for the author.
 */
export function makeDeviceAuth (settings = {}, request = (...args) => globalThis.fetch(...args)) {
  const clientId = String(settings.clientId ?? '').trim()
  const relayBase = String(settings.relayBase ?? '')
  const scope = String(settings.scope || DEFAULT_SCOPE)

  async function exchange (step, params) {
    let res
    try {
      res = await request(relayBase, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ step, params })
      })
    } catch (cause) {
      throw signInError('network', SIGN_IN_MESSAGES.network, { cause })
    }
    let answer = null
    try { answer = JSON.parse(await res.text()) } catch {}
    const isObject = answer !== null && typeof answer === 'object' && !Array.isArray(answer)
    // GitHub's own error answers pass through whatever status the relay gives them.
    if (isObject && (res.ok || ANSWER_KEYS.some(k => k in answer))) return answer
    throw signInError('relay', relayMessage(res.status), { status: res.status })
  }

  /** The device code answer {device_code, user_code, verification_uri, expires_in, interval}. */
  async function requestCode () {
    if (!clientId) throw signInError('config', SIGN_IN_MESSAGES.config)
    const answer = await exchange('code', { client_id: clientId, scope })
    if (answer.error || !answer.device_code) throw signInError('start', describe(answer, SIGN_IN_MESSAGES.start))
    return answer
  }

  /** One token poll: {status: 'ok', token, scope} | {status: 'pending'} | {status: 'slow_down', interval}. */
  async function pollOnce (deviceCode) {
    const answer = await exchange('token', { client_id: clientId, device_code: deviceCode, grant_type: DEVICE_GRANT })
    if (answer.access_token && !answer.error) return { status: 'ok', token: answer.access_token, scope: answer.scope || scope }
    switch (answer.error) {
      case 'authorization_pending': return { status: 'pending' }
      case 'slow_down': return { status: 'slow_down', interval: answer.interval }
      case 'expired_token': throw signInError('expired_token', SIGN_IN_MESSAGES.expired_token)
      case 'access_denied': throw signInError('access_denied', SIGN_IN_MESSAGES.access_denied)
      default: throw signInError(answer.error || 'failed', describe(answer, SIGN_IN_MESSAGES.failed))
    }
  }

  /**
   * The whole flow; resolves to {token, scope}. `onCode` gets {userCode,
   * verificationUri, expiresIn} as soon as the code is known.
   */
  async function authorize ({ onCode, sleep = defaultSleep, signal } = {}) {
    const code = await requestCode()
    onCode?.({ userCode: code.user_code, verificationUri: code.verification_uri, expiresIn: code.expires_in })
    let interval = seconds(code.interval, DEFAULT_INTERVAL)
    const deadline = seconds(code.expires_in, DEFAULT_LIFETIME)
    // The wait is counted in intervals slept, not by the clock, so slow
    // requests lengthen the real wait rather than cutting polls short.
    let waited = 0
    while (waited < deadline) {
      if (signal?.aborted) throw signInError('aborted', SIGN_IN_MESSAGES.aborted)
      await sleep(interval * 1000)
      waited += interval
      const result = await pollOnce(code.device_code)
      if (result.status === 'ok') return { token: result.token, scope: result.scope }
      if (result.status === 'slow_down') interval = seconds(result.interval, interval + SLOW_DOWN_STEP)
    }
    throw signInError('expired_token', SIGN_IN_MESSAGES.expired_token)
  }

  return { requestCode, pollOnce, authorize }
}
