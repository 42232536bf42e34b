import { test } from 'node:test'
import assert from 'node:assert/strict'
import { JSDOM } from 'jsdom'
import {
  PREVIEW_SANDBOX, EMPTY_PREVIEW_HTML, readingMinutes, previewBodyOrEmpty, previewDocument, previewPolicy, shownSources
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

test('the preview frame’s own policy', async t => {
  const directives = policy => Object.fromEntries(policy.split('; ').map(d => {
    const [name, ...sources] = d.split(' ')
    return [name, sources]
  }))

  await t.test('nothing to connect to, no host to load from, and no form or base to send anywhere', () => {
    const d = directives(previewPolicy('<p>words</p>'))
    assert.deepEqual(d['default-src'], ["'none'"])
    assert.deepEqual(d['connect-src'], ["'none'"])
    assert.deepEqual(d['img-src'], ['data:', 'blob:'])
    assert.deepEqual(d['media-src'], ['data:', 'blob:'])
    assert.deepEqual(d['frame-src'], ["'none'"])
    assert.deepEqual(d['script-src'], ["'unsafe-inline'"])
    assert.deepEqual(d['form-action'], ["'none'"])
    assert.deepEqual(d['base-uri'], ["'none'"])
  })

  const shown = [
    ['an image, exactly that file, its query not part of it', '<img src="https://cdn.example/p/a.png?w=2&amp;h=3">', { img: ['https://cdn.example/p/a.png'] }],
    ['hostile text in the address stays inside one source', `<img src='https://cdn.example/a b;c,d&apos;e.png' alt="x > y">`, { img: ['https://cdn.example/a%20b%3Bc%2Cd%27e.png'] }],
    ['every candidate of a srcset, and a poster as an image', '<img srcset="https://a.example/1.png 1x, https://a.example/2.png 2x"><video src="https://pub.r2.dev/v.mp4" poster="https://pub.r2.dev/p.jpg"></video>',
      { img: ['https://a.example/1.png', 'https://a.example/2.png', 'https://pub.r2.dev/p.jpg'], media: ['https://pub.r2.dev/v.mp4'] }],
    ['an embed as a frame', '<div class="embed-16x9"><iframe src="https://www.youtube-nocookie.com/embed/abc" title="t"></iframe></div>', { frame: ['https://www.youtube-nocookie.com/embed/abc'] }],
    ['an SVG image by href, repeats once', '<svg><image href="https://a.example/i.png"/><image xlink:href="https://a.example/i.png"/></svg>', { img: ['https://a.example/i.png'] }],
    ['tags spelled in a script, a style or a comment show nothing', '<script>x = "<img src=\'https://evil.example/b.png\'>"</script><style>/* <img src="https://evil.example/s.png"> */</style><!-- <img src="https://evil.example/c.png"> -->', {}],
    ['plain http, a folder, credentials and relative paths are never admitted', '<img src="http://a.example/x.png"><img src="https://evil.example/"><img src="https://u:p@a.example/x.png"><img src="/images/posts/s/x.png"><img src="data:image/png;base64,AA">', {}],
    ['emoji and quotes in a path', '<img src="https://a.example/🐟 &quot;fish&quot;.png">', { img: ['https://a.example/%F0%9F%90%9F%20%22fish%22.png'] }]
  ]
  for (const [title, html, expected] of shown) {
    await t.test(title, () => assert.deepEqual(shownSources(html), { img: [], media: [], frame: [], ...expected }))
  }

  await t.test('the shown addresses join their directives', () => {
    const d = directives(previewPolicy('<img src="https://cdn.example/a.png"><iframe src="https://player.vimeo.com/video/1"></iframe>'))
    assert.deepEqual(d['img-src'], ['data:', 'blob:', 'https://cdn.example/a.png'])
    assert.deepEqual(d['frame-src'], ['https://player.vimeo.com/video/1'])
  })

  await t.test('the document states the policy before anything it governs', () => {
    const html = '<img src="https://cdn.example/a&quot;b.png"><p>x</p>'
    const d = parse(previewDocument({ bodyHtml: html, theme: 'dark', title: 'T', css: 'p{}' }))
    const first = d.head.firstElementChild
    assert.equal(first.getAttribute('charset'), 'utf8')
    const meta = first.nextElementSibling
    assert.equal(meta.httpEquiv, 'Content-Security-Policy')
    assert.equal(meta.content, previewPolicy(html))
    assert.ok(meta.content.includes('https://cdn.example/a%22b.png'))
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
