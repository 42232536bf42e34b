// The markup builder: every text and attribute value escaped by place, raw
// HTML only through the sanitiser wrapper, and malformed names refused.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { JSDOM } from 'jsdom'
import { h, fragment, sanitised, handler, isMarkup } from '../../src/shared/markup.js'
import { MARKUP_TEXTS, markupCases, describeParsed } from '../fixtures/markup/hostile-texts.js'

const { document } = new JSDOM('<!doctype html><body>').window

// Live markup in a parsed document: script elements and handler attributes.
function liveMarkup (html) {
  const t = document.createElement('template')
  t.innerHTML = html
  return t.content.querySelectorAll('script').length +
    [...t.content.querySelectorAll('*')].flatMap(el => [...el.attributes].filter(a => /^on/i.test(a.name))).length
}

test('the detector finds live markup in the hostile texts written without the builder', () => {
  const live = MARKUP_TEXTS.filter(({ text }) => liveMarkup(`<div title="${text}">${text}</div>`) > 0)
  assert.ok(live.length >= 10, `only ${live.length} texts are live when written raw`)
})

test('hostile text in every attribute and as child text parses back as exactly that text', () => {
  const cases = markupCases()
  const got = describeParsed(cases.map(c => c.html), document)
  const wrong = cases.filter((c, i) => JSON.stringify(got[i]) !== JSON.stringify(c.expected))
  assert.deepEqual(wrong.map(c => c.title), [], 'texts that did not come back as typed')
  assert.equal(liveMarkup(cases.map(c => c.html).join('')), 0)
})

test('elements, attributes and children serialise as written', async t => {
  const cases = [
    { title: 'text is escaped for text, values for a double-quoted attribute', build: () => h('p', { title: '"<a>&\'' }, '"<a>&\''), expected: '<p title="&quot;&lt;a&gt;&amp;\'">"&lt;a&gt;&amp;\'</p>' },
    { title: 'attributes keep their order; true is bare; false, null and undefined are left out', build: () => h('input', { type: 'checkbox', checked: true, disabled: false, name: null, id: undefined, value: 0 }), expected: '<input type="checkbox" checked value="0">' },
    { title: 'a token list drops its empty entries', build: () => h('b', { class: ['a', false && 'x', null, '', 'c'] }), expected: '<b class="a c"></b>' },
    { title: 'an empty token list leaves the attribute out', build: () => h('b', { class: [false, ''] }), expected: '<b></b>' },
    { title: 'void elements have no end tag', build: () => fragment(h('br'), h('img', { src: 'a.png', alt: '' }), h('hr', null)), expected: '<br><img src="a.png" alt=""><hr>' },
    { title: 'children nest, lists flatten, and empty values are skipped', build: () => h('ul', {}, [h('li', {}, 'a'), [null, h('li', {}, 1, ' ', false, true, undefined)]]), expected: '<ul><li>a</li><li>1 </li></ul>' },
    { title: 'a fragment is its children side by side', build: () => fragment('a<', h('i', {}, 'b'), ['c']), expected: 'a&lt;<i>b</i>c' },
    { title: 'sanitiser output is kept as it is', build: () => h('div', { class: 'article-body' }, sanitised('<p>Hi <em>you</em></p>')), expected: '<div class="article-body"><p>Hi <em>you</em></p></div>' },
    { title: 'tag and attribute names keep their case (SVG needs it)', build: () => h('svg', { viewBox: '0 0 1 1' }, h('foreignObject', {})), expected: '<svg viewBox="0 0 1 1"><foreignObject></foreignObject></svg>' },
    { title: 'handler values are JSON literals inside the escaped code', build: () => h('button', { onclick: handler`openPost(${'a"); alert(1); ("'}, ${3})` }, 'Open'), expected: '<button onclick="openPost(&quot;a\\&quot;); alert(1); (\\&quot;&quot;, 3)">Open</button>' },
    { title: 'a srcdoc document is attribute-escaped markup', build: () => h('iframe', { sandbox: 'allow-scripts', srcdoc: h('p', {}, 'a & b') }), expected: '<iframe sandbox="allow-scripts" srcdoc="&lt;p&gt;a &amp;amp; b&lt;/p&gt;"></iframe>' },
    { title: 'a leading line feed in pre and textarea survives the parser', build: () => fragment(h('pre', {}, '\ncode'), h('textarea', {}, '\n'), h('pre', {}, 'x\n')), expected: '<pre>\n\ncode</pre><textarea>\n\n</textarea><pre>x\n</pre>' },
    { title: 'raw-text elements may stand empty', build: () => h('script', { type: 'application/json', id: 'x' }), expected: '<script type="application/json" id="x"></script>' }
  ]
  for (const c of cases) {
    await t.test(c.title, () => {
      const out = c.build()
      assert.ok(isMarkup(out))
      assert.equal(String(out), c.expected)
      assert.equal(`${out}`, c.expected, 'a template literal gives the same text')
    })
  }
})

test('malformed names and values of the wrong kind are refused', async t => {
  const cases = [
    ...['', 'di v', 'a>', 'img/', '1a', '<b', 'b"', 'x=y', null, 7].map(tag => ({ title: `tag ${JSON.stringify(tag)}`, build: () => h(tag), error: RangeError })),
    ...['', 'a b', 'x"y', 'x\'y', 'a=b', 'a>', 'a/', '/a', '-a', 'a\tb', 'on click'].map(name => ({ title: `attribute name ${JSON.stringify(name)}`, build: () => h('b', { [name]: 'v' }), error: RangeError })),
    { title: 'a handler attribute given plain text', build: () => h('b', { onclick: 'go()' }), error: RangeError },
    { title: 'a handler attribute in capitals given plain text', build: () => h('b', { OnMouseOver: 'go()' }), error: RangeError },
    { title: 'a srcdoc given plain text', build: () => h('iframe', { srcdoc: '<script>alert(1)</script>' }), error: RangeError },
    { title: 'children of a void element', build: () => h('img', {}, 'x'), error: RangeError },
    { title: 'text inside script', build: () => h('script', {}, 'alert(1)'), error: RangeError },
    { title: 'text inside style', build: () => h('style', {}, 'p{}'), error: RangeError },
    { title: 'an object posing as markup is neither text nor markup', build: () => h('b', {}, { toString: () => '<i>x</i>' }), error: TypeError },
    { title: 'markup parsed back from JSON is not markup', build: () => h('b', {}, JSON.parse(JSON.stringify({ html: '<i>' }))), error: TypeError },
    { title: 'an object as an attribute value', build: () => h('b', { title: { a: 1 } }), error: TypeError },
    { title: 'markup as an ordinary attribute value', build: () => h('b', { title: h('i') }), error: TypeError },
    { title: 'text where the attributes go', build: () => h('b', 'text'), error: TypeError },
    { title: 'sanitised() given something other than text', build: () => sanitised({ html: '<b>' }), error: TypeError },
    { title: 'handler used as a plain function', build: () => handler('go()'), error: TypeError },
    { title: 'a handler value with no JSON form', build: () => handler`go(${() => 1})`, error: TypeError }
  ]
  for (const c of cases) await t.test(c.title, () => assert.throws(c.build, c.error))
})
