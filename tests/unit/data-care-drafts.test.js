import { test } from 'node:test'
import assert from 'node:assert/strict'
import { IDBFactory } from 'fake-indexeddb'
import { makeStorage, STORES } from '../../src/core/local/storage.js'
import {
  serialiseDrafts, parseDraftsFile, importDrafts, describeSkipped, studioDrafts,
  DRAFT_STORES, MAX_IMPORT_BYTES, MAX_IMPORT_RECORDS, MAX_RECORD_BYTES
} from '../../src/core/local/data-care.js'

const TOO_BIG = 'That file is too big to import. Export smaller batches and import them one at a time.'
const NOT_JSON = 'That file is not valid JSON.'
const NOT_EXPORT = 'That file is not a Quirelle drafts export.'
const NO_STORES = 'That export has no drafts in it.'
const RECORD_TOO_BIG = 'That export contains an item that is too big to import.'

const file = stores => JSON.stringify({ format: 'quirelle-drafts', version: 1, exportedAt: 'x', count: 0, stores })
// A record whose JSON text is exactly `length` characters: {"id":"r","t":"…"} is 17 plus the padding.
const recordOfLength = length => ({ id: 'r', t: 'a'.repeat(length - 17) })

test('the limits and the store list are the published ones', () => {
  assert.equal(MAX_IMPORT_BYTES, 26214400)
  assert.equal(MAX_IMPORT_RECORDS, 5000)
  assert.equal(MAX_RECORD_BYTES, 2097152)
  assert.deepEqual(DRAFT_STORES, ['drafts', 'blockdrafts', 'partner', 'shapes', 'versions', 'ideas', 'threads'])
  assert.equal(studioDrafts.DRAFTS_FORMAT, 'quirelle-drafts')
  assert.equal(studioDrafts.DRAFTS_VERSION, 1)
  assert.ok(Object.isFrozen(studioDrafts))
})

test('an export lists every store in order, empty or not', () => {
  const empty = serialiseDrafts({}, '2024-03-01T10:00:00.000Z')
  assert.deepEqual(empty, {
    format: 'quirelle-drafts', version: 1, exportedAt: '2024-03-01T10:00:00.000Z', count: 0,
    stores: Object.fromEntries(STORES.map(s => [s, []]))
  })
  assert.deepEqual(Object.keys(empty.stores), STORES)

  const out = serialiseDrafts({ ideas: [{ id: 'i-1' }, { id: 'i-2' }], threads: 'not a list', unknown: [{ id: 'x' }], drafts: [{ id: 'd-1' }] })
  assert.equal(out.count, 3)
  assert.deepEqual(out.stores.threads, [])
  assert.equal(out.stores.unknown, undefined)
  assert.ok(!Number.isNaN(Date.parse(out.exportedAt)))
  assert.deepEqual(parseDraftsFile(JSON.stringify(out, null, 2)), { ok: true, stores: { ...out.stores }, count: 3 })
})

test('import checks stop at the first failure with the fixed messages', () => {
  const cases = [
    { title: 'not JSON', input: '{"format": "quirelle-drafts",', error: NOT_JSON },
    { title: 'a list', input: '[]', error: NOT_EXPORT },
    { title: 'null', input: 'null', error: NOT_EXPORT },
    { title: 'a number', input: '7', error: NOT_EXPORT },
    { title: 'another format', input: JSON.stringify({ format: 'brix-drafts', stores: {} }), error: NOT_EXPORT },
    { title: 'no stores', input: JSON.stringify({ format: 'quirelle-drafts', version: 1 }), error: NO_STORES },
    { title: 'stores is text', input: JSON.stringify({ format: 'quirelle-drafts', stores: 'x' }), error: NO_STORES },
    { title: 'a parsed object', input: { format: 'nope' }, error: NOT_EXPORT },
    { title: 'an unserialisable record counts as too long', input: { format: 'quirelle-drafts', stores: { ideas: [{ id: 'i', n: 1n }] } }, error: RECORD_TOO_BIG }
  ]
  for (const { title, input, error } of cases) assert.deepEqual(parseDraftsFile(input), { ok: false, error }, title)
})

test('an export of any version, with stores as a list or naming no store, parses empty', () => {
  for (const stores of [[], { posts: [{ id: 'x' }] }, {}]) {
    const parsed = parseDraftsFile(JSON.stringify({ format: 'quirelle-drafts', version: 99, stores }))
    assert.equal(parsed.ok, true)
    assert.equal(parsed.count, 0)
    assert.deepEqual(Object.keys(parsed.stores), STORES)
  }
})

