import { test } from 'node:test'
import assert from 'node:assert/strict'
import { relTime } from '../../app/editor/session/rel-time.js'

const NOW = Date.UTC(2025, 5, 15, 12, 0, 0)
const ago = s => NOW - s * 1000

test('relTime names the time elapsed in the editor’s words', () => {
  const cases = [
    ['zero is no time at all', 0, 'just now'],
    ['unparsable text', 'not a date', 'just now'],
    ['blank text', '  ', 'just now'],
    ['a time in the future is never negative', NOW + 3600e3, 'just now'],
    ['44 seconds', ago(44), 'just now'],
    ['45 seconds', ago(45), 'a minute ago'],
    ['89 seconds', ago(89), 'a minute ago'],
    ['90 seconds rounds to two minutes', ago(90), '2 min ago'],
    ['59 minutes', ago(59 * 60), '59 min ago'],
    ['59.5 minutes rounds up into hours', ago(59.5 * 60), '1 hour ago'],
    ['one hour', ago(3600), '1 hour ago'],
    ['two hours', ago(2 * 3600), '2 hours ago'],
    ['23 hours', ago(23 * 3600), '23 hours ago'],
    ['23.5 hours rounds into days', ago(23.5 * 3600), '1 day ago'],
    ['six days', ago(6 * 86400), '6 days ago'],
    ['an ISO text', new Date(ago(3 * 3600)).toISOString(), '3 hours ago'],
    ['a Date', new Date(ago(120)), '2 min ago']
  ]
  for (const [title, time, expected] of cases) assert.equal(relTime(time, NOW), expected, title)
})

test('a week or more shows the short date in the chosen language', () => {
  assert.equal(relTime(Date.UTC(2025, 5, 1, 12), NOW, 'en-GB'), '1 Jun')
  assert.equal(relTime('2025-03-09T12:00:00Z', NOW, 'en-US'), 'Mar 9')
})
