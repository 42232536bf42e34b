// How the studio comes up, on the real page with the real core, Chromium's
// IndexedDB and the fake GitHub: the start dispatch, the one local read before
// the reveal, the blocked-store and broken-read branches, the background token
// check (a dead token reopens onboarding, a rate limit changes nothing) and the
// four timed steps after the reveal.
import { test, before, after, beforeEach } from 'node:test'
import assert from 'node:assert/strict'
import { startProbeBrowser, openProbe, seedFakeGithub, READY_SETTINGS } from './studio-probe.js'
import { makeFakeGithub } from '../fakes/github.js'

const EXPIRED = 'Your GitHub connection expired — reconnect to keep publishing.'
const TOUR_PENDING = 'brix.studio.firstPostTour.pending'
const TOUR_DONE = 'brix.studio.firstPostTour.done'

// Tests that pause time use `timed`, a browser of their own.
let b
let timed
let gh
before(async () => {
  gh = seedFakeGithub(makeFakeGithub())
  b = await startProbeBrowser({ gh })
  timed = await startProbeBrowser({ gh })
})
after(async () => {
  await b?.close()
  await timed?.close()
})
beforeEach(() => {
  gh.clearRequests()
  gh.setRateLimit({ remaining: 5000 })
})

// Runs in the page before any script: records what boot reaches. Onboarding
// and the posts loader are counted; the tour, while its subsystem is not in
// this build, is answered from its two stored flags; the GitHub object's
// whoami is wrapped so a test can wait for the background check.
function recordBoot () {
  const rec = window.__rec = { onboard: 0, loadPosts: 0, steps: [], whoami: [] }
  const appHidden = () => document.getElementById('app').hidden
  function wrap (name, makeWrapped) {
    let real
    Object.defineProperty(window, name, { configurable: true, get: () => makeWrapped(real), set: v => { real = v } })
  }
  wrap('__studioOnboard', real => () => { rec.onboard++; return real?.() })
  wrap('loadPosts', real => () => { rec.loadPosts++; return real?.() })
  wrap('__studioGh', real => real && {
    ...real,
    whoami: (...args) => {
      const p = real.whoami(...args)
      rec.whoami.push(p.then(() => 'ok', () => 'failed'))
      return p
    }
  })
  wrap('__studioTour', real => real || {
    shouldAutoOpen: () => localStorage.getItem('brix.studio.firstPostTour.pending') === '1' && !localStorage.getItem('brix.studio.firstPostTour.done'),
    clearPending: () => localStorage.removeItem('brix.studio.firstPostTour.pending')
  })
  window.__probeHooks = {
    ...window.__probeHooks,
    flushAutosaveNow: () => { rec.steps.push(`flush, app ${appHidden() ? 'hidden' : 'shown'}`) }
  }
}

// Runs in the page after recordBoot: the later features the timed steps call.
function recordTimedSteps () {
  const steps = window.__rec.steps
  window.__probeHooks = {
    ...window.__probeHooks,
    // A failing step must not stop the later ones nor surface.
    maybeWarnStorage: () => { steps.push('storage'); throw new Error('storage check broke') },
    maybeFirstRunQA: () => { steps.push('first-run'); return Promise.reject(new Error('questions broke')) },
    sweepOrphanUntitledThread: () => { steps.push('sweep') },
    openFirstPostTour: () => { steps.push(`tour, pending ${localStorage.getItem('brix.studio.firstPostTour.pending') === null ? 'cleared' : 'kept'}`) }
  }
}

