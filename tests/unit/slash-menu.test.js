import { test } from 'node:test'
import assert from 'node:assert/strict'
import { fuzzyMatch, filterEntries, clampIndex, wrapIndex } from '../../app/editor/picker/slash-match.js'
import { INSERT_ROWS, PICKER_TILES, makeInsertActions, availableActions } from '../../app/editor/picker/insert-actions.js'
import { makePageRegistry } from '../../app/page-registry.js'
import { pickerPlacement } from '../../app/editor/picker/picker-placement.js'

test('matching: substrings and in-order letters, any case', () => {
  const cases = [
    ['', 'Table', true],
    ['tab', 'Table', true],
    ['TAB', 'table grid columns rows', true],
    ['tbl', 'Table', true],
    ['lbt', 'Table', false],
    ['hd', 'Heading', true],
    ['zz', 'Heading', false],
    ['h2', 'heading title section h2 h3', true]
  ]
  for (const [q, text, expected] of cases) assert.equal(fuzzyMatch(q, text), expected, `${q} in ${text}`)
})

test('"tab" finds Table by its label and the actions whose words hold t, a, b in order', () => {
  const labels = filterEntries(INSERT_ROWS, 'tab').map(a => a.label)
  assert.ok(labels.includes('Table'))
  assert.ok(!labels.includes('Heading'))
  for (const label of labels) {
    const row = INSERT_ROWS.find(r => r.label === label)
    assert.ok(fuzzyMatch('tab', row.label) || fuzzyMatch('tab', row.words), label)
  }
  assert.equal(filterEntries(INSERT_ROWS, '').length, INSERT_ROWS.length)
  // Ranked, the label match comes first and the loose ones keep their order after it.
  const ranked = filterEntries(INSERT_ROWS, 'tab', { rank: true }).map(a => a.label)
  assert.equal(ranked[0], 'Table')
  assert.deepEqual([...ranked].sort(), [...labels].sort())
  assert.deepEqual(filterEntries(INSERT_ROWS, 'vid', { rank: true }).map(a => a.label).slice(0, 3), ['Divider', 'Video', 'Embed (YouTube/Vimeo)'])
  assert.deepEqual(filterEntries(INSERT_ROWS, 'qqq'), [])
})

test('highlight moves wrap round and stay inside a shorter list', () => {
  assert.equal(wrapIndex(0, -1, 5), 4)
  assert.equal(wrapIndex(4, 1, 5), 0)
  assert.equal(wrapIndex(0, 1, 0), 0)
  assert.equal(clampIndex(7, 3), 2)
  assert.equal(clampIndex(-1, 3), 0)
  assert.equal(clampIndex(2, 0), 0)
})

test('insert actions add at the index or the end; a later feature\'s row waits for its page function', () => {
  const calls = []
  const registry = makePageRegistry()
  const { actions, tiles } = makeInsertActions({ addBlock: (type, at) => calls.push(['add', type, at]), fnOf: registry.fnOf })
  const by = label => actions.find(a => a.label === label)
  by('Table').insert(2)
  by('Code / Raw').insert()
  assert.deepEqual(calls, [['add', 'table', 2], ['add', 'raw', null]])

  const names = availableActions(actions).map(a => a.label)
  for (const later of ['Video', 'Interactive block', 'Figure']) assert.ok(!names.includes(later), later)
  assert.equal(by('Figure').insert(1), undefined)

  registry.provide('openFigLib', at => calls.push(['figure', at]))
  registry.provide('openIllusPicker', ctx => calls.push(['illustrations', ctx]))
  assert.ok(by('Figure').available())
  by('Figure').insert(1)
  tiles.find(t => t.label === 'Illustrations').insert(3)
  assert.deepEqual(calls.slice(2), [['figure', 1], ['illustrations', { insertAt: 3 }]])
})

test('the picker\'s tiles come in their order', () => {
  assert.deepEqual(PICKER_TILES.map(t => t.label), [
    'Text', 'Heading', 'Image', 'Quote', 'Gallery', 'Illustrations', 'Video', 'Embed (YouTube/Vimeo)',
    'Table', 'Interactive code', 'Interactive block', 'Figure', 'Divider'
  ])
})

test('the picker is a popover on a wide window with a mouse, else a sheet', () => {
  const desk = { width: 1200, height: 800, finePointer: true }
  const anchor = { left: 580, right: 620, top: 300, bottom: 320 }
  assert.deepEqual(pickerPlacement(anchor, desk), { mode: 'popover', left: 320, top: 328, width: 560 })
  // Near the bottom it opens above the divider.
  assert.deepEqual(pickerPlacement({ ...anchor, top: 700, bottom: 720 }, desk), { mode: 'popover', left: 320, top: 352, width: 560 })
  // Kept 12 px from the edges, and never above the top edge.
  assert.equal(pickerPlacement({ left: 0, right: 10, top: 100, bottom: 120 }, desk).left, 12)
  assert.equal(pickerPlacement({ left: 1190, right: 1200, top: 100, bottom: 120 }, desk).left, 1200 - 560 - 12)
  assert.equal(pickerPlacement({ ...anchor, top: 200, bottom: 700 }, { ...desk, height: 720 }).top, 12)
  for (const [a, w] of [[anchor, { ...desk, finePointer: false }], [anchor, { ...desk, width: 899 }], [null, desk]]) {
    assert.deepEqual(pickerPlacement(a, w), { mode: 'sheet' })
  }
})
