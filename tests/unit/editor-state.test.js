import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeUndoHistory, UNDO_LIMIT } from '../../app/editor/undo-history.js'
import { makeIdMinter } from '../../app/editor/block-ids.js'
import { defaults, newBlock } from '../../app/editor/block-defaults.js'
import {
  DRAG_THRESHOLD, isDragMove, dropIndexOf, isNoOpDrop, moveByDrop, dropLineTop, autoScrollStep
} from '../../app/editor/drag-reorder-logic.js'

const list = (...ids) => ids.map(id => ({ id, type: 'text', html: id }))

test('undo history', async t => {
  await t.test('undo and redo with empty stacks give nothing', () => {
    const h = makeUndoHistory()
    assert.equal(h.undo(list('a')), null)
    assert.equal(h.redo(list('a')), null)
  })

  await t.test('one step back and forth restores the exact lists', () => {
    const h = makeUndoHistory()
    const before = list('a', 'b')
    h.push(before)
    const after = list('b', 'a')
    assert.deepEqual(h.undo(after), before)
    assert.deepEqual(h.redo(before), after)
    assert.deepEqual(h.depth(), { undo: 1, redo: 0 })
  })

  await t.test('snapshots are copies both ways: later edits cannot reach the stack', () => {
    const h = makeUndoHistory()
    const blocks = list('a')
    h.push(blocks)
    blocks[0].html = 'changed after the step'
    const restored = h.undo(blocks)
    assert.equal(restored[0].html, 'a')
    restored[0].html = 'changed after the undo'
    assert.equal(h.redo(restored)[0].html, 'changed after the step')
    assert.equal(h.undo(list('x'))[0].html, 'changed after the undo')
  })

  await t.test('a new change after an undo empties the redo stack', () => {
    const h = makeUndoHistory()
    h.push(list('a'))
    h.undo(list('b'))
    h.push(list('c'))
    assert.equal(h.redo(list('d')), null)
  })

  await t.test('the 51st step drops the oldest; 50 undos lead back only 50 steps', () => {
    const h = makeUndoHistory()
    for (let i = 0; i <= UNDO_LIMIT; i++) h.push(list(`s${i}`))
    assert.equal(h.depth().undo, UNDO_LIMIT)
    let current = list('now')
    const seen = []
    for (let r; (r = h.undo(current)); current = r) seen.push(r[0].id)
    assert.equal(seen.length, UNDO_LIMIT)
    assert.equal(seen.at(-1), 's1', 's0 was dropped')
  })

  await t.test('redo also keeps the undo stack within the cap', () => {
    const h = makeUndoHistory({ limit: 2 })
    h.push(list('a'))
    h.push(list('b'))
    h.undo(list('c'))
    h.push(list('d'))
    h.push(list('e'))
    assert.deepEqual(h.depth(), { undo: 2, redo: 0 })
  })

  await t.test('a missing block list takes no step; clear empties both stacks', () => {
    const h = makeUndoHistory()
    h.push(undefined)
    assert.deepEqual(h.depth(), { undo: 0, redo: 0 })
    h.push(list('a'))
    h.undo(list('b'))
    h.clear()
    assert.deepEqual(h.depth(), { undo: 0, redo: 0 })
  })
})

test('block ids never equal an id the open document carries', async t => {
  const cases = [
    { title: 'a fresh page starts at b1', doc: [], expect: ['b1', 'b2', 'b3'] },
    { title: 'a reopened post holding b1 to b3 gets b4 onwards', doc: list('b1', 'b2', 'b3'), expect: ['b4', 'b5'] },
    { title: 'gaps are used, held ids skipped', doc: list('b2', 'b4', 'legacy'), expect: ['b1', 'b3', 'b5'] },
    { title: 'blocks without an id do not stop it', doc: [{ type: 'divider' }, null, ...list('b1')], expect: ['b2'] }
  ]
  for (const c of cases) {
    await t.test(c.title, () => {
      const blocks = c.doc.slice()
      const mkId = makeIdMinter(() => blocks)
      const got = c.expect.map(() => {
        const id = mkId()
        blocks.push({ id })
        return id
      })
      assert.deepEqual(got, c.expect)
    })
  }

  await t.test('the counter never goes back, even when the document is replaced', () => {
    let blocks = []
    const mkId = makeIdMinter(() => blocks)
    assert.equal(mkId(), 'b1')
    assert.equal(mkId(), 'b2')
    blocks = list('b9')
    assert.equal(mkId(), 'b3')
    blocks = undefined
    assert.equal(mkId(), 'b4')
  })
})

