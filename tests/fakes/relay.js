/*
 * The sign-in relay of the hosted web origin, in memory: it takes the studio's
 * JSON {step, params} exchange and answers with GitHub's own device-flow JSON
 * (`code` -> the device code answer, `token` -> an access token or GitHub's
 * error codes authorization_pending, slow_down, expired_token, access_denied...).
 * GitHub answers these with status 200; `errorStatus` makes the relay pass
 * errors on with another status, as some relays do.
 *
 * Two ways in, like the fake GitHub:
 * - `relay.fetch` as the request function of node tests (any URL);
 * - `relay.handle` as a `startBrowser({route})` handler answering POSTs to
 *   `relay.path` (default `/__fake/relay`) on the test server.
 *
 * The author's side is driven by the test: `approve()`, `deny()`, `expire()`,
 * `slowDown(interval)`; `approveAfter(n)` grants on the n-th poll. With
 * `github` (a fake GitHub) an approval mints a token that fake accepts.
 * `failNext({status, body, contentType} | {network: true})` answers the next
 * exchange badly. Every exchange is recorded in `relay.requests`.
 */
import crypto from 'node:crypto'

export const FAKE_RELAY_PATH = '/__fake/relay'
export const DEVICE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code'

const GITHUB_ERRORS = {
  authorization_pending: 'The authorization request is still pending.',
  slow_down: 'Too many requests have been made in the same timeframe.',
  expired_token: 'The device_code has expired.',
  access_denied: 'The authorization request was denied.',
  incorrect_device_code: 'The device_code provided is not valid.',
  incorrect_client_credentials: 'The client_id and/or client_secret passed are incorrect.',
  unsupported_grant_type: 'The grant type is not supported.'
}

/**
 * A fresh relay. Options: `clientId` (the one accepted; any when absent),
 * `interval` and `expiresIn` of the code answer (null leaves the field out),
 * `login` and `github` for approvals, `errorStatus`, `path`.
 */
export function makeFakeRelay ({ clientId = null, interval = 5, expiresIn = 899, login = 'octo', github = null, errorStatus = 200, path = FAKE_RELAY_PATH } = {}) {
  const requests = []
  const faults = []
  const codes = [] // newest last
  let approveOnPoll = null

  const latest = () => {
    if (!codes.length) throw new Error('no device code has been requested yet')
    return codes[codes.length - 1]
  }

  function newCode (scope) {
    const userCode = crypto.randomBytes(4).toString('hex').toUpperCase().replace(/^(.{4})/, '$1-')
    const code = { deviceCode: crypto.randomBytes(20).toString('hex'), userCode, scope, state: 'pending', polls: 0, slowDown: null, token: null }
    codes.push(code)
    return code
  }

  const gitHubError = error => ({ status: errorStatus, body: { error, error_description: GITHUB_ERRORS[error], error_uri: 'https://docs.github.com/developers/apps/authorizing-oauth-apps#error-codes-for-the-device-flow' } })

  function codeStep (params) {
    if (clientId && params.client_id !== clientId) return gitHubError('incorrect_client_credentials')
    const code = newCode(params.scope || '')
    const body = { device_code: code.deviceCode, user_code: code.userCode, verification_uri: 'https://github.com/login/device' }
    if (expiresIn !== null) body.expires_in = expiresIn
    if (interval !== null) body.interval = interval
    return { status: 200, body }
  }

  function grant (code, scope) {
    code.state = 'approved'
    code.token = github ? github.addToken(login) : 'gho_' + crypto.randomBytes(18).toString('hex')
    if (scope !== undefined) code.grantedScope = scope
  }

  function tokenStep (params) {
    if (params.grant_type !== DEVICE_GRANT) return gitHubError('unsupported_grant_type')
    if (clientId && params.client_id !== clientId) return gitHubError('incorrect_client_credentials')
    const code = codes.find(c => c.deviceCode === params.device_code)
    if (!code) return gitHubError('incorrect_device_code')
    code.polls++
    if (approveOnPoll !== null && code.polls >= approveOnPoll && code.state === 'pending') grant(code)
    if (code.slowDown) {
      const { interval: next } = code.slowDown
      code.slowDown = null
      const answer = gitHubError('slow_down')
      if (next !== null) answer.body.interval = next
      return answer
    }
    if (code.state === 'approved') {
      const body = { access_token: code.token, token_type: 'bearer' }
      const scope = code.grantedScope !== undefined ? code.grantedScope : code.scope
      if (scope !== null) body.scope = scope
      code.state = 'used'
      return { status: 200, body }
    }
    if (code.state === 'used') return gitHubError('incorrect_device_code')
    if (code.state === 'denied') return gitHubError('access_denied')
    if (code.state === 'expired') return gitHubError('expired_token')
    return gitHubError('authorization_pending')
  }

  /** Answer one relay request body text: {status, headers, body} or {network: true}. */
  function respond (method, bodyText) {
    let parsed = null
    try { parsed = JSON.parse(bodyText) } catch {}
    const record = { method, body: parsed ?? bodyText, status: null }
    requests.push(record)
    const fault = faults.shift()
    if (fault) {
      if (fault.network) { record.status = 0; return { network: true } }
      record.status = fault.status ?? 502
      const text = typeof fault.body === 'string' ? fault.body : JSON.stringify(fault.body ?? {})
      return { status: record.status, headers: { 'content-type': fault.contentType || 'text/html; charset=utf-8' }, body: text }
    }
    let answer
    if (method !== 'POST') answer = { status: 405, body: { error: 'method_not_allowed' } }
    else if (!parsed || typeof parsed !== 'object') answer = { status: 400, body: { error: 'bad_request', error_description: 'Expected a JSON body {step, params}.' } }
    else if (parsed.step === 'code') answer = codeStep(parsed.params || {})
    else if (parsed.step === 'token') answer = tokenStep(parsed.params || {})
    else answer = { status: 400, body: { error: 'bad_request', error_description: 'Unknown step.' } }
    record.status = answer.status
    return { status: answer.status, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(answer.body) }
  }

  async function fetch (input, init = {}) {
    await new Promise(resolve => setImmediate(resolve))
    const out = respond((init.method || 'GET').toUpperCase(), typeof init.body === 'string' ? init.body : '')
    if (out.network) throw new TypeError('fetch failed')
    return new Response(out.body, { status: out.status, headers: out.headers })
  }

  async function handle (req, res) {
    if (new URL(req.url, 'http://x').pathname !== path) return false
    const chunks = []
    for await (const c of req) chunks.push(c)
    const out = respond(req.method, Buffer.concat(chunks).toString('utf8'))
    if (out.network) { req.socket.destroy(); return true }
    res.writeHead(out.status, out.headers).end(out.body)
    return true
  }

  return {
    requests,
    fetch,
    handle,
    path,
    codes,
    /** The author authorises the latest code; `scope` overrides the granted scope (null leaves it out). */
    approve: ({ scope } = {}) => grant(latest(), scope),
    deny: () => { latest().state = 'denied' },
    expire: () => { latest().state = 'expired' },
    /** The next poll answers slow_down, with `next` as its interval (null leaves it out). */
    slowDown: (next = null) => { latest().slowDown = { interval: next } },
    /** Grant every code on its n-th poll. */
    approveAfter: n => { approveOnPoll = n },
    failNext: fault => { faults.push(fault) },
    latest,
    steps: () => requests.map(r => r.body?.step)
  }
}
