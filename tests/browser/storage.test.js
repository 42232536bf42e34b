// The local record database against Chromium's own IndexedDB, inside the
// studio page and under its policy: records survive a reload, an older
// database is upgraded in place, and forgetting the device is judged right.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser, openStudio } from './harness.js'

let b
before(async () => {
  b = await startBrowser({ modules: { '/__test/storage.js': 'src/core/local/storage.js', '/__test/data-care.js': 'src/core/local/data-care.js' } })
})
after(async () => { await b?.close() })

test('records kept in the real database survive a reload, and nothing holds it open', async () => {
  const page = await openStudio(b)
  const first = await page.evaluate(async () => {
    const { makeStorage } = await import('/__test/storage.js')
    const { deleteDatabaseAndWait } = await import('/__test/data-care.js')
    await deleteDatabaseAndWait(indexedDB, 'brix-studio')
    const s = makeStorage(indexedDB)
    await s.put('blockdrafts', { id: 'my-post', doc: { version: 1, blocks: [{ id: 'b1', type: 'text', html: '<p>Hi</p>' }] }, savedAt: '2024-06-01T10:00:00.000Z' })
    await s.put('ideas', { id: 'i-2', text: 'second' })
    await s.put('ideas', { id: 'i-1', text: 'first' })
    await s.put('ideas', { id: 'i-2', text: 'second, again' })
    return { probe: await s.probe(), absent: await s.get('partner', 'nope'), empty: await s.all('threads') }
  })
  assert.deepEqual(first, { probe: { ok: true, persistent: true }, absent: null, empty: [] })

  await page.reload()
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  const after = await page.evaluate(async () => {
    const { makeStorage } = await import('/__test/storage.js')
    const s = makeStorage(indexedDB)
    const draft = await s.get('blockdrafts', 'my-post')
    const ideas = await s.all('ideas')
    await s.del('ideas', 'i-1')
    return { savedAt: draft.savedAt, ideas: ideas.map(i => i.text), left: (await s.all('ideas')).length }
  })
  assert.deepEqual(after, { savedAt: '2024-06-01T10:00:00.000Z', ideas: ['first', 'second, again'], left: 1 })

  const outcome = await page.evaluate(async () => {
    const { deleteDatabaseAndWait } = await import('/__test/data-care.js')
    return deleteDatabaseAndWait(indexedDB, 'brix-studio')
  })
  assert.equal(outcome, 'deleted')
  assert.deepEqual(page.errors, [])
})

test('a version 4 database is upgraded in place; an open connection elsewhere blocks the reset', async () => {
  const page = await openStudio(b)
  const result = await page.evaluate(async () => {
    const { makeStorage, STORES } = await import('/__test/storage.js')
    const { deleteDatabaseAndWait, resetOutcomePlan } = await import('/__test/data-care.js')
    const request = req => new Promise((resolve, reject) => { req.onsuccess = () => resolve(req.result); req.onerror = () => reject(req.error) })
    await deleteDatabaseAndWait(indexedDB, 'brix-studio')

    const old = indexedDB.open('brix-studio', 4)
    old.onupgradeneeded = () => {
      for (const name of ['drafts', 'blockdrafts', 'partner', 'shapes', 'versions']) old.result.createObjectStore(name, { keyPath: 'id' })
      old.transaction.objectStore('versions').put({ id: 'v-post-1', slug: 'post', seq: 1 })
    }
    ;(await request(old)).close()

    const s = makeStorage(indexedDB)
    const kept = await s.all('versions')
    await s.put('threads', { id: 'post', v: 1 })

    // Another tab that never lets go of its connection.
    const holder = await request(indexedDB.open('brix-studio'))
    const version = holder.version
    const stores = [...holder.objectStoreNames].sort()
    const blocked = await deleteDatabaseAndWait(indexedDB, 'brix-studio', 4000)
    holder.close()
    return { kept, version, stores, expected: [...STORES].sort(), blocked, plan: resetOutcomePlan(blocked) }
  })
  assert.deepEqual(result.kept, [{ id: 'v-post-1', slug: 'post', seq: 1 }])
  assert.equal(result.version, 5)
  assert.deepEqual(result.stores, result.expected)
  assert.equal(result.blocked, 'blocked')
  assert.deepEqual(result.plan, { clearSecrets: false, reload: false, warnPartial: false })
})

test('an export read back through the import checks restores every record into a wiped database', async () => {
  const page = await openStudio(b)
  const result = await page.evaluate(async () => {
    const { makeStorage, STORES } = await import('/__test/storage.js')
    const { deleteDatabaseAndWait, serialiseDrafts, parseDraftsFile, importDrafts } = await import('/__test/data-care.js')
    await deleteDatabaseAndWait(indexedDB, 'brix-studio')
    const s = makeStorage(indexedDB)
    await s.put('blockdrafts', { id: 'post', doc: { version: 1, blocks: [{ id: 'b1', type: 'heading', level: 2, text: 'Hi' }] }, meta: { title: 'Hi' }, savedAt: '2024-06-01T10:00:00.000Z' })
    await s.put('shapes', { id: 's-1', name: 'Shape', viewBox: [10, 10], strokes: [[[0, 0], [5, 5]]] })
    await s.put('ideas', { id: 'i-1', text: 'café ☕', tags: ['x'], createdAt: '2024-06-01T10:00:00.000Z' })
    const stores = {}
    for (const name of STORES) stores[name] = await s.all(name)
    const text = JSON.stringify(serialiseDrafts(stores), null, 2)

    await deleteDatabaseAndWait(indexedDB, 'brix-studio')
    const parsed = parseDraftsFile(text)
    const report = await importDrafts({ storage: makeStorage(indexedDB), stores: parsed.stores })
    const back = {}
    for (const name of STORES) back[name] = await s.all(name)
    return { count: parsed.count, report, same: JSON.stringify(back) === JSON.stringify(stores) }
  })
  assert.deepEqual(result, { count: 3, report: { imported: 3, skipped: [] }, same: true })
})