const studio = p => p.evaluate(() => {
  const $ = id => document.getElementById(id)
  const warn = $('storageWarn')
  return {
    app: !$('app').hidden,
    nav: !$('nav').hidden,
    views: [...document.querySelectorAll('.view.on')].map(v => v.id),
    title: document.title,
    warning: warn.hidden ? null : $('storageWarnTxt').textContent,
    toast: $('toast').classList.contains('show') ? $('toast').textContent : null,
    onboard: window.__rec.onboard,
    loadPosts: window.__rec.loadPosts
  }
})
const HOME = { app: true, nav: true, views: ['v-getting-started'], title: 'Quirelle', warning: null, toast: null, onboard: 0, loadPosts: 1 }
// Chromium logs every refused request; only script errors count here.
const scriptErrors = p => p.errors.filter(e => !e.startsWith('Failed to load resource'))
const steps = p => p.evaluate(() => window.__rec.steps.slice())
// Resolves when the page's background token check has its answer, plus one task for its handling.
const checkSettled = async p => {
  await p.waitForFunction(() => window.__rec.whoami.length > 0)
  return p.evaluate(async () => {
    const outcome = await window.__rec.whoami[0]
    await new Promise(r => setTimeout(r, 0))
    return outcome
  })
}

test('ready settings reach Home before the GitHub check has answered', async () => {
  const check = gh.hold({ method: 'GET', path: '/user' })
  try {
    const p = await openProbe(b, { init: recordBoot })
    await p.waitForFunction(() => !document.getElementById('app').hidden)
    // The page has sent the check; the fake may see it a moment after Home shows.
    await check.arrived
    const pending = gh.requests.filter(r => r.method === 'GET' && r.route === '/user')
    assert.equal(pending.length, 1, 'the token check has started, once')
    assert.equal(pending[0].status, null, 'and GitHub has not answered it yet')
    assert.deepEqual(await studio(p), HOME)
    check.release()
    assert.equal(await checkSettled(p), 'ok')
    assert.deepEqual(await studio(p), HOME)
    assert.equal(gh.requests.filter(r => r.method === 'GET' && r.route === '/user').length, 1, 'and it is not repeated')
    assert.deepEqual(scriptErrors(p), [])
    await p.close()
  } finally {
    check.release()
  }
})

test('a store the browser blocks still opens the studio, with the warning and nothing else', async () => {
  const p = await openProbe(timed, {
    clock: true,
    init: [recordBoot, recordTimedSteps, () => {
      // The browser refuses the database outright (a private window, a policy).
      Object.defineProperty(window, 'indexedDB', {
        configurable: true,
        value: { open () { throw new DOMException('The user denied permission to access the database.', 'SecurityError') } }
      })
    }]
  })
  await p.waitForFunction(() => !document.getElementById('app').hidden)
  await p.clock.runFor(2000)
  const s = await studio(p)
  assert.match(s.warning, /^This browser is blocking local storage\. That's usually Safari private mode/)
  assert.match(s.warning, /back up your work with Settings → Export drafts, or switch to a normal window\.$/)
  assert.deepEqual({ ...s, warning: null }, { ...HOME, loadPosts: 0 })
  assert.deepEqual(gh.requests.map(r => `${r.method} ${r.route}`), [], 'no token check and no posts refresh')
  assert.deepEqual(await steps(p), [], 'none of the timed steps')
  assert.deepEqual(scriptErrors(p), [])
  await p.close()
})

test('without usable settings, or when the first read fails on a working store, onboarding opens', async t => {
  const cases = [
    { title: 'no settings at all', settings: null, init: [recordBoot] },
    { title: 'the store opens but the read fails', settings: READY_SETTINGS, init: [recordBoot, () => {
      IDBObjectStore.prototype.getAll = function () { throw new DOMException('The operation failed for reasons unrelated to the database itself.', 'UnknownError') }
    }] }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      const p = await openProbe(b, { settings: c.settings, init: c.init })
      await p.waitForFunction(() => window.__rec.onboard > 0)
      const s = await studio(p)
      assert.deepEqual({ app: s.app, nav: s.nav, onboard: s.onboard, loadPosts: s.loadPosts }, { app: false, nav: false, onboard: 1, loadPosts: 0 })
      assert.deepEqual(gh.requests.map(r => r.route), [])
      assert.deepEqual(scriptErrors(p), [])
      await p.close()
    })
  }
})