test('entries without a text id are dropped and not counted', () => {
  const parsed = parseDraftsFile(file({
    ideas: [{ id: 'i-1' }, { id: 7 }, { text: 'no id' }, null, 'text', ['i-2'], { id: '' }],
    drafts: { id: 'not a list' }
  }))
  assert.deepEqual(parsed, { ok: true, stores: { ...Object.fromEntries(STORES.map(s => [s, []])), ideas: [{ id: 'i-1' }, { id: '' }] }, count: 2 })
})

test('the file size limit holds at its exact boundary', () => {
  const padded = length => {
    const base = file({ ideas: [{ id: 'i' }] })
    return base + ' '.repeat(length - base.length)
  }
  assert.equal(parseDraftsFile(padded(1000), { maxBytes: 1000 }).ok, true)
  assert.deepEqual(parseDraftsFile(padded(1001), { maxBytes: 1000 }), { ok: false, error: TOO_BIG })
  // At the default limit: exactly the limit reaches the JSON check, one more does not.
  assert.deepEqual(parseDraftsFile('x'.repeat(MAX_IMPORT_BYTES)), { ok: false, error: NOT_JSON })
  assert.deepEqual(parseDraftsFile('x'.repeat(MAX_IMPORT_BYTES + 1)), { ok: false, error: TOO_BIG })
})

