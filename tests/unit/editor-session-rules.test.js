// The session's pure rules: save states, the edit counter, the debounce over
// injected timers, content, stored meta and the recovery question.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { resolveSaveState, SAVE_STATES } from '../../app/editor/session/save-states.js'
import { makeEditCounter } from '../../app/editor/session/edit-counter.js'
import { makeDebounce } from '../../app/editor/session/debounce.js'
import { editorHasContent, metaFromData, needsRecovery } from '../../app/editor/session/draft-rules.js'
import { makeManualTimers } from '../fixtures/session/manual-timers.js'

test('each save state sets the dirty flag and its default label', () => {
  const cases = [
    ['idle', undefined, 'New post', false],
    ['loading', undefined, 'Loading…', false],
    ['dirty', undefined, 'Unsaved changes', true],
    ['dirty', 'Unsaved · add a title to save', 'Unsaved · add a title to save', true],
    ['saving', undefined, 'Saving…', true],
    ['saved', 'Draft · saved', 'Draft · saved', false],
    ['error', 'Couldn’t load', 'Couldn’t load', true]
  ]
  for (const [state, label, shown, dirty] of cases) {
    assert.deepEqual(resolveSaveState(state, label), { state, label: shown, dirty }, `${state} ${label}`)
  }
  assert.equal(resolveSaveState('saved', 'Draft · saved', { chat: true }).label, '✓ saved')
  assert.equal(resolveSaveState('dirty', undefined, { chat: true }).label, 'Unsaved changes', 'only saved labels change in chat')
  assert.throws(() => resolveSaveState('lost'), RangeError)
  assert.equal(SAVE_STATES.saving.dot, '#fbbf24')
})

test('the edit counter counts a save as current only with no edit since its stamp', () => {
  const c = makeEditCounter()
  const before = c.stamp()
  c.bump()
  const stamp = c.stamp()
  assert.equal(c.unchanged(before), false)
  assert.equal(c.unchanged(stamp), true)
  c.bump()
  assert.equal(c.unchanged(stamp), false)
})

test('the debounce fires once after the last arm, and flush runs at once', () => {
  const timers = makeManualTimers()
  let runs = 0
  const d = makeDebounce({ ms: 1200, run: () => ++runs, timers })
  d.arm()
  timers.advance(1000)
  d.arm()
  timers.advance(1199)
  assert.equal(runs, 0)
  assert.equal(d.pending(), true)
  timers.advance(1)
  assert.equal(runs, 1)
  assert.equal(d.pending(), false)
  d.arm()
  assert.equal(d.flush(), 2, 'flush returns what run returned')
  timers.advance(5000)
  assert.equal(runs, 2, 'the flushed timer does not fire again')
  d.arm()
  d.cancel()
  timers.advance(5000)
  assert.equal(runs, 2)
})

test('content: empty text, quotes and headings do not count; anything else does', () => {
  const cases = [
    ['no blocks', [], false],
    ['empty text and markup only', [{ type: 'text', html: '<p><br></p>' }, { type: 'quote', html: '&nbsp;' }, { type: 'heading', text: '  ' }], false],
    ['a word', [{ type: 'text', html: '<b>hi</b>' }], true],
    ['a heading', [{ type: 'heading', text: 'Hi' }], true],
    ['a divider', [{ type: 'divider' }], true],
    ['an empty image still counts', [{ type: 'image', alt: '' }], true]
  ]
  for (const [title, blocks, expected] of cases) assert.equal(editorHasContent({ version: 1, blocks }), expected, title)
  assert.equal(editorHasContent(null), false)
})

test('meta from stored data fills every default and keeps what is stored', () => {
  assert.deepEqual(metaFromData(undefined, 'trip'), {
    title: 'trip', tags: [], accent: '#2dd4bf', draft: true, description: '', theme: 'dark', template: 'observatory',
    glyph: '', image: '', citations: [], series: '', seriesPart: null, publishAt: ''
  })
  const m = metaFromData({
    title: 'Trip', tags: ['travel'], draft: false, theme: 'parchment', template: 'nope', date: '2024-03-01',
    citations: [{ id: 3, text: 'A' }, { text: 'no id' }, { id: 'c2' }], seriesPart: '2', series: 'Walks'
  }, 'trip')
  assert.equal(m.title, 'Trip')
  assert.equal(m.draft, false)
  assert.equal(m.template, 'parchment', 'an unknown template follows the legacy theme')
  assert.deepEqual(m.citations, [{ id: '3', text: 'A' }, { id: 'c2', text: '' }])
  assert.equal(m.seriesPart, 2)
  assert.equal(m.date, '2024-03-01')
  for (const blank of [null, '', '  ', 'x']) assert.equal(metaFromData({ seriesPart: blank }).seriesPart, null, JSON.stringify(blank))
  assert.equal(metaFromData({ template: 'slate', theme: 'parchment' }).template, 'slate')
})

test('a published post file without a draft key is live; a draft record or new post without one is a draft', () => {
  const cases = [
    [{ title: 'Live' }, { published: true }, false],
    [{ title: 'Hidden', draft: true }, { published: true }, true],
    [{ title: 'Local' }, {}, true],
    [undefined, {}, true],
    [{ draft: false }, {}, false]
  ]
  for (const [data, opts, draft] of cases) assert.equal(metaFromData(data, 's', opts).draft, draft, JSON.stringify([data, opts]))
})

test('the recovery question is asked only for a draft newer than the published post', () => {
  const draft = (draftSavedAt, publishedAt) => ({ source: 'draft', draftSavedAt, publishedAt })
  const cases = [
    ['draft saved after the post date', draft('2024-03-02T08:00:00Z', '2024-03-01'), true],
    ['draft saved before the post date', draft('2024-02-28T08:00:00Z', '2024-03-01'), false],
    ['a post date is midnight UTC', draft('2024-03-01T00:00:00Z', '2024-03-01'), false],
    ['never published', draft('2024-02-28T08:00:00Z', null), true],
    ['unreadable post date', draft('2024-02-28T08:00:00Z', 'soon'), true],
    ['no save time', draft(null, null), false],
    ['the published sidecar', { source: 'sidecar', draftSavedAt: '2024-03-02' }, false]
  ]
  for (const [title, answer, expected] of cases) assert.equal(needsRecovery(answer), expected, title)
})
