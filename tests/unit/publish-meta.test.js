import { test } from 'node:test'
import assert from 'node:assert/strict'
import { publishMeta, firstTextSnippet, publishWireForm, scheduleWireForm, committedLabel, SNIPPET_MAX } from '../../app/publish/publish-meta.js'
import { initialScheduleValue, readScheduleInput, toLocalInput, SCHEDULE_HINTS } from '../../app/publish/schedule-time.js'
import { isAlreadyGone } from '../../app/publish/delete-outcome.js'

const doc = (...blocks) => ({ version: 1, blocks })
const text = html => ({ id: 'b1', type: 'text', html })
const base = {
  title: '  Night walks  ',
  tags: ['cities', 'Cities'],
  accent: '#f472b6',
  theme: '',
  template: '',
  glyph: '',
  image: '',
  description: '',
  citations: [],
  series: '',
  seriesPart: null,
  draft: false,
  publishAt: ''
}

test('the wire form of the editor meta record', () => {
  const body = doc(text('<p>First <b>light</b> &amp; fog</p>'))
  const cases = [
    { title: 'title trimmed; theme, template defaults; empty optionals absent; description from the first text', meta: {}, body,
      expected: { title: 'Night walks', tags: ['cities', 'Cities'], accent: '#f472b6', theme: 'dark', template: 'observatory', description: 'First light & fog', citations: [], draft: false } },
    { title: 'a given description is trimmed and wins over the text', meta: { description: '  About walking.  ' }, body,
      expected: { description: 'About walking.' } },
    { title: 'no text block with text: the trimmed title', meta: {}, body: doc({ id: 'b1', type: 'heading', text: 'H' }, text('<p> </p>')),
      expected: { description: 'Night walks' } },
    { title: 'image and glyph kept when set, image trimmed', meta: { image: ' /images/a.png ', glyph: 'moon', theme: 'parchment', template: 'parchment' }, body,
      expected: { image: '/images/a.png', glyph: 'moon', theme: 'parchment', template: 'parchment' } },
    { title: 'citations without an id dropped, missing text empty', meta: { citations: [{ id: 'c1', text: 'Ada' }, { id: '', text: 'x' }, { text: 'y' }, { id: 2 }] }, body,
      expected: { citations: [{ id: 'c1', text: 'Ada' }, { id: '2', text: '' }] } },
    { title: 'series trimmed; a numeric text part becomes a number', meta: { series: ' Walks ', seriesPart: '3' }, body,
      expected: { series: 'Walks', seriesPart: 3 } },
    { title: 'a blank part is no part (Number("") would be 0)', meta: { series: 'Walks', seriesPart: '' }, body,
      expected: { series: 'Walks', seriesPart: undefined } },
    { title: 'a part without a series is dropped', meta: { series: '  ', seriesPart: 2 }, body,
      expected: { series: undefined, seriesPart: undefined } },
    { title: 'a part that is not finite is dropped', meta: { series: 'Walks', seriesPart: 'two' }, body,
      expected: { seriesPart: undefined } },
    { title: 'draft unchanged, go-live time trimmed and always sent', meta: { draft: true, publishAt: ' 2030-01-01T09:00:00.000Z ' }, body,
      expected: { draft: true, publishAt: '2030-01-01T09:00:00.000Z' } },
    { title: 'a post loaded with a date keeps it, so republishing never re-dates it', meta: { date: '2019-04-02' }, body,
      expected: { date: '2019-04-02' } },
    { title: 'a date that is not YYYY-MM-DD is not sent (the post format stamps today)', meta: { date: '2 April 2019' }, body,
      expected: { date: undefined } }
  ]
  for (const c of cases) {
    const wire = publishMeta({ ...base, ...c.meta }, c.body)
    for (const [key, value] of Object.entries(c.expected)) {
      if (value === undefined) assert.equal(Object.hasOwn(wire, key), false, `${c.title}: ${key} absent`)
      else assert.deepEqual(wire[key], value, `${c.title}: ${key}`)
    }
  }
  assert.deepEqual(Object.keys(publishMeta(base, body)).sort(), ['accent', 'citations', 'description', 'draft', 'tags', 'template', 'theme', 'title'])
})