test('default fields of new blocks', async t => {
  const cases = [
    ['heading', { level: 2, text: '' }],
    ['text', { html: '' }],
    ['quote', { html: '', cite: '' }],
    ['image', { placement: 'standard', alt: '', caption: '' }],
    ['gallery', { images: [] }],
    ['embed', { provider: '', videoId: '', src: '', poster: '', title: '', caption: '' }],
    ['playground', { html: '', js: '' }],
    ['figure', { svg: '', alt: '', caption: '', animation: 'none', placement: 'default' }],
    ['table', { header: ['Column 1', 'Column 2'], rows: [['', '']] }],
    ['divider', {}], ['raw', {}], ['video', {}], ['no-such-type', {}]
  ]
  for (const [type, expected] of cases) await t.test(type, () => assert.deepEqual(defaults(type), expected))
  await t.test('every new block has its own copies', () => {
    const a = newBlock('table', 'b1')
    a.rows[0][0] = 'x'
    assert.deepEqual(newBlock('table', 'b2').rows, [['', '']])
    assert.deepEqual(Object.keys(a).slice(0, 2), ['id', 'type'])
  })
})

test('drag reordering arithmetic', async t => {
  // Three cards 100 px high with 20 px between them: midpoints 50, 170, 290.
  const cards = [{ top: 0, bottom: 100 }, { top: 120, bottom: 220 }, { top: 240, bottom: 340 }]

  await t.test('the drag starts at the threshold, not before', () => {
    assert.equal(DRAG_THRESHOLD, 6)
    assert.equal(isDragMove(100, 105), false)
    assert.equal(isDragMove(100, 106), true)
    assert.equal(isDragMove(100, 94), true)
  })

  const drops = [
    { title: 'above every midpoint', y: 10, from: 2, expect: 0 },
    { title: 'between the first two midpoints', y: 100, from: 2, expect: 1 },
    { title: 'below every midpoint: the end', y: 330, from: 0, expect: 3 },
    { title: 'the dragged card itself is skipped', y: 100, from: 1, expect: 2 },
    { title: 'dragging the last card down past the others', y: 300, from: 2, expect: 3 },
    { title: 'no cards: the end', y: 50, from: 0, cards: [], expect: 0 }
  ]
  for (const d of drops) {
    await t.test(`drop index: ${d.title}`, () => assert.equal(dropIndexOf(d.cards ?? cards, d.y, d.from), d.expect))
  }

  await t.test('dropping on its own slot or the one below changes nothing', () => {
    assert.equal(isNoOpDrop(1, 1), true)
    assert.equal(isNoOpDrop(2, 1), true)
    assert.equal(isNoOpDrop(0, 1), false)
    assert.equal(isNoOpDrop(3, 1), false)
  })

  const moves = [
    { title: 'up to the top', from: 2, drop: 0, expect: ['c', 'a', 'b'] },
    { title: 'down to the end', from: 0, drop: 3, expect: ['b', 'c', 'a'] },
    { title: 'down one past its neighbour', from: 0, drop: 2, expect: ['b', 'a', 'c'] }
  ]
  for (const m of moves) {
    await t.test(`move: ${m.title}`, () => assert.deepEqual(moveByDrop(['a', 'b', 'c'], m.from, m.drop), m.expect))
  }

  await t.test('the drop line sits 1 px above the target card, or under the last, and hides on a no-op', () => {
    assert.equal(dropLineTop(cards, 0, 2), -1)
    assert.equal(dropLineTop(cards, 1, 2), 119)
    assert.equal(dropLineTop(cards, 3, 0), 340)
    assert.equal(dropLineTop(cards, 2, 2), null)
    assert.equal(dropLineTop(cards, 3, 2), null)
  })

  await t.test('auto-scroll near the edges of an 800 px viewport', () => {
    assert.deepEqual([0, 59, 60, 400, 740, 741, 800].map(y => autoScrollStep(y, 800)), [-8, -8, 0, 0, 0, 8, 8])
  })
})
