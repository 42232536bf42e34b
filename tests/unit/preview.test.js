import { test } from 'node:test'
import assert from 'node:assert/strict'
import { renderPreviewHtml } from '../../src/core/post/preview.js'

const H = '"><script>alert(1)</script>&'
const H_ATTR = '&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;'
const H_TEXT = '"&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;'

const CASES = [
  { title: 'an empty heading still renders an empty heading element', block: { type: 'heading', text: '' }, expected: '<h2></h2>' },
  { title: 'heading level clamped and text escaped', block: { type: 'heading', level: 9, text: H }, expected: `<h4>${H_TEXT}</h4>` },
  { title: 'inline text is wrapped in a paragraph', block: { type: 'text', html: ' Hello <b>you</b> ' }, expected: '<p>Hello <b>you</b></p>' },
  { title: 'block-level text is written as it is', block: { type: 'text', html: '<UL><li>a</li></UL>' }, expected: '<UL><li>a</li></UL>' },
  { title: 'a picture tag counts as a paragraph tag', block: { type: 'text', html: '<picture></picture>' }, expected: '<picture></picture>' },
  { title: 'empty text renders nothing', block: { type: 'text', html: '  ' }, expected: '' },
  { title: 'quote with escaped cite', block: { type: 'quote', html: 'Be <em>brief</em>', cite: H }, expected: `<blockquote>Be <em>brief</em><cite>— ${H_TEXT}</cite></blockquote>` },
  { title: 'quote without html uses text, and renders even when empty', block: { type: 'quote' }, expected: '<blockquote></blockquote>' },
  { title: 'divider', block: { type: 'divider' }, expected: '<hr>' },
  { title: 'plain base64 image data is shown as JPEG data', block: { type: 'image', base64: 'QUJD', file: 'b1.jpg', alt: H }, expected: `<figure><img src="data:image/jpeg;base64,QUJD" alt="${H_ATTR}"></figure>` },
  { title: 'a data address is used as it is', block: { type: 'image', base64: 'data:image/png;base64,QUJD' }, expected: '<figure><img src="data:image/png;base64,QUJD" alt=""></figure>' },
  { title: 'an image with only src uses it', block: { type: 'image', src: '/images/posts/p/a.jpg', caption: 'c' }, expected: '<figure><img src="/images/posts/p/a.jpg" alt=""><figcaption>c</figcaption></figure>' },
  { title: 'a site url is prefixed by the site origin', block: { type: 'image', url: '/images/posts/x/a.jpg' }, origin: 'https://blog.example', expected: '<figure><img src="https://blog.example/images/posts/x/a.jpg" alt=""></figure>' },
  { title: 'an https url is used as it is', block: { type: 'image', url: 'https://ill.example/a.png', placement: 'right', size: 'sm', heightCap: 'tall' }, expected: '<figure class="img-right img-sm"><img src="https://ill.example/a.png" alt="" style="max-height:560px;width:auto;max-width:100%;display:block;margin-inline:auto"></figure>' },
  { title: 'a committed file is under the post folder', block: { type: 'image', file: 'b.jpg', width: 30 }, slug: 'draft', expected: '<figure style="--blk-w:30%" data-align="center"><img src="/images/posts/draft/b.jpg" alt=""></figure>' },
  { title: 'an image without any source renders nothing', block: { type: 'image', alt: 'x' }, expected: '' },
  { title: 'video with poster', block: { type: 'video', url: 'https://v.example/a.mp4', poster: 'https://v.example/a.jpg', caption: H }, expected: `<figure class="post-video"><video controls playsinline preload="metadata" poster="https://v.example/a.jpg" src="https://v.example/a.mp4"></video><figcaption>${H_TEXT}</figcaption></figure>` },
  { title: 'video without poster', block: { type: 'video', url: 'https://v.example/a.mp4' }, expected: '<figure class="post-video"><video controls playsinline preload="metadata" src="https://v.example/a.mp4"></video></figure>' },
  { title: 'video without url renders nothing', block: { type: 'video', poster: 'https://v.example/a.jpg' }, expected: '' },
  { title: 'figure is not tidied; svg sanitised', block: { type: 'figure', svg: '<svg viewBox="0 0 1 1">\n\n<script>x</script></svg>', base: { base64: 'data:image/png;base64,AA', alt: 'b' } }, expected: '<figure class="fig fig--default"><img src="data:image/png;base64,AA" alt="b" loading="lazy"><svg viewBox="0 0 1 1">\n\n</svg></figure>' },
  { title: 'figure without svg renders nothing', block: { type: 'figure', svg: '' }, expected: '' },
  { title: 'raw as it is', block: { type: 'raw', content: '<aside>x</aside>' }, expected: '<aside>x</aside>' },
  {
    title: 'gallery of fresh and committed photos',
    block: { type: 'gallery', placement: 'wide', images: [{ base64: 'QQ', alt: H }, { file: 'gallery-2.jpg' }, { alt: 'nothing' }] },
    slug: 'trip',
    expected: `<div class="gallery breakout"><figure><img src="data:image/jpeg;base64,QQ" alt="${H_ATTR}"><figcaption>${H_TEXT}</figcaption></figure><figure><img src="/images/trip/gallery-2.jpg" alt=""></figure></div>`
  },
  { title: 'gallery without photos renders nothing', block: { type: 'gallery', images: [{ alt: 'x' }] }, expected: '' },
  { title: 'youtube embed on one line', block: { type: 'embed', provider: 'youtube', videoId: 'abc', title: H }, expected: `<div class="embed-16x9"><iframe src="https://www.youtube-nocookie.com/embed/abc" title="${H_ATTR}" loading="lazy" allowfullscreen></iframe></div>` },
  { title: 'embed source is escaped, not filtered', block: { type: 'embed', src: 'http://x.example/a"b.mp4', poster: '/p.jpg' }, expected: '<video src="http://x.example/a&quot;b.mp4" poster="/p.jpg" controls preload="metadata" playsinline></video>' },
  { title: 'embed video wrapped for a caption', block: { type: 'embed', src: '/a.mp4', caption: 'c' }, expected: '<figure class="blk-video"><video src="/a.mp4" controls preload="metadata" playsinline></video><figcaption>c</figcaption></figure>' },
  {
    title: 'playground script is an ordinary script, closing tags escaped',
    block: { type: 'playground', domId: 'pg-a', html: '<p>\n\n        x</p>', css: 'p{}</style>', js: ' run("</script>") ' },
    expected: '<div class="playground" id="pg-a"><style>p{}<\\/style></style><p>\n  x</p><script>run("<\\/script>")</script></div>'
  },
  { title: 'table cells escaped, pipes kept, headerless', block: { type: 'table', rows: [['a|b', '<i>'], ['c']] }, expected: '<table><thead><tr><th>a|b</th><th>&lt;i&gt;</th></tr></thead><tbody><tr><td>c</td><td></td></tr></tbody></table>' },
  { title: 'unknown type renders nothing', block: { type: 'poll' }, expected: '' }
]

test('each block renders its preview HTML', async t => {
  for (const c of CASES) {
    await t.test(c.title, () => {
      assert.equal(renderPreviewHtml([c.block], { slug: c.slug, siteOrigin: c.origin }), c.expected)
    })
  }
})

test('renderings are joined by line feeds and empty ones left out', () => {
  const html = renderPreviewHtml([{ type: 'heading', text: 'A' }, { type: 'text', html: '' }, null, { type: 'divider' }])
  assert.equal(html, '<h2>A</h2>\n<hr>')
  assert.equal(renderPreviewHtml(undefined), '')
})

test('a playground script runs in a document built from the preview', async () => {
  const { JSDOM } = await import('jsdom')
  const html = renderPreviewHtml([{ type: 'playground', domId: 'pg-x', html: '<b data-role="n">0</b>', js: 'document.querySelector("#pg-x [data-role=n]").textContent = "ran </script> ok"' }])
  const dom = new JSDOM(`<body>${html}</body>`, { runScripts: 'dangerously' })
  assert.equal(dom.window.document.querySelector('[data-role=n]').textContent, 'ran </script> ok')
})
