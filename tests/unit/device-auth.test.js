import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeDeviceAuth, DEVICE_GRANT } from '../../src/core/repo/device-auth.js'
import { makeFakeRelay } from '../fakes/relay.js'
import { makeFakeGithub } from '../fakes/github.js'

const CLIENT = 'Iv1.quirelle'
const RELAY = 'https://quirelle.example/api/device'

function setup (relayOptions = {}, settings = {}) {
  const relay = makeFakeRelay({ clientId: CLIENT, ...relayOptions })
  const requests = []
  const request = (url, init) => { requests.push({ url, init }); return relay.fetch(url, init) }
  const auth = makeDeviceAuth({ clientId: CLIENT, relayBase: RELAY, ...settings }, request)
  return { relay, auth, requests }
}

const rejects = (promise, expected) => assert.rejects(promise, err => {
  for (const [k, v] of Object.entries(expected)) assert.deepEqual(err[k], v, k)
  return true
})

// A sleep that records each wait and lets the test act between polls.
function recordingSleep (onSleep = () => {}) {
  const waits = []
  const sleep = async ms => { waits.push(ms); await onSleep(waits.length) }
  return { waits, sleep }
}

test('the code step posts {step, params} as JSON to the relay and returns GitHub’s answer', async () => {
  const { auth, requests } = setup()
  const code = await auth.requestCode()
  assert.equal(requests[0].url, RELAY)
  assert.equal(requests[0].init.method, 'POST')
  assert.equal(requests[0].init.headers['Content-Type'], 'application/json')
  assert.deepEqual(JSON.parse(requests[0].init.body), { step: 'code', params: { client_id: CLIENT, scope: 'public_repo' } })
  assert.match(code.device_code, /^[0-9a-f]{40}$/)
  assert.match(code.user_code, /^[0-9A-F]{4}-[0-9A-F]{4}$/)
  assert.equal(code.verification_uri, 'https://github.com/login/device')
  assert.equal(code.interval, 5)
})

test('without a client identifier sign-in fails at once, before any request', async () => {
  const { auth, requests } = setup({}, { clientId: '' })
  await rejects(auth.requestCode(), { kind: 'config', message: 'Device sign-in is not configured.' })
  await rejects(auth.authorize({ sleep: async () => {} }), { kind: 'config' })
  assert.equal(requests.length, 0)
})

test('a code step that answers an error or no device code is a start error', async () => {
  const cases = [
    [{ error: 'device_flow_disabled', error_description: 'Device Flow must be explicitly enabled for this App' }, 'Device Flow must be explicitly enabled for this App'],
    [{ error: 'unauthorized_client' }, 'unauthorized_client'],
    [{ user_code: 'ABCD-1234' }, 'Could not start sign-in.']
  ]
  for (const [body, message] of cases) {
    const { relay, auth } = setup()
    relay.failNext({ status: 200, body, contentType: 'application/json' })
    await rejects(auth.requestCode(), { kind: 'start', message })
  }
})

test('the relay exchange passes GitHub’s JSON through any status, and calls anything else unusable', async () => {
  const cases = [
    { title: 'GitHub error behind a 500', fault: { status: 500, body: { error: 'authorization_pending' }, contentType: 'application/json' }, expect: { status: 'pending' } },
    { title: 'HTML 502', fault: { status: 502, body: '<html>Bad gateway</html>' }, error: { kind: 'relay', status: 502, message: 'The sign-in service is unavailable right now (HTTP 502). Please try again in a moment.' } },
    { title: 'JSON without a known key on 404', fault: { status: 404, body: { message: 'no such function' }, contentType: 'application/json' }, error: { kind: 'relay', status: 404 } },
    { title: 'a JSON list', fault: { status: 200, body: [1], contentType: 'application/json' }, error: { kind: 'relay', status: 200 } },
    { title: 'network', fault: { network: true }, error: { kind: 'network', message: 'Could not reach the sign-in service — check your connection, then try again.' } }
  ]
  for (const { title, fault, expect, error } of cases) {
    const { relay, auth } = setup()
    const code = await auth.requestCode()
    relay.failNext(fault)
    if (error) await rejects(auth.pollOnce(code.device_code), error).catch(e => { e.message = `${title}: ${e.message}`; throw e })
    else assert.deepEqual(await auth.pollOnce(code.device_code), expect, title)
  }
})

