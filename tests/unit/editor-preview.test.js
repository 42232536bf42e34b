import { test } from 'node:test'
import assert from 'node:assert/strict'
import { JSDOM } from 'jsdom'
import {
  PREVIEW_SANDBOX, EMPTY_PREVIEW_HTML, readingMinutes, previewBodyOrEmpty, previewDocument
} from '../../app/editor/preview-document.js'
import { formatBarPosition } from '../../app/editor/format-bar-layout.js'

const words = n => Array.from({ length: n }, (_, i) => `w${i}`).join(' ')
const parse = html => new JSDOM(html).window.document

test('the preview frame document', async t => {
  await t.test('the sandbox allows scripts and pop-ups, never same-origin', () => {
    assert.equal(PREVIEW_SANDBOX, 'allow-scripts allow-popups')
  })

  const minutes = [
    ['nothing still reads as one minute', '', 1],
    ['299 words round down to one', `<p>${words(299)}</p>`, 1],
    ['300 words round up to two', `<p>${words(300)}</p>`, 2],
    ['tags count as spaces, so adjacent elements are separate words', `${'<b>a</b><i>b</i>'.repeat(200)}`, 2],
    ['attributes are not words', `<img alt="${words(1000)}">`, 1]
  ]
  for (const [title, html, expected] of minutes) await t.test(`reading time: ${title}`, () => assert.equal(readingMinutes(html), expected))

  await t.test('a blank answer previews as the empty-post paragraph', () => {
    assert.equal(previewBodyOrEmpty('  \n'), EMPTY_PREVIEW_HTML)
    assert.equal(previewBodyOrEmpty(undefined), '<p>Nothing to preview yet — add some blocks.</p>')
    assert.equal(previewBodyOrEmpty('<p>x</p>'), '<p>x</p>')
  })

  await t.test('with a title: an escaped hero with the reading time, then the body', () => {
    const d = parse(previewDocument({ bodyHtml: `<p>${words(400)}</p>`, theme: 'dark', title: 'Fish & <chips>', css: 'body{color:red}' }))
    assert.equal(d.querySelector('meta[charset]').getAttribute('charset'), 'utf8')
    assert.equal(d.querySelector('meta[name=viewport]').content, 'width=device-width,initial-scale=1')
    assert.equal(d.querySelector('style').textContent, 'body{color:red}')
    assert.equal(d.querySelector('article > header.pv-hero > h1').textContent, 'Fish & <chips>')
    assert.equal(d.querySelector('.pv-hero .pv-meta').textContent, '2 min read')
    assert.equal(d.querySelectorAll('article > .pv-frame > .article-body > p').length, 1)
  })

  await t.test('without a title there is no hero', () => {
    const d = parse(previewDocument({ bodyHtml: '<p>x</p>', theme: 'dark', title: '  ', css: '' }))
    assert.equal(d.querySelector('.pv-hero'), null)
  })

  const looks = [['parchment', 'parchment'], ['dark', 'dark'], ['observatory', 'dark'], [undefined, 'dark']]
  for (const [theme, look] of looks) {
    await t.test(`the ${theme} theme reads on the ${look} look`, () => {
      const d = parse(previewDocument({ bodyHtml: '', theme, title: '', css: '' }))
      assert.equal(d.querySelector('article').dataset.postTheme, look)
    })
  }

  await t.test('a stylesheet cannot close its style element', () => {
    const d = parse(previewDocument({ bodyHtml: '<p>after</p>', theme: 'dark', title: '', css: 'a{}</style><script>x()</script>' }))
    assert.equal(d.querySelectorAll('script').length, 0)
    assert.equal(d.querySelector('.article-body p').textContent, 'after')
  })
})

test('format bar placement', async t => {
  const view = { width: 1000, height: 800 }
  const bar = { width: 160, height: 44 }
  const sel = (left, top, width = 100, height = 20) => ({ left, top, width, height, bottom: top + height })
  const cases = [
    { title: 'centred 8 px above the selection', sel: sel(400, 300), expect: { left: 370, top: 248 } },
    { title: 'kept 6 px inside the left edge', sel: sel(0, 300, 20), expect: { left: 6, top: 248 } },
    { title: 'kept inside the right edge', sel: sel(960, 300, 40), expect: { left: 834, top: 248 } },
    { title: 'below the selection when there is no room above', sel: sel(400, 40), expect: { left: 370, top: 68 } },
    { title: 'above the inline AI bar when it is higher', sel: sel(400, 300), ai: { top: 250, bottom: 290 }, expect: { left: 370, top: 198 } },
    { title: 'below both when the AI bar leaves no room above', sel: sel(400, 60), ai: { top: 20, bottom: 100 }, expect: { left: 370, top: 108 } },
    { title: 'never past 6 px above the bottom', sel: sel(400, 10, 100, 790), expect: { left: 370, top: 750 } }
  ]
  for (const c of cases) await t.test(c.title, () => assert.deepEqual(formatBarPosition(c.sel, bar, view, c.ai), c.expect))
})
