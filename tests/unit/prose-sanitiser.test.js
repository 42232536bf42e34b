import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeProseSanitiser } from '../../app/editor/text/prose-sanitiser.js'
import { regexStripFallback } from '../../src/core/sanitise/sanitise-html.js'
import { HTML_VECTORS } from '../fixtures/sanitise-vectors.js'

const PASTED = '<p>hi <img src="x.png" onerror="alert(1)"></p>'

test('the core gate is used when it is there, looked up on every call', () => {
  const win = {}
  const sanitise = makeProseSanitiser(win)
  assert.equal(sanitise(PASTED), '<p>hi <img src="x.png"></p>', 'before the core publishes: the fallback')
  const seen = []
  win.__studioSanitise = html => { seen.push(html); return 'gated' }
  assert.equal(sanitise(PASTED), 'gated')
  assert.equal(sanitise(null), 'gated')
  assert.deepEqual(seen, [PASTED, ''], 'nothing is handed over as anything but text')
})

test('a gate that throws or answers no text gives way to the fallback', () => {
  const cases = [
    ['throws', () => { throw new Error('broken') }],
    ['answers nothing', () => undefined],
    ['is no function', 'not a function']
  ]
  for (const [title, gate] of cases) {
    const sanitise = makeProseSanitiser({ __studioSanitise: gate })
    assert.equal(sanitise(PASTED), '<p>hi <img src="x.png"></p>', title)
  }
})

test('without the gate every sanitiser vector gets the fallback\'s answer', () => {
  const sanitise = makeProseSanitiser(undefined)
  for (const { title, input } of HTML_VECTORS) {
    const out = sanitise(input)
    assert.equal(out, regexStripFallback(input ?? ''), title)
    assert.equal(sanitise(out), out, `${title}: stable`)
    assert.doesNotMatch(out, /\son\w+\s*=/i, `${title}: no handler survives`)
  }
})
