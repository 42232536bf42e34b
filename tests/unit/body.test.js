import { test } from 'node:test'
import assert from 'node:assert/strict'
import MarkdownIt from 'markdown-it'
import { JSDOM } from 'jsdom'
import { serialiseBlock, serialiseBlocks, stripDangerousMdLinks, citationDefText, tidyIsland } from '../../src/core/post/body.js'
import { SERIALISE_CASES, HOSTILE } from '../fixtures/body/serialise-cases.js'

// The blog renders bodies with a CommonMark renderer; markdown-it with HTML
// enabled stands in for it as an independent reader of what we write.
const md = new MarkdownIt({ html: true })

/** Footnote references and definitions, read from the body text itself. */
function footnotes (body) {
  const defs = [...body.matchAll(/^\[\^([^\]]+)\]: /gm)].map(m => m[1])
  const refs = [...body.matchAll(/\[\^([^\]]+)\](?!:)/g)].map(m => m[1])
  return { defs, refs: [...new Set(refs)] }
}

function assertRendersAsIntended (body, { islands = [], footnotesResolve = true } = {}) {
  const html = md.render(body)
  assert.doesNotMatch(html, /<pre>/, 'no part of the body may turn into a code block')
  // Verbatim in the output means neither a code block nor escaped text.
  // Islands are checked part by part: the renderer drops the blank line between
  // a playground's markup, style and script.
  for (const island of islands.flatMap(text => text.split('\n\n'))) {
    assert.ok(html.includes(island), `island must pass through as raw HTML:\n${island}\n--- got ---\n${html}`)
  }
  if (!footnotesResolve) return html
  const { defs, refs } = footnotes(body)
  assert.deepEqual([...defs].sort(), [...refs].sort(), 'every footnote reference has exactly its definition')
  return html
}

// The detector must fire on a raw payload before its silence means anything.
function liveScriptsAndHandlers (html) {
  const { document } = new JSDOM(html).window
  const scripts = [...document.querySelectorAll('script')].filter(s => s.type !== 'application/pg')
  const handlers = [...document.querySelectorAll('*')].flatMap(el => [...el.attributes].filter(a => /^on/i.test(a.name)))
  return scripts.length + handlers.length
}

test('the hostile-markup detector fires on a raw payload', () => {
  assert.ok(liveScriptsAndHandlers(`<p>${HOSTILE}</p><img src=x onerror=alert(1)>`) >= 2)
})

test('each block type writes its exact published text', async t => {
  for (const c of SERIALISE_CASES) {
    await t.test(c.title, () => {
      const text = serialiseBlock(c.block, c.slug ? { slug: c.slug } : undefined)
      assert.equal(text, c.expected)
      if (!text) return
      const html = assertRendersAsIntended(text + '\n', { islands: c.island ? [text] : [], footnotesResolve: false })
      assert.equal(liveScriptsAndHandlers(html), 0, 'hostile text must stay text')
    })
  }
})

test('hostile text in every attribute and text position renders as text', () => {
  const blocks = SERIALISE_CASES.filter(c => JSON.stringify(c.block).includes('alert(1)')).map(c => c.block)
  assert.ok(blocks.length >= 8)
  const html = assertRendersAsIntended(serialiseBlocks(blocks))
  assert.equal(liveScriptsAndHandlers(html), 0)
  const { document } = new JSDOM(html).window
  const captions = [...document.querySelectorAll('figcaption')].map(f => f.textContent)
  assert.ok(captions.length >= 3 && captions.every(text => text === HOSTILE), 'captions show the hostile text as typed')
  assert.equal(document.querySelector('img[alt]').getAttribute('alt'), HOSTILE)
})

test('blocks are joined by one blank line and the body ends with one line feed', async t => {
  const cases = [
    { title: 'two texts', blocks: [{ type: 'text', html: 'a' }, { type: 'text', html: 'b' }], expected: 'a\n\nb\n' },
    { title: 'an empty heading leaves no extra blank line', blocks: [{ type: 'text', html: 'a' }, { type: 'heading', text: '' }, { type: 'divider' }], expected: 'a\n\n---\n' },
    { title: 'no blocks', blocks: [], expected: '\n' },
    { title: 'a raw block ending in line feeds still ends the body with one', blocks: [{ type: 'raw', content: '> legacy\n\n' }], expected: '> legacy\n' },
    { title: 'not a list', blocks: null, expected: '\n' },
    { title: 'nulls and unknown types are skipped', blocks: [null, { type: 'nope' }, { type: 'text', html: 'x' }], expected: 'x\n' }
  ]
  for (const c of cases) await t.test(c.title, () => assert.equal(serialiseBlocks(c.blocks), c.expected))
})

