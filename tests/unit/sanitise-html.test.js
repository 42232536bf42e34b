import { test } from 'node:test'
import assert from 'node:assert/strict'
import { JSDOM } from 'jsdom'
import { HTML_VECTORS } from '../fixtures/sanitise-vectors.js'
import {
  sanitiseHtml, stripUnsafeHtml, makeHtmlSanitiser, regexStripFallback, normaliseUrl
} from '../../src/core/sanitise/sanitise-html.js'

const expectedFor = (expected, path) => (typeof expected === 'string' ? [expected] : [expected[path]].flat())
const purify = makeHtmlSanitiser(new JSDOM('').window)

const paths = [
  ['the fallback in node', 'fallback', sanitiseHtml],
  ['DOMPurify under jsdom', 'purify', purify]
]

for (const [name, path, clean] of paths) {
  test(`HTML vectors: ${name}`, () => {
    for (const { title, input, expected } of HTML_VECTORS) {
      const out = clean(input)
      assert.ok(expectedFor(expected, path).includes(out), `${title}: got ${JSON.stringify(out)}`)
      assert.equal(clean(out), out, `${title}: a second pass changes nothing`)
    }
  })
}

test('without a document the page sanitiser is the fallback', () => {
  assert.equal(stripUnsafeHtml, sanitiseHtml)
  for (const { input } of HTML_VECTORS) assert.equal(sanitiseHtml(input), regexStripFallback(input ?? ''))
  // A window with no usable document also falls back.
  assert.equal(makeHtmlSanitiser({})('<style>x</style>'), '<style>x</style>')
  assert.equal(makeHtmlSanitiser({ document: {} })('<p onclick="x()">a</p>'), '<p>a</p>')
})

test('never throws, whatever it is given', () => {
  const hostile = { toString () { throw new Error('no text') } }
  for (const clean of [sanitiseHtml, purify]) {
    assert.equal(clean(hostile), '')
    assert.equal(clean(null), '')
    assert.equal(clean(42), '42')
  }
})

test('the fallback repeats until stable and gives up on hostile depth', () => {
  const nested = n => '<scr'.repeat(n) + '<script></script>' + 'ipt>'.repeat(n) + 'alert(1)'
  assert.equal(regexStripFallback(nested(5)), 'alert(1)')
  assert.equal(regexStripFallback(nested(1500)), '')
})

test('address normalisation', () => {
  const table = [
    ['JaVaScRiPt:x', 'javascript:x'],
    ['&#106;avascript:x', 'javascript:x'],
    ['&#x6A;avascript:x', 'javascript:x'],
    ['&#x6a avascript:x', 'javascript:x'],
    ['&#0000106avascript:x', 'javascript:x'],
    ['java&Tab;script&colon;x', 'javascript:x'],
    ['java&NewLine;script:x', 'javascript:x'],
    ['&nbsp;javascript:x', 'javascript:x'],
    [' \u0000\u001fjava\tscript:x', 'javascript:x'],
    ['&#x110000;a', 'a'],
    ['&#99999999999;a', 'a'],
    ['https://Example.org/A B', 'https://example.org/ab'],
    [undefined, '']
  ]
  for (const [input, expected] of table) assert.equal(normaliseUrl(input), expected, String(input))
})
