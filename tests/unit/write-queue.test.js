import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeWriteQueue } from '../../app/editor/session/write-queue.js'

// A unit that stays open until the test lets it finish.
function gate () {
  let open
  const done = new Promise(resolve => { open = resolve })
  return { done, open }
}

test('units of one id run one after another, even when one fails', async () => {
  const q = makeWriteQueue()
  const log = []
  const first = gate()
  const a = q.run('x', async () => { log.push('a start'); await first.done; log.push('a end'); throw new Error('a failed') })
  const b = q.run('x', async () => { log.push('b start'); return 'b' })
  const c = q.run('x', () => { log.push('c sync'); return 'c' })
  await Promise.resolve()
  assert.deepEqual(log, ['a start'], 'b waits for a')
  assert.equal(q.busy('x'), true)
  first.open()
  await assert.rejects(a, /a failed/)
  assert.equal(await b, 'b')
  assert.equal(await c, 'c')
  assert.deepEqual(log, ['a start', 'a end', 'b start', 'c sync'])
  await q.settled('x')
  assert.equal(q.busy('x'), false)
})

test('different ids never wait on each other', async () => {
  const q = makeWriteQueue()
  const held = gate()
  const slow = q.run('__untitled__', () => held.done)
  assert.equal(await q.run('trip', () => 'free'), 'free')
  let settled = false
  q.settled('__untitled__').then(() => { settled = true })
  await Promise.resolve()
  assert.equal(settled, false)
  held.open()
  await slow
  await q.settled('__untitled__')
  assert.equal(settled, true)
})

test('a unit that throws synchronously rejects its own call and frees the lane', async () => {
  const q = makeWriteQueue()
  await assert.rejects(q.run('x', () => { throw new Error('boom') }), /boom/)
  assert.equal(await q.run('x', () => 7), 7)
})
