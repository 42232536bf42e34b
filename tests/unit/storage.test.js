import { test } from 'node:test'
import assert from 'node:assert/strict'
import { IDBFactory } from 'fake-indexeddb'
import { makeStorage, makeMemoryStorage, STORES, DB_NAME, DB_VERSION } from '../../src/core/local/storage.js'

// A fresh fake-indexeddb factory that remembers every connection opened
// through it and whether each one was closed.
function recordingFactory () {
  const real = new IDBFactory()
  const connections = []
  return {
    connections,
    open (name, version) {
      const req = real.open(name, version)
      req.addEventListener('success', () => {
        const db = req.result
        const entry = { db, closed: false }
        const close = db.close.bind(db)
        db.close = () => { entry.closed = true; close() }
        connections.push(entry)
      })
      return req
    },
    deleteDatabase: name => real.deleteDatabase(name),
    real
  }
}

const request = req => new Promise((resolve, reject) => {
  req.onsuccess = () => resolve(req.result)
  req.onerror = () => reject(req.error)
})

const backends = [
  ['IndexedDB', () => makeStorage(recordingFactory())],
  ['memory', () => makeStorage(undefined)]
]

test('both backends keep the same contract', async () => {
  for (const [name, make] of backends) {
    const s = make()
    assert.equal(await s.get('blockdrafts', 'nope'), null, name)
    for (const store of STORES) assert.deepEqual(await s.all(store), [], `${name} ${store}`)

    const first = { id: 'post', doc: { version: 1, blocks: [] }, savedAt: '2024-01-01T00:00:00.000Z' }
    assert.equal(await s.put('blockdrafts', first), first, `${name}: put resolves to the record given`)
    first.savedAt = 'changed after the put'
    assert.equal((await s.get('blockdrafts', 'post')).savedAt, '2024-01-01T00:00:00.000Z', `${name}: stored copy is its own`)

    await s.put('blockdrafts', { id: 'post', doc: { version: 1, blocks: [] }, savedAt: 'second' })
    assert.deepEqual((await s.all('blockdrafts')).map(r => r.savedAt), ['second'], `${name}: two puts keep the second`)

    await s.put('ideas', { id: 'i-b', text: 'b' })
    await s.put('ideas', { id: 'i-a', text: 'a' })
    assert.equal(await s.del('ideas', 'i-b'), undefined)
    assert.equal(await s.del('ideas', 'never-there'), undefined, `${name}: removing an absent id is no error`)
    assert.deepEqual(await s.all('ideas'), [{ id: 'i-a', text: 'a' }])
    assert.equal(await s.get('ideas', 'i-b'), null)

    for (const bad of [{ text: 'no id' }, null, 'text']) {
      await assert.rejects(s.put('ideas', bad), { code: 'RECORD_WITHOUT_ID' }, `${name} ${JSON.stringify(bad)}`)
    }
    await assert.rejects(s.get('posts', 'x'), { code: 'UNKNOWN_STORE' })
    await assert.rejects(s.all('__proto__'), { code: 'UNKNOWN_STORE' })
  }
})

test('update reads and writes in one step: store, delete, leave, and refusals that change nothing', async () => {
  for (const [name, make] of backends) {
    const s = make()
    const seen = []
    const decide = answer => current => { seen.push(current?.v ?? null); return answer }
    assert.deepEqual(await s.update('blockdrafts', 'p', decide({ id: 'p', v: 1 })), { id: 'p', v: 1 }, name)
    assert.equal(await s.update('blockdrafts', 'p', decide(undefined)), undefined)
    assert.deepEqual(await s.get('blockdrafts', 'p'), { id: 'p', v: 1 }, `${name}: undefined leaves the record`)
    await assert.rejects(s.update('blockdrafts', 'p', decide({ id: 'other', v: 2 })), { code: 'RECORD_ID_CHANGED' })
    await assert.rejects(s.update('blockdrafts', 'p', () => { throw new RangeError('no') }), RangeError)
    assert.deepEqual(await s.get('blockdrafts', 'p'), { id: 'p', v: 1 }, `${name}: a refused update changes nothing`)
    assert.equal(await s.update('blockdrafts', 'p', decide(null)), null)
    assert.equal(await s.get('blockdrafts', 'p'), null, `${name}: null deletes`)
    assert.deepEqual(seen, [null, 1, 1, 1], `${name}: each decision saw the stored record`)
  }
})

