import { test } from 'node:test'
import assert from 'node:assert/strict'
import { IDBFactory } from 'fake-indexeddb'
import { makeStorage } from '../../src/core/local/storage.js'
import {
  shouldNudgeBackup, quirelleKeys, deleteDatabaseAndWait, resetOutcomePlan,
  QUIRELLE_IDB_NAME, QUIRELLE_LS_PREFIXES, DAY_MS, studioBackupNudge, studioReset
} from '../../src/core/local/data-care.js'

const NOW = Date.parse('2024-06-15T12:00:00.000Z')
const ago = ms => new Date(NOW - ms).toISOString()
const NEVER = 'You have 5 items saved only in this browser. If this browser clears its storage, they are gone — export a backup from Settings.'
const STALE = 'Your last backup was over 14 days ago and you have 5 items in this browser. Export a fresh copy from Settings.'

test('the backup reminder: counts, the 14-day export window and the 7-day snooze, to the millisecond', () => {
  const cases = [
    { title: 'two items never nudge', itemCount: 2, show: false },
    { title: 'not a number', itemCount: '5', show: false },
    { title: 'not finite', itemCount: Infinity, show: false },
    { title: 'NaN', itemCount: NaN, show: false },
    { title: 'three items, never exported', itemCount: 3, reason: 'never' },
    { title: 'never exported', itemCount: 5, reason: 'never', message: NEVER },
    { title: 'unreadable export time counts as none', itemCount: 5, lastExportAt: 'yesterday-ish', reason: 'never' },
    { title: 'empty export time counts as none', itemCount: 5, lastExportAt: '', reason: 'never' },
    { title: 'exported one millisecond short of 14 days', itemCount: 5, lastExportAt: ago(14 * DAY_MS - 1), show: false },
    { title: 'exported exactly 14 days ago', itemCount: 5, lastExportAt: ago(14 * DAY_MS), reason: 'stale', message: STALE },
    { title: 'snoozed 6 days ago', itemCount: 5, lastExportAt: ago(30 * DAY_MS), snoozedAt: ago(6 * DAY_MS), show: false },
    { title: 'snoozed one millisecond short of 7 days', itemCount: 5, snoozedAt: ago(7 * DAY_MS - 1), show: false },
    { title: 'snoozed exactly 7 days ago', itemCount: 5, snoozedAt: ago(7 * DAY_MS), reason: 'never' },
    { title: 'a snooze in the future does not silence', itemCount: 5, snoozedAt: ago(-60000), reason: 'never' },
    { title: 'a snooze at this instant silences', itemCount: 5, snoozedAt: ago(0), show: false },
    { title: 'unreadable snooze counts as none', itemCount: 5, lastExportAt: ago(20 * DAY_MS), snoozedAt: 'soon', reason: 'stale' }
  ]
  for (const { title, show, reason, message, ...input } of cases) {
    const out = shouldNudgeBackup({ ...input, now: NOW })
    if (show === false) {
      assert.deepEqual(out, { show: false, reason: null, message: '' }, title)
    } else {
      assert.equal(out.show, true, title)
      assert.equal(out.reason, reason, title)
      if (message) assert.equal(out.message, message, title)
    }
  }
  assert.equal(shouldNudgeBackup({ itemCount: 3, now: new Date(NOW) }).message.startsWith('You have 3 items saved'), true)
  assert.equal(shouldNudgeBackup({ itemCount: 4, lastExportAt: ago(15 * DAY_MS), now: new Date(NOW).toISOString() }).reason, 'stale')
  assert.deepEqual(Object.keys(studioBackupNudge), ['NUDGE_AFTER_ITEMS', 'REEXPORT_AFTER_DAYS', 'SNOOZE_DAYS', 'shouldNudgeBackup'])
})

