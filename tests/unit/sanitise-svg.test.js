import { test } from 'node:test'
import assert from 'node:assert/strict'
import { SVG_VECTORS, CLEAN_FIGURE } from '../fixtures/sanitise-vectors.js'
import { sanitise, cleanStyle, cleanDeclarations, STYLE_ALLOWED_PROPS } from '../../src/core/sanitise/sanitise-svg.js'

test('SVG vectors', () => {
  for (const { title, input, expected } of SVG_VECTORS) {
    const out = sanitise(input)
    assert.equal(out, expected, title)
    assert.equal(sanitise(out), out, `${title}: a second pass changes nothing`)
  }
})

test('never throws, whatever it is given', () => {
  assert.equal(sanitise({ toString () { throw new Error('no text') } }), '')
  assert.equal(sanitise(null), '')
  assert.equal(sanitise(7), '7')
  assert.equal(sanitise('<svg><style>{{{{'), '<svg><style></style>')
  assert.equal(sanitise('<svg><rect x="1'), '<svg><rect x="1')
})

test('deeply rebuilt tags end without a script tag or a handler', () => {
  const nested = n => '<svg>' + '<scr'.repeat(n) + '<script></script>' + 'ipt>'.repeat(n) + 'alert(1)</svg>'
  const glued = n => '<svg><rect ' + 'o'.repeat(n) + '<script/>' + 'nload=x'.repeat(n) + '/></svg>'
  for (const input of [nested(4), nested(3000), glued(3), glued(3000)]) {
    const out = sanitise(input)
    assert.doesNotMatch(out, /<\/?script|\bon\w+\s*=/i)
    assert.equal(sanitise(out), out)
  }
})

test('the style filter', () => {
  const table = [
    ['', ''],
    ['   ', ''],
    ['.a{opacity:1}', '.a { opacity:1 }'],
    ['.a { OPACITY : 0.5 ; ; fill: red; stroke-width }', '.a { opacity:0.5 }'],
    ['.a { fill: red }', ''],
    ['{ opacity: 1 }', ''],
    ['@import url(x.css);', ''],
    ['@import "x.css"; .a { opacity: 1 }', ''],
    ['@keyframes k { 0%, 50% { opacity: 0 } to { opacity: 1; fill: red } }',
      '@keyframes k { 0%, 50% { opacity:0 }\nto { opacity:1 } }'],
    ['@KEYFRAMES k { to { opacity: 0 } }', '@KEYFRAMES k { to { opacity:0 } }'],
    ['@-webkit-keyframes k { to { opacity: 0 } }', ''],
    ['@font-face { font-family: x; src: url(x.woff) } .a { opacity: 1 }', '.a { opacity:1 }'],
    ['@media print { .a { opacity: 0 } .b { fill: red } }', '@media print { .a { opacity:0 } }'],
    ['@media x { @import url(y); }', '@media x {  }'],
    ['.a { transform: translate(1px) url (x) }', ''],
    ['.a { animation: a 1s; animation-name: HTTPS://x }', '.a { animation:a 1s }'],
    ['.a { transform: rotate(1deg) //x }', ''],
    ['.a { opacity: eXpReSsIoN (1) }', ''],
    ['.a { opacity: 1', '.a { opacity:1 }'],
    ['.a { opacity: 1 } .b', '.a { opacity:1 }'],
    ['.a { x { opacity: 1 } } .b { opacity: 0 }', '.b { opacity:0 }']
  ]
  for (const [css, expected] of table) assert.equal(cleanStyle(css), expected, css)
  assert.equal(cleanStyle(cleanStyle(table[8][0])), table[8][1])
  assert.equal(cleanDeclarations('Transform-Origin: center ; stroke-dasharray:4 2;bogus'), 'transform-origin:center; stroke-dasharray:4 2')
  assert.deepEqual(STYLE_ALLOWED_PROPS.slice(0, 2), ['animation', 'animation-name'])
  assert.equal(STYLE_ALLOWED_PROPS.length, 16)
})

test('a clean figure passes untouched, also when it is large', () => {
  const big = CLEAN_FIGURE.replace('</g></svg>', '<path d="M0 0L1 1"/>'.repeat(10000) + '</g></svg>')
  assert.equal(sanitise(big), big)
})