test('footnote definitions are written only for referenced, well-formed ids', async t => {
  const fn = id => `<sup class="fn-ref" data-fn="${id}">1</sup>`
  const cases = [
    {
      title: 'only the referenced citation is defined',
      blocks: [{ type: 'text', html: `Claim${fn('c2')}` }],
      citations: [{ id: 'c1', text: 'One' }, { id: 'c2', text: 'Two' }],
      expected: 'Claim[^c2]\n\n[^c2]: Two\n'
    },
    {
      title: 'ids such as C1 or 1c are dropped from the text and never defined',
      blocks: [{ type: 'text', html: `A${fn('C1')} B${fn('1c')}` }],
      citations: [{ id: 'C1', text: 'x' }, { id: '1c', text: 'y' }],
      expected: 'A B\n'
    },
    {
      title: 'definitions follow in citation order, one blank line after the body',
      blocks: [{ type: 'text', html: `x${fn('c3')}` }, { type: 'quote', html: `q${fn('c1')}`, cite: 'Q' }],
      citations: [{ id: 'c1', text: 'First\nline' }, { id: 'c3', text: '  Third  ' }],
      expected: 'x[^c3]\n\n> q[^c1]\n> — Q\n\n[^c1]: First line\n[^c3]: Third\n'
    },
    {
      title: 'a written definition in a raw block does not count as a reference',
      blocks: [{ type: 'raw', content: '[^c1]: hand-written' }],
      citations: [{ id: 'c1', text: 'One' }],
      expected: '[^c1]: hand-written\n',
      handWritten: true
    },
    {
      title: 'citation text is sanitised and loses dangerous links',
      blocks: [{ type: 'text', html: `x${fn('c1')}` }],
      citations: [{ id: 'c1', text: 'See <script>steal()</script>[site](javascript:bad) and <b onclick="x">Doe</b>' }],
      expected: 'x[^c1]\n\n[^c1]: See site and <b>Doe</b>\n'
    },
    { title: 'an empty citation list changes nothing', blocks: [{ type: 'text', html: 'x' }], citations: [], expected: 'x\n' }
  ]
  for (const c of cases) {
    await t.test(c.title, () => {
      const body = serialiseBlocks(c.blocks, { slug: 's', citations: c.citations })
      assert.equal(body, c.expected)
      assertRendersAsIntended(body, { footnotesResolve: !c.handWritten })
    })
  }
})

test('footnote text filters', async t => {
  const cases = [
    ['image with javascript address becomes its alt', '![pic](javascript:x) ok', 'pic ok'],
    ['image with data address becomes its alt', '![pic]( data:text/html,x)', 'pic'],
    ['link with vbscript address becomes its text', '[go](VBScript:x)', 'go'],
    ['autolink with javascript scheme is removed', 'a <javascript:alert(1)> b', 'a  b'],
    ['safe links stay', '[doi](https://doi.org/10.1/x) <https://a.example>', '[doi](https://doi.org/10.1/x) <https://a.example>']
  ]
  for (const [title, input, expected] of cases) await t.test(title, () => assert.equal(stripDangerousMdLinks(input), expected))
  await t.test('citation text becomes one tidy line', () => assert.equal(citationDefText(' A\r\n\tB  <i>C</i> '), 'A B <i>C</i>'))
})

test('the island tidy removes blank lines and cuts deep indents', () => {
  assert.equal(tidyIsland('<div>\n\n   three\n    four\n\t\t\t\ttabs\n \t \n</div>'), '<div>\n   three\n  four\n  tabs\n</div>')
})

test('a whole post renders with every island intact', () => {
  const islandCases = SERIALISE_CASES.filter(c => c.island)
  const blocks = [
    { type: 'heading', text: 'Kitchen sink' },
    ...SERIALISE_CASES.filter(c => !c.island).map(c => c.block),
    ...islandCases.map(c => c.block),
    { type: 'text', html: 'Cited<sup class="fn-ref" data-fn="c1">1</sup>' }
  ]
  const body = serialiseBlocks(blocks, { citations: [{ id: 'c1', text: 'Ref' }, { id: 'c2', text: 'Other' }, { id: 'c9', text: 'Unused' }] })
  assertRendersAsIntended(body, { islands: islandCases.map(c => serialiseBlock(c.block)) })
})
