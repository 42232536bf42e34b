import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeRouter } from '../../src/router/index.js'
import { ROUTES } from '../../src/router/routes.js'
import { SLOTS, SLOT_NAMES, makeSeams } from '../../src/seams/index.js'
import { makeMemoryStorage } from '../../src/core/local/storage.js'
import { makeRecordingDeps, fixedOptions } from '../fixtures/router/fakes.js'
import { ROUTE_CASES } from '../fixtures/router/route-cases.js'
import { EMPTY_SLOT_CASES, LOCAL_WITHOUT_SLOTS } from '../fixtures/router/slot-cases.js'

async function seeded (seed = {}) {
  const storage = makeMemoryStorage()
  for (const [store, records] of Object.entries(seed)) for (const r of records) await storage.put(store, r)
  return storage
}

test('each call reaches the dependency the route table names, or fails as it should', async t => {
  for (const c of ROUTE_CASES) {
    await t.test(c.title, async () => {
      const { deps, calls } = makeRecordingDeps({ failing: c.failing, nulls: c.nulls, settings: c.settings, storage: await seeded(c.seed) })
      const api = makeRouter(deps, fixedOptions())
      const call = api(c.path, { method: c.method, body: c.body })
      if (c.error) {
        await assert.rejects(call, c.error)
      } else {
        const result = await call
        if ('result' in c) assert.deepEqual(result, c.result)
      }
      assert.deepEqual(calls, c.calls)
    })
  }
})

test('the route table keeps its order where rows overlap', () => {
  const order = ROUTES.map(r => `${r.method} ${r.path}`)
  const before = (a, b) => assert.ok(order.indexOf(a) < order.indexOf(b), `${a} must come before ${b}`)
  // Literal rows that a parameter row would otherwise swallow.
  before('ANY /playgrounds/build', 'ANY /playgrounds/suggest')
  before('ANY /posts/:slug/check', 'GET /posts/:slug')
  before('POST /posts/lint', 'GET /posts/:slug')
  before('ANY /media/images', 'ANY /media/*')
  before('GET /posts', 'GET /posts/:slug')
  before('POST /thread/turn', 'GET /thread/:id')
  before('ANY /partner/turn', 'GET /partner/:id')
  before('GET /settings/ai/models', 'GET /settings/ai')
  assert.equal(new Set(order).size, order.length, 'no row is listed twice')
})

test('a feature whose slot is empty answers 503 and touches nothing else', async t => {
  for (const c of EMPTY_SLOT_CASES) {
    await t.test(`${c.method || 'GET'} ${c.path} needs ${c.slot}`, async () => {
      const { deps, calls } = makeRecordingDeps({ omit: SLOT_NAMES })
      const api = makeRouter(deps, fixedOptions())
      await assert.rejects(api(c.path, { method: c.method, body: {} }), { status: 503, code: 'FEATURE_UNAVAILABLE', slot: c.slot, message: SLOTS[c.slot] })
      assert.deepEqual(calls, [])
    })
  }
  await t.test('the AI seam is its own slot', async () => {
    const { deps, calls } = makeRecordingDeps({ omit: ['ai'] })
    await assert.rejects(makeRouter(deps)('/ai/draft', { method: 'POST' }), { status: 503, slot: 'ai' })
    assert.deepEqual(calls, [])
  })
  await t.test('a filled slot without the needed function is as empty', async () => {
    const { deps } = makeRecordingDeps()
    deps.studio = { buildStyle: () => '' }
    await assert.rejects(makeRouter(deps)('/goblin', { method: 'POST' }), { status: 503, slot: 'studio' })
  })
})

test('with every slot empty the local routes still answer', async t => {
  for (const c of LOCAL_WITHOUT_SLOTS) {
    await t.test(c.title, async () => {
      const { deps } = makeRecordingDeps({ omit: SLOT_NAMES, settings: {} })
      assert.deepEqual(await makeRouter(deps)(c.path, { method: c.method, body: c.body }), c.result)
    })
  }
})

test('misspelt slot and dependency names are refused, not created', () => {
  assert.throws(() => makeSeams({ playground: {} }), { code: 'UNKNOWN_SLOT' })
  const seams = makeSeams({ figures: null })
  assert.equal(seams.get('figures'), null)
  assert.throws(() => seams.get('figure'), { code: 'UNKNOWN_SLOT' })
  assert.throws(() => seams.need('stikers'), { code: 'UNKNOWN_SLOT' })
  const { deps } = makeRecordingDeps()
  assert.throws(() => makeRouter({ ...deps, stencil: {} }), { code: 'UNKNOWN_DEPENDENCY' })
  const { posts, ...withoutPosts } = deps
  assert.ok(posts)
  assert.throws(() => makeRouter(withoutPosts), { code: 'MISSING_DEPENDENCY' })
})