test('the record count limit holds at its exact boundary, across stores', () => {
  const ids = (prefix, n) => Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}` }))
  const atLimit = parseDraftsFile(file({ ideas: ids('i-', 3000), drafts: ids('d-', 2000) }))
  assert.equal(atLimit.ok, true)
  assert.equal(atLimit.count, 5000)
  assert.deepEqual(parseDraftsFile(file({ ideas: ids('i-', 3000), drafts: ids('d-', 2000), threads: ids('t-', 1) })),
    { ok: false, error: 'That export has too many items to import (the limit is 5000).' })
  assert.deepEqual(parseDraftsFile(file({ ideas: ids('i-', 4) }), { maxRecords: 3 }),
    { ok: false, error: 'That export has too many items to import (the limit is 3).' })
  assert.equal(parseDraftsFile(file({ ideas: [...ids('i-', 3), { noId: true }] }), { maxRecords: 3 }).ok, true)
})

test('the single-record limit holds at its exact boundary', () => {
  assert.equal(JSON.stringify(recordOfLength(100)).length, 100)
  assert.equal(parseDraftsFile(file({ shapes: [recordOfLength(100)] }), { maxRecordBytes: 100 }).ok, true)
  assert.deepEqual(parseDraftsFile(file({ shapes: [recordOfLength(101)] }), { maxRecordBytes: 100 }), { ok: false, error: RECORD_TOO_BIG })
  assert.equal(parseDraftsFile(file({ shapes: [recordOfLength(MAX_RECORD_BYTES)] })).ok, true)
  assert.deepEqual(parseDraftsFile(file({ shapes: [recordOfLength(MAX_RECORD_BYTES + 1)] })), { ok: false, error: RECORD_TOO_BIG })
})

const doc = (...blocks) => ({ version: 1, blocks: blocks.map((b, i) => ({ id: `b${i + 1}`, ...b })) })
const GOOD = doc({ type: 'text', html: '<p>hello</p>' })
const BROKEN = doc({ type: 'script', src: 'x' })

test('an import replaces same-id records but keeps a newer local draft and refuses broken documents', async () => {
  const storage = makeStorage(new IDBFactory())
  const local = [
    ['blockdrafts', { id: 'newer-here', doc: GOOD, savedAt: '2024-05-10T12:00:00.000Z', mark: 'local' }],
    ['blockdrafts', { id: 'older-here', doc: GOOD, savedAt: '2024-05-01T12:00:00.000Z', mark: 'local' }],
    ['blockdrafts', { id: 'same-time', doc: GOOD, savedAt: '2024-05-01T12:00:00.000Z', mark: 'local' }],
    ['blockdrafts', { id: 'undated-file', doc: GOOD, savedAt: '2024-05-01T12:00:00.000Z', mark: 'local' }],
    ['blockdrafts', { id: 'undated-here', doc: GOOD, mark: 'local' }],
    ['partner', { id: 'p-1', sessionId: 'p-1', doc: GOOD, updatedAt: '2024-06-01T00:00:00.000Z', mark: 'local' }],
    ['ideas', { id: 'i-1', text: 'local idea', mark: 'local' }]
  ]
  for (const [store, record] of local) await storage.put(store, record)

  const exported = serialiseDrafts({
    blockdrafts: [
      { id: 'newer-here', doc: GOOD, savedAt: '2024-05-09T12:00:00.000Z', mark: 'file' },
      { id: 'older-here', doc: GOOD, savedAt: '2024-05-02T12:00:00.000Z', mark: 'file' },
      { id: 'same-time', doc: GOOD, savedAt: '2024-05-01T12:00:00.000Z', mark: 'file' },
      { id: 'undated-file', doc: GOOD, mark: 'file' },
      { id: 'undated-here', doc: GOOD, savedAt: '2020-01-01T00:00:00.000Z', mark: 'file' },
      { id: 'new-post', doc: GOOD, savedAt: '2020-01-01T00:00:00.000Z', mark: 'file' },
      { id: 'broken', doc: BROKEN, savedAt: '2030-01-01T00:00:00.000Z', mark: 'file' },
      { id: 'no-doc', savedAt: '2030-01-01T00:00:00.000Z', mark: 'file' }
    ],
    partner: [
      { id: 'p-1', sessionId: 'p-1', doc: GOOD, updatedAt: '2024-05-01T00:00:00.000Z', mark: 'file' },
      { id: 'p-2', sessionId: 'p-2', doc: GOOD, versions: [{ version: 1, doc: BROKEN }], mark: 'file' }
    ],
    versions: [{ id: 'v-post-1', slug: 'post', seq: 1, doc: GOOD, mark: 'file' }, { id: 'v-post-2', slug: 'post', seq: 2, doc: { blocks: 'x' } }],
    ideas: [{ id: 'i-1', text: 'file idea', mark: 'file' }],
    threads: [{ id: 'post', v: 1, mode: 'doc', turns: [], scratch: [], mark: 'file' }]
  })
  const parsed = parseDraftsFile(JSON.stringify(exported))
  const result = await importDrafts({ storage, stores: parsed.stores })

  assert.equal(result.imported, 7)
  assert.deepEqual(result.skipped.map(({ store, id, reason }) => [store, id, reason]), [
    ['blockdrafts', 'newer-here', 'newer-local'],
    ['blockdrafts', 'undated-file', 'newer-local'],
    ['blockdrafts', 'broken', 'invalid-doc'],
    ['blockdrafts', 'no-doc', 'invalid-doc'],
    ['partner', 'p-1', 'newer-local'],
    ['partner', 'p-2', 'invalid-doc'],
    ['versions', 'v-post-2', 'invalid-doc']
  ])
  assert.equal(result.skipped[2].detail, 'unknown block type: script')

  const marks = async store => Object.fromEntries((await storage.all(store)).map(r => [r.id, r.mark]))
  assert.deepEqual(await marks('blockdrafts'), {
    'new-post': 'file', 'newer-here': 'local', 'older-here': 'file', 'same-time': 'file', 'undated-file': 'local', 'undated-here': 'file'
  })
  assert.deepEqual(await marks('partner'), { 'p-1': 'local' })
  assert.deepEqual(await marks('versions'), { 'v-post-1': 'file' })
  assert.deepEqual(await marks('ideas'), { 'i-1': 'file' })
  assert.deepEqual(await marks('threads'), { post: 'file' })

  assert.equal(describeSkipped(result.skipped),
    'Kept the newer copy already on this device for 3 items (newer-here, undated-file, p-1). ' +
    'Skipped 4 items whose post document is damaged (broken, no-doc, p-2, v-post-2).')
  assert.equal(describeSkipped([]), '')
})

test('a storage failure part-way rejects and keeps what was already written', async () => {
  const storage = makeStorage(new IDBFactory())
  // A function cannot be stored: the database refuses the third record.
  const stores = { ideas: [{ id: 'i-1' }, { id: 'i-2' }, { id: 'i-3', f () {} }, { id: 'i-4' }] }
  await assert.rejects(importDrafts({ storage, stores }), { name: 'DataCloneError' })
  assert.deepEqual((await storage.all('ideas')).map(r => r.id), ['i-1', 'i-2'])
})

test('the skipped list names at most five ids', () => {
  const skipped = Array.from({ length: 7 }, (_, i) => ({ store: 'blockdrafts', id: `s${i}`, reason: 'newer-local' }))
  assert.equal(describeSkipped(skipped), 'Kept the newer copy already on this device for 7 items (s0, s1, s2, s3, s4 and 2 more).')
  assert.equal(describeSkipped(skipped.slice(0, 1)), 'Kept the newer copy already on this device for 1 item (s0).')
})