test('the first text snippet', () => {
  const long = 'word '.repeat(60)
  const cases = [
    { title: 'plain text of the first text block with any', body: doc({ id: 'h', type: 'heading', text: 'Heading' }, text('<p></p>'), text('<p>Second&nbsp;one</p>')), expected: 'Second one' },
    { title: 'cut to the limit', body: doc(text(long)), expected: long.slice(0, SNIPPET_MAX).trim() },
    { title: 'never splits an emoji', body: doc(text('🌙'.repeat(200))), expected: '🌙'.repeat(SNIPPET_MAX) },
    { title: 'numeric entities decoded', body: doc(text('caf&#233; &#x2014; ok')), expected: 'café — ok' },
    { title: 'quotes are not text blocks', body: doc({ id: 'q', type: 'quote', html: 'Q' }), expected: 'T' },
    { title: 'no blocks at all', body: {}, expected: 'T' }
  ]
  for (const c of cases) assert.equal(firstTextSnippet(c.body, ' T '), c.expected, c.title)
  assert.equal(firstTextSnippet(doc(text('<script>x</script>')), 'T', { sanitise: () => '' }), 'T', 'markup the sanitiser removes never counts')
})

test('publishing drops a go-live time already past; scheduling forces a hidden draft at a UTC time', () => {
  const now = Date.parse('2025-03-10T12:00:00Z')
  const cases = [
    { at: '2025-03-10T12:00:01Z', kept: true },
    { at: '2025-03-10T12:00:00Z', kept: false },
    { at: '2024-01-01', kept: false },
    { at: 'soon', kept: true }
  ]
  for (const c of cases) {
    const wire = publishWireForm({ title: 'T', draft: false, publishAt: c.at }, now)
    assert.equal(wire.publishAt, c.kept ? c.at : undefined, c.at)
    assert.equal(committedLabel(wire), c.kept ? 'Scheduled' : 'Published live', c.at)
  }
  const plain = { title: 'T', draft: false }
  assert.equal(publishWireForm(plain, now), plain)
  assert.equal(committedLabel({ draft: true }), 'Saved as draft')
  const moment = new Date(2025, 5, 1, 9, 30).getTime()
  assert.deepEqual(scheduleWireForm({ title: 'T', draft: false }, moment), { title: 'T', draft: true, publishAt: new Date(moment).toISOString() })
  assert.match(scheduleWireForm(plain, moment).publishAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:00\.000Z$/)
})

test('the schedule time: default, seed and checks, read as local time', () => {
  const at1435 = new Date(2025, 2, 10, 14, 35, 12).getTime()
  assert.equal(initialScheduleValue('', at1435), '2025-03-10T15:00', 'the next whole hour the same day')
  assert.equal(initialScheduleValue('not a date', new Date(2025, 11, 31, 23, 10).getTime()), '2026-01-01T00:00', 'across a year end')
  const seeded = new Date(2025, 6, 4, 8, 5)
  assert.equal(initialScheduleValue(seeded.toISOString(), at1435), '2025-07-04T08:05')
  assert.equal(toLocalInput(new Date(2025, 0, 2, 3, 4)), '2025-01-02T03:04')

  const cases = [
    { value: '', expected: { hint: SCHEDULE_HINTS.empty } },
    { value: '   ', expected: { hint: SCHEDULE_HINTS.empty } },
    { value: 'tomorrow', expected: { hint: SCHEDULE_HINTS.unparsed } },
    { value: '2025-02-31T10:00', expected: { hint: SCHEDULE_HINTS.unparsed } },
    { value: '2025-03-10T24:00', expected: { hint: SCHEDULE_HINTS.unparsed } },
    { value: '2025-03-10T14:34', expected: { hint: SCHEDULE_HINTS.past } },
    { value: '2025-03-10T14:35', expected: { hint: SCHEDULE_HINTS.past } },
    { value: '2025-03-10T14:36', expected: { moment: new Date(2025, 2, 10, 14, 36).getTime() } }
  ]
  for (const c of cases) assert.deepEqual(readScheduleInput(c.value, at1435), c.expected, JSON.stringify(c.value))
})

test('a failed delete that means the post is gone already', () => {
  const cases = [
    { err: { status: 404, message: 'x', detail: '' }, gone: true },
    { err: { status: 500, message: 'Not Found', detail: '' }, gone: true },
    { err: { status: 0, message: 'Failed', detail: 'Post not found on branch' }, gone: true },
    { err: { message: 'That post was already deleted.' }, gone: true },
    { err: { message: 'Already\ngone' }, gone: true },
    { err: { message: 'notfound' }, gone: false },
    { err: { message: 'Deleted already? No.' }, gone: false },
    { err: { status: 409, message: 'GitHub moved ahead', detail: 'Update is not a fast forward' }, gone: false },
    { err: null, gone: false }
  ]
  for (const c of cases) assert.equal(isAlreadyGone(c.err), c.gone, JSON.stringify(c.err))
})