test('a token GitHub rejects reopens onboarding, after the pending autosave is flushed', async t => {
  const cases = [
    { title: 'a token GitHub does not know (401 Bad credentials)', settings: { ...READY_SETTINGS, ghToken: 'ghp_revoked' } },
    { title: 'a revoked token answered 401 with its own words', settings: READY_SETTINGS, fault: { status: 401, body: { message: 'Bad credentials', documentation_url: 'https://docs.github.com/rest' } } }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      if (c.fault) gh.failNext({ method: 'GET', path: '/user' }, c.fault)
      const p = await openProbe(b, { settings: c.settings, init: recordBoot })
      assert.equal(await checkSettled(p), 'failed')
      await p.waitForFunction(() => window.__rec.onboard > 0)

      const s = await studio(p)
      assert.deepEqual({ app: s.app, nav: s.nav, toast: s.toast, onboard: s.onboard }, { app: false, nav: false, toast: EXPIRED, onboard: 1 })
      assert.deepEqual(await steps(p), ['flush, app shown'])
      assert.deepEqual(scriptErrors(p), [])
      await p.close()
    })
  }
})

test('a rate limit, a network failure or a GitHub fault in the background changes nothing', async t => {
  const cases = [
    { title: 'a spent rate limit (403 "API rate limit exceeded")', arrange: () => gh.setRateLimit({ remaining: 0 }), status: 403 },
    { title: 'a secondary rate limit without the headers', arrange: () => gh.failNext({ method: 'GET', path: '/user' }, { status: 403, body: { message: 'You have exceeded a secondary rate limit. Please wait a few minutes before you try again.' } }), status: 403 },
    { title: 'the connection drops', arrange: () => gh.failNext({ method: 'GET', path: '/user' }, { network: true }), status: 0 },
    { title: 'GitHub has a bad moment', arrange: () => gh.failNext({ method: 'GET', path: '/user' }, { status: 502, body: { message: 'Server Error' } }), status: 502 }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      c.arrange()
      const p = await openProbe(b, { init: recordBoot })
      assert.equal(await checkSettled(p), 'failed')
      assert.equal(gh.requests.find(r => r.method === 'GET' && r.route === '/user').status, c.status)
      assert.deepEqual(await studio(p), HOME)
      assert.deepEqual(await steps(p), [], 'nothing flushed, since nothing closes')
      assert.deepEqual(scriptErrors(p), [])
      await p.close()
      gh.setRateLimit({ remaining: 5000 })
    })
  }
})

test('after the reveal the four timed steps run at 400, 600, 900 and 1100 ms, each on its own', async t => {
  const p = await openProbe(timed, { clock: true, init: [recordBoot, recordTimedSteps, k => localStorage.setItem(k, '1')], arg: TOUR_PENDING })
  await p.waitForFunction(() => !document.getElementById('app').hidden)
  const marks = [
    { at: 399, expect: [] },
    { at: 400, expect: ['storage'] },
    { at: 600, expect: ['storage', 'first-run'] },
    { at: 900, expect: ['storage', 'first-run', 'sweep'] },
    { at: 1100, expect: ['storage', 'first-run', 'sweep', 'tour, pending cleared'] }
  ]
  let now = 0
  for (const m of marks) {
    await t.test(`${m.at} ms`, async () => {
      await p.clock.runFor(m.at - now)
      now = m.at
      assert.deepEqual(await steps(p), m.expect)
    })
  }
  assert.equal(await p.evaluate(k => localStorage.getItem(k), TOUR_PENDING), null)
  // A failing step is logged for whoever mends it, and nothing else surfaces.
  assert.deepEqual(scriptErrors(p).map(e => e.replace(/ failed:.*$/s, ' failed')), [
    'The start-up step maybeWarnStorage failed',
    'The start-up step maybeFirstRunQA failed'
  ])
  await p.close()
})

test('the tour does not open by itself once it is done', async () => {
  const p = await openProbe(timed, { clock: true, init: [recordBoot, recordTimedSteps, ([pending, done]) => { localStorage.setItem(pending, '1'); localStorage.setItem(done, '1') }], arg: [TOUR_PENDING, TOUR_DONE] })
  await p.waitForFunction(() => !document.getElementById('app').hidden)
  await p.clock.runFor(1500)
  assert.deepEqual(await steps(p), ['storage', 'first-run', 'sweep'])
  assert.equal(await p.evaluate(k => localStorage.getItem(k), TOUR_PENDING), '1')
  await p.close()
})