test('the studio owns exactly its prefixed keys and the Chat-mode hint flag', () => {
  assert.deepEqual(QUIRELLE_LS_PREFIXES, ['brix.studio.', 'brix-', 'brixTpl', 'studio.', 'quirelle.'])
  assert.ok(Object.isFrozen(QUIRELLE_LS_PREFIXES))
  const keys = [
    'brix.studio.config.v1', 'brix-tour', 'brixTplPick', 'studio.theme', 'quirelle.backup.snoozedAt', 'brix.thread.hint.v1',
    'brix.thread.hint.v2', 'brix.other', 'brixtpl', 'Studio.theme', 'my.studio.key', 'quirelle', 'unrelated', 42, null
  ]
  assert.deepEqual(quirelleKeys(keys), keys.slice(0, 6))
  for (const notList of [undefined, null, 'brix-x', { 0: 'brix-x', length: 1 }]) assert.deepEqual(quirelleKeys(notList), [])
})

// A factory whose delete request the test settles by hand, with timers it controls.
function manualDelete () {
  const req = {}
  const timers = {
    pending: new Map(),
    next: 1,
    setTimeout (fn, ms) { const id = this.next++; this.pending.set(id, { fn, ms }); return id },
    clearTimeout (id) { this.pending.delete(id) }
  }
  return { req, timers, factory: { deleteDatabase: () => req } }
}

test('deleting the database settles once, on the first outcome, and clears its timer', async () => {
  for (const [fire, expected] of [['onsuccess', 'deleted'], ['onerror', 'error'], ['onblocked', 'blocked']]) {
    const { req, timers, factory } = manualDelete()
    const outcome = deleteDatabaseAndWait(factory, QUIRELLE_IDB_NAME, 4000, timers)
    assert.deepEqual([...timers.pending.values()].map(t => t.ms), [4000])
    req[fire]()
    req.onsuccess()
    assert.equal(await outcome, expected)
    assert.equal(timers.pending.size, 0, `${expected}: timer cleared`)
  }
  const { req, timers, factory } = manualDelete()
  const outcome = deleteDatabaseAndWait(factory, QUIRELLE_IDB_NAME, 50, timers)
  const [timer] = timers.pending.values()
  assert.equal(timer.ms, 50)
  timer.fn()
  req.onsuccess()
  assert.equal(await outcome, 'timeout')
})

test('a delete call that throws or gives no request settles as an error at once', async () => {
  const timers = { setTimeout () { throw new Error('no timer expected') }, clearTimeout () {} }
  const cases = [
    { deleteDatabase () { throw new Error('SecurityError') } },
    { deleteDatabase: () => undefined },
    {}
  ]
  for (const factory of cases) assert.equal(await deleteDatabaseAndWait(factory, 'brix-studio', 4000, timers), 'error')
  assert.equal(await deleteDatabaseAndWait(null, 'brix-studio'), 'error')
})

test('against a real database: deleted when nothing holds it, blocked while another tab does', async () => {
  const factory = new IDBFactory()
  const storage = makeStorage(factory)
  await storage.put('ideas', { id: 'i-1' })
  assert.equal(await deleteDatabaseAndWait(factory, QUIRELLE_IDB_NAME), 'deleted')
  assert.deepEqual(await storage.all('ideas'), [])

  // Another tab's connection that ignores the request to close.
  const other = await new Promise((resolve, reject) => {
    const req = factory.open(QUIRELLE_IDB_NAME, 5)
    req.onsuccess = () => resolve(req.result)
    req.onerror = () => reject(req.error)
  })
  assert.equal(await deleteDatabaseAndWait(factory, QUIRELLE_IDB_NAME), 'blocked')
  other.close()
})

test('the reset plan for each outcome', () => {
  const cases = [
    ['blocked', { clearSecrets: false, reload: false, warnPartial: false }],
    ['deleted', { clearSecrets: true, reload: true, warnPartial: false }],
    ['error', { clearSecrets: true, reload: true, warnPartial: true }],
    ['timeout', { clearSecrets: true, reload: true, warnPartial: true }],
    [undefined, { clearSecrets: true, reload: true, warnPartial: true }],
    ['constructor', { clearSecrets: true, reload: true, warnPartial: true }]
  ]
  for (const [outcome, plan] of cases) assert.deepEqual(resetOutcomePlan(outcome), plan, String(outcome))
  assert.equal(studioReset.QUIRELLE_IDB_NAME, 'brix-studio')
})
