import { test } from 'node:test'
import assert from 'node:assert/strict'
import { inlineMdToHtml } from '../../src/shared/inline-markdown.js'
import {
  autoformatRule, convertedFields, conversionLosesContent, looksLikeMarkdown, importPlacement, htmlIsBlank, IMPORT_OK_TYPES
} from '../../app/editor/markdown-editing-logic.js'

test('typed tokens that convert a text block', async t => {
  const cases = [
    ['#', 'anything', { type: 'heading', level: 2 }],
    ['##', '##', { type: 'heading', level: 3 }],
    ['###', '### more', { type: 'heading', level: 4 }],
    ['####', '####', null],
    ['>', '> quoted', { type: 'quote' }],
    ['>>', '>>', null],
    ['---', '---', { type: 'divider' }],
    ['-----', '-----', { type: 'divider' }],
    ['---', '--- and more text', null],
    ['--', '--', null],
    ['***', '***', { type: 'divider' }],
    ['___', ' ___ ', { type: 'divider' }],
    ['-*-', '-*-', null],
    ['#a', '#a', null],
    ['', 'text', null]
  ]
  for (const [token, whole, expected] of cases) {
    await t.test(`${JSON.stringify(token)} in ${JSON.stringify(whole)}`, () => assert.deepEqual(autoformatRule(token, whole), expected))
  }
})

test('what a converted block holds', async t => {
  await t.test('a heading keeps the rest of the text without leading space', () => {
    assert.deepEqual(convertedFields({ type: 'heading', level: 3 }, '   The plan', inlineMdToHtml), { type: 'heading', level: 3, text: 'The plan' })
  })
  await t.test('a quote gets inline Markdown of the rest and an empty cite', () => {
    assert.deepEqual(convertedFields({ type: 'quote' }, ' so **bold** <b>', inlineMdToHtml), { type: 'quote', html: 'so <strong>bold</strong> &lt;b&gt;', cite: '' })
  })
  await t.test('a divider holds nothing', () => {
    assert.deepEqual(convertedFields({ type: 'divider' }, '', inlineMdToHtml), { type: 'divider' })
  })
  const losing = [
    ['a link', 'See <a href="https://a.example/">docs</a>', true],
    ['a footnote marker', 'Claim<sup class="fn-ref" data-fn="c1">1</sup>', true],
    ['plain text', 'Just words', false],
    ['escaped text is still plain', 'Fish &amp; chips &lt;b&gt;', false],
    ['bold only', 'A <strong>bold</strong> word', true],
    ['a paragraph that starts bold', '<b>##Bold</b> start', true],
    ['a line break', 'One<br>two', true],
    ['an abbr', '<abbr>HTML</abbr>', true]
  ]
  for (const [title, html, expected] of losing) {
    await t.test(`a conversion of ${title} ${expected ? 'takes' : 'needs no'} undo step`, () => assert.equal(conversionLosesContent(html), expected))
  }
})

test('pasted text that counts as Markdown', async t => {
  const cases = [
    ['one line is never converted', '# Title only', false],
    ['a heading line', 'Intro\n## Part two', true],
    ['a level-six heading', 'x\n###### deep', true],
    ['seven hashes are not a heading', 'x\n####### deep', false],
    ['a bullet list', '- one\n- two', true],
    ['a plus list', 'x\n+ item', true],
    ['a numbered list', '1. one\n2. two', true],
    ['an indented bullet', 'x\n   * item', true],
    ['a quote', 'x\n> said', true],
    ['a code fence', '```\ncode', true],
    ['a tilde fence', '~~~\ncode', true],
    ['a table row', 'a\n| x | y |', true],
    ['two one-word paragraphs', 'one\n\ntwo', true],
    ['paragraphs with Windows line ends', 'one\r\n\r\ntwo', true],
    ['two plain lines', 'one\ntwo', false],
    ['a hash without space', 'x\n#tag', false],
    ['a trailing blank line', 'one\n\n', false]
  ]
  for (const [title, text, expected] of cases) await t.test(title, () => assert.equal(looksLikeMarkdown(text), expected))
})

test('where imported blocks go', async t => {
  const blocks = [
    { id: 'b1', type: 'text', html: '<p><br></p>' },
    { id: 'b2', type: 'text', html: 'Words' },
    { id: 'b3', type: 'heading', text: '' },
    { id: 'b4', type: 'text', html: '&nbsp;' }
  ]
  const cases = [
    ['an empty text block is replaced', 'b1', { index: 0, replace: true }],
    ['a non-breaking space counts as empty', 'b4', { index: 3, replace: true }],
    ['a text block with words is followed', 'b2', { index: 2, replace: false }],
    ['an empty heading is followed, not replaced', 'b3', { index: 3, replace: false }],
    ['an unknown id appends', 'b9', { index: 4, replace: false }],
    ['no id appends', null, { index: 4, replace: false }]
  ]
  for (const [title, afterId, expected] of cases) await t.test(title, () => assert.deepEqual(importPlacement(blocks, afterId), expected))
  await t.test('blank html', () => {
    assert.equal(htmlIsBlank('<b> </b>'), true)
    assert.equal(htmlIsBlank('<img src="x">'), true)
    assert.equal(htmlIsBlank('a'), false)
  })
  await t.test('only these types may be imported', () => {
    assert.deepEqual([...IMPORT_OK_TYPES].sort(), ['divider', 'heading', 'image', 'quote', 'raw', 'table', 'text'])
  })
})

test('inline Markdown links keep only allowed schemes', async t => {
  const blocked = '<a href="about:blank#blocked">x</a>'
  const cases = [
    ['https stays', '[x](https://a.example/p)', '<a href="https://a.example/p">x</a>'],
    ['http stays', '[x](http://a.example/)', '<a href="http://a.example/">x</a>'],
    ['mailto stays', '[x](mailto:ada@a.example)', '<a href="mailto:ada@a.example">x</a>'],
    ['tel stays', '[x](tel:+441234)', '<a href="tel:+441234">x</a>'],
    ['a site path stays', '[x](/blog/post/)', '<a href="/blog/post/">x</a>'],
    ['a fragment stays', '[x](#notes)', '<a href="#notes">x</a>'],
    ['a relative path with a colon after a slash stays', '[x](a/b:c)', '<a href="a/b:c">x</a>'],
    ['HTTPS in capitals stays', '[x](HTTPS://a.example/)', '<a href="HTTPS://a.example/">x</a>'],
    ['javascript is blocked', '[x](javascript:alert)', blocked],
    ['vbscript is blocked', '[x](vbscript:msgbox)', blocked],
    ['a data document is blocked', '[x](data:text/html,hi)', blocked],
    ['file is blocked', '[x](file:///etc/passwd)', blocked],
    ['a scheme behind a control character is still read', '[x](\u0007data:text/html,hi)', blocked],
    ['an entity cannot smuggle a colon', '[x](javascript&colon;alert)', '<a href="javascript&amp;colon;alert">x</a>']
  ]
  for (const [title, md, expected] of cases) await t.test(title, () => assert.equal(inlineMdToHtml(md), expected))
})