test('one poll reads each of GitHub’s token answers', async () => {
  const cases = [
    { title: 'pending', act: () => {}, expect: { status: 'pending' } },
    { title: 'slow down with interval', act: r => r.slowDown(10), expect: { status: 'slow_down', interval: 10 } },
    { title: 'slow down without interval', act: r => r.slowDown(), expect: { status: 'slow_down', interval: undefined } },
    { title: 'granted', act: r => r.approve({ scope: 'repo' }), expect: { status: 'ok', scope: 'repo' } },
    { title: 'granted without scope', act: r => r.approve({ scope: null }), expect: { status: 'ok', scope: 'public_repo' } },
    { title: 'expired', act: r => r.expire(), error: { kind: 'expired_token', message: 'The code expired — start sign-in again.' } },
    { title: 'denied', act: r => r.deny(), error: { kind: 'access_denied', message: 'Sign-in was cancelled.' } },
    { title: 'other code', act: r => r.failNext({ status: 200, body: { error: 'incorrect_device_code', error_description: 'The device_code provided is not valid.' }, contentType: 'application/json' }), error: { kind: 'incorrect_device_code', message: 'The device_code provided is not valid.' } },
    { title: 'other code without description', act: r => r.failNext({ status: 200, body: { error: 'unsupported_grant_type' }, contentType: 'application/json' }), error: { kind: 'unsupported_grant_type', message: 'unsupported_grant_type' } },
    { title: 'neither token nor error', act: r => r.failNext({ status: 200, body: { device_code: 'x' }, contentType: 'application/json' }), error: { kind: 'failed', message: 'Sign-in failed.' } }
  ]
  for (const { title, act, expect, error } of cases) {
    const { relay, auth, requests } = setup()
    const code = await auth.requestCode()
    act(relay)
    if (error) {
      await rejects(auth.pollOnce(code.device_code), error).catch(e => { e.message = `${title}: ${e.message}`; throw e })
      continue
    }
    const result = await auth.pollOnce(code.device_code)
    if (expect.status === 'ok') {
      assert.match(result.token, /^gho_/, title)
      delete result.token
    }
    assert.deepEqual(result, expect, title)
    assert.deepEqual(JSON.parse(requests[1].init.body), { step: 'token', params: { client_id: CLIENT, device_code: code.device_code, grant_type: DEVICE_GRANT } })
  }
})

test('an unanswered code without interval or lifetime polls every 5 s and gives up after 180 sleeps', async () => {
  const { auth, relay } = setup({ interval: null, expiresIn: null })
  const { waits, sleep } = recordingSleep()
  await rejects(auth.authorize({ sleep }), { kind: 'expired_token', message: 'The code expired — start sign-in again.' })
  assert.equal(waits.length, 180)
  assert.ok(waits.every(ms => ms === 5000))
  assert.deepEqual(relay.steps(), ['code', ...Array(180).fill('token')])
})

test('the code’s own interval and lifetime set the waits; a poll follows every sleep', async () => {
  const { auth, requests } = setup({ interval: 7, expiresIn: 21 })
  const sentBeforeSleep = []
  const { waits, sleep } = recordingSleep(() => sentBeforeSleep.push(requests.length))
  await rejects(auth.authorize({ sleep }), { kind: 'expired_token' })
  assert.deepEqual(waits, [7000, 7000, 7000])
  // The code request, then one poll after each sleep and none before it.
  assert.deepEqual(sentBeforeSleep, [1, 2, 3])
  assert.equal(requests.length, 4)
})

test('a slow-down answer sets the interval it names, or adds 5 s, and the deadline counts the longer waits', async () => {
  const { auth, relay } = setup({ interval: 5, expiresIn: 60 })
  const { waits, sleep } = recordingSleep(n => {
    if (n === 1) relay.slowDown(10)
    if (n === 2) relay.slowDown()
  })
  await rejects(auth.authorize({ sleep }), { kind: 'expired_token' })
  // 5, then 10 (named), then 15 (10 + 5): 5 + 10 + 15 + 15 + 15 = 60.
  assert.deepEqual(waits, [5000, 10000, 15000, 15000, 15000])
})

test('a granted code resolves with the token and scope, after telling the caller the code', async () => {
  const github = makeFakeGithub()
  const { auth, relay } = setup({ github, login: 'ada' })
  let shown = null
  const { waits, sleep } = recordingSleep(n => { if (n === 3) relay.approve() })
  const result = await auth.authorize({
    sleep,
    onCode: info => { shown = { ...info, sleptBefore: waits.length } }
  })
  const code = relay.latest()
  assert.deepEqual(shown, { userCode: code.userCode, verificationUri: 'https://github.com/login/device', expiresIn: 899, sleptBefore: 0 })
  assert.equal(waits.length, 3)
  assert.equal(result.scope, 'public_repo')
  assert.equal(github.state.tokens.get(result.token), 'ada', 'the relay minted a token the fake GitHub accepts')
})

test('declining on GitHub ends the flow with its message', async () => {
  const { auth, relay } = setup()
  const { sleep } = recordingSleep(n => { if (n === 2) relay.deny() })
  await rejects(auth.authorize({ sleep }), { kind: 'access_denied', message: 'Sign-in was cancelled.' })
})

test('an abort during a sleep takes effect at the next round, after one more poll', async () => {
  const { auth, relay } = setup()
  const controller = new AbortController()
  const { waits, sleep } = recordingSleep(n => { if (n === 2) controller.abort() })
  await rejects(auth.authorize({ sleep, signal: controller.signal }), { kind: 'aborted', message: 'Sign-in cancelled.' })
  assert.equal(waits.length, 2)
  assert.deepEqual(relay.steps(), ['code', 'token', 'token'])
})

test('the default sleep is a real timer', async () => {
  const { auth, relay } = setup({ interval: 0.001 })
  relay.approveAfter(2)
  const result = await auth.authorize()
  assert.match(result.token, /^gho_/)
})