// Two writers deciding on the same record at once: each sees what the other wrote.
test('concurrent updates never lose one another’s write', async () => {
  for (const [name, make] of backends) {
    const s = make()
    await s.put('blockdrafts', { id: 'n', count: 0 })
    await Promise.all(Array.from({ length: 8 }, () => s.update('blockdrafts', 'n', r => ({ id: 'n', count: r.count + 1 }))))
    assert.equal((await s.get('blockdrafts', 'n')).count, 8, name)
  }
})

test('listing order: IndexedDB by ascending key, memory by first insertion', async () => {
  const ids = ['v-b-2', 'v-a-1', 'v-c-3', 'v-a-0']
  for (const [name, make, expected] of [
    ['IndexedDB', backends[0][1], [...ids].sort()],
    ['memory', backends[1][1], ids]
  ]) {
    const s = make()
    for (const id of ids) await s.put('versions', { id })
    await s.put('versions', { id: 'v-b-2', label: 'again' })
    assert.deepEqual((await s.all('versions')).map(r => r.id), expected, name)
    // The ids alone, in the same order, without reading the records.
    assert.deepEqual(await s.keys('versions'), expected, `${name} keys`)
    await assert.rejects(s.keys('__proto__'), { code: 'UNKNOWN_STORE' })
  }
})

test('probe: IndexedDB is persistent, the memory substitute is not', async () => {
  assert.deepEqual(await makeStorage(new IDBFactory()).probe(), { ok: true, persistent: true })
  assert.deepEqual(await makeMemoryStorage().probe(), { ok: true, persistent: false })
  assert.deepEqual(await makeStorage(null).probe(), { ok: true, persistent: false })
})

test('every operation closes its connection, also when it fails', async () => {
  const factory = recordingFactory()
  const s = makeStorage(factory)
  await s.put('shapes', { id: 's-1', name: 'Shape' })
  await s.get('shapes', 's-1')
  await s.all('shapes')
  await s.del('shapes', 's-1')
  await s.probe()
  await assert.rejects(s.put('shapes', { id: { not: 'a key' } }))
  await assert.rejects(s.put('shapes', { id: 's-2', draw () {} }))
  assert.equal(factory.connections.length, 7)
  assert.deepEqual(factory.connections.filter(c => !c.closed), [])
  // Nothing holds the database: deleting it is not blocked.
  const outcome = await new Promise(resolve => {
    const req = factory.deleteDatabase(DB_NAME)
    req.onsuccess = () => resolve('deleted')
    req.onblocked = () => resolve('blocked')
    req.onerror = () => resolve('error')
  })
  assert.equal(outcome, 'deleted')
})

test('opening a version 4 database adds the missing stores and keeps every record', async () => {
  const factory = recordingFactory()
  const old = factory.real.open(DB_NAME, 4)
  old.onupgradeneeded = () => {
    const db = old.result
    for (const name of ['drafts', 'blockdrafts', 'partner', 'shapes']) db.createObjectStore(name, { keyPath: 'id' })
    db.createObjectStore('versions', { keyPath: 'id' }).put({ id: 'v-post-1', slug: 'post', seq: 1 })
    old.transaction.objectStore('blockdrafts').put({ id: 'post', savedAt: '2023-05-01T00:00:00.000Z' })
  }
  ;(await request(old)).close()

  const s = makeStorage(factory)
  assert.deepEqual(await s.get('blockdrafts', 'post'), { id: 'post', savedAt: '2023-05-01T00:00:00.000Z' })
  assert.deepEqual(await s.all('versions'), [{ id: 'v-post-1', slug: 'post', seq: 1 }])
  await s.put('threads', { id: '__untitled__', v: 1 })
  assert.deepEqual(await s.all('ideas'), [])

  const db = await request(factory.real.open(DB_NAME))
  assert.equal(db.version, DB_VERSION)
  assert.deepEqual([...db.objectStoreNames].sort(), [...STORES].sort())
  for (const name of STORES) assert.equal(db.transaction(name).objectStore(name).keyPath, 'id')
  db.close()
})

test('a database that cannot be opened rejects every operation and probe reports it', async () => {
  // A newer build left the database at a later version.
  const newer = new IDBFactory()
  ;(await request(newer.open(DB_NAME, DB_VERSION + 1))).close()
  const refusing = { open () { throw Object.assign(new Error('The operation is insecure.'), { name: 'SecurityError' }) } }
  for (const [name, factory, error] of [['newer version', newer, /version/i], ['refused', refusing, /insecure/]]) {
    const s = makeStorage(factory)
    await assert.rejects(s.get('drafts', 'x'), error, name)
    await assert.rejects(s.put('drafts', { id: 'x' }), error, name)
    const probe = await s.probe()
    assert.equal(probe.ok, false, name)
    assert.equal(probe.persistent, false)
    assert.match(probe.error, error)
  }
})
