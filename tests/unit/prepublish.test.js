import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  checkDoc, lintResult, readingLevel, figureSvgRisk, rawHtmlUnsafe, rawHtmlRisks,
  collectLinks, classifyLinks, scriptSyntaxError
} from '../../src/core/post/prepublish.js'

const META = { title: 'A title', description: 'About it.', tags: ['notes'], date: '2026-01-02' }
const doc = (...blocks) => ({ version: 1, blocks: blocks.map((b, i) => ({ id: `b${i + 1}`, ...b })) })
const text = html => ({ type: 'text', html })
const messages = list => list.map(f => f.message)
const group = (r, name) => r.polish.find(g => g.group === name)

test('an empty untitled document: two errors, two warnings, nothing amber', () => {
  const r = checkDoc({ doc: { version: 1, blocks: [] }, meta: {} })
  assert.equal(r.ok, false)
  assert.deepEqual(messages(r.errors), ['Title is required.', 'The post has no content blocks.'])
  assert.deepEqual(messages(r.warnings), [
    'No description — search results and share cards will fall back to the first line of the post.',
    'No topic selected — the post won’t appear under any topic on the Writing page.'
  ])
  assert.equal(r.score, 100)
  assert.equal(group(r, 'Internal links'), undefined)
})

test('a malformed document counts as no blocks instead of throwing', () => {
  for (const bad of [undefined, null, {}, { blocks: 'x' }]) {
    const r = checkDoc({ doc: bad, meta: META })
    assert.deepEqual(messages(r.errors), ['The post has no content blocks.'])
  }
  assert.doesNotThrow(() => checkDoc())
})

test('metadata warnings for a long description and a bad date', () => {
  const r = checkDoc({ doc: doc(text('<p>Hello there.</p>')), meta: { ...META, description: 'é'.repeat(156), date: '2026-1-2' } })
  assert.deepEqual(messages(r.warnings), [
    'Description is 156 characters — it will be trimmed to 155 in the post’s metadata.',
    'Date “2026-1-2” isn’t in YYYY-MM-DD form.'
  ])
})

test('block findings carry the block index, in the order of the rules', () => {
  const cases = [
    { title: 'image from the library without alt is a warning, not an error',
      block: { type: 'image', url: 'https://lib.example/a.png', alt: '' },
      errors: [], warnings: ['Image has no alt text (hurts accessibility and SEO).'] },
    { title: 'image with no source', block: { type: 'image', alt: 'x' }, errors: ['Image block has no image.'], warnings: [] },
    { title: 'gallery image without alt warns once',
      block: { type: 'gallery', images: [{ file: 'a.jpg' }, { file: 'b.jpg' }] },
      errors: [], warnings: ['A gallery image has no alt text.'] },
    { title: 'playground with an unclosed brace', block: { type: 'playground', html: '<p>x</p>', js: 'function f() {' },
      errors: [/^Playground script won’t run — syntax error: .+/], warnings: [] },
    { title: 'empty playground with a bad id', block: { type: 'playground', html: ' ', js: '', css: '', domId: '9lives' },
      errors: [], warnings: ['Playground is empty.', 'Playground id “9lives” is invalid and will be ignored.'] },
    { title: 'figure without SVG stops there', block: { type: 'figure', svg: '  ', alt: '' },
      errors: ['Figure block has no SVG.'], warnings: [] },
    { title: 'figure with a hex colour and no alt',
      block: { type: 'figure', svg: '<svg viewBox="0 0 1 1"><path fill="#fff"/></svg>' },
      errors: [], warnings: ['Figure has no alt text (hurts accessibility and SEO).', 'Figure SVG uses a # hex colour — it won’t follow the site theme. Use CSS variables (e.g. var(--ink)) instead.'] },
    { title: 'figure with theme colours only', block: { type: 'figure', svg: '<svg viewBox="0 0 1 1"><path fill="var(--ink)"/></svg>', alt: 'a' },
      errors: [], warnings: [] },
    { title: 'unsafe, malformed figure', block: { type: 'figure', svg: '<g onload="x()"/>', alt: 'a' },
      errors: ['Figure SVG is unsafe — it contains an inline event handler (on…=).', 'Figure SVG looks malformed (missing an <svg> … </svg> wrapper).'], warnings: [] },
    { title: 'raw block with an event handler', block: { type: 'raw', content: '<div onclick="go()">x</div>' },
      errors: ['Raw HTML block is unsafe — it contains an inline event handler (on…=). This would run on the live site. Remove it (or use a Playground block, which sanitises for you).'], warnings: [] },
    { title: 'raw block with a blank line inside is only a warning', block: { type: 'raw', content: '\n<div>\n\n</div>\n' },
      errors: [], warnings: ['Raw HTML block contains a blank line — markdown cuts the HTML block off there, so the rest of the post renders as escaped text. Tip: a Playground block sanitises this for you.'] },
    { title: 'raw block with a broken script is unsafe and does not compile', block: { type: 'raw', content: '<script>let = ;</script>' },
      errors: [/^Raw HTML block is unsafe — it contains a <script> tag\./, /^Script in raw block won’t run — syntax error: /], warnings: [] },
    { title: 'placeholder link', block: text('<p>See <a href="#TODO-later">this</a>.</p>'),
      errors: [], warnings: ['A link has an empty or placeholder (#) href.'] }
  ]
  for (const c of cases) {
    const r = checkDoc({ doc: doc(text('<p>Body.</p>'), c.block), meta: META })
    const match = (got, want) => {
      assert.equal(got.length, want.length, `${c.title}: ${JSON.stringify(got)}`)
      want.forEach((w, i) => {
        if (w instanceof RegExp) assert.match(got[i].message, w, c.title)
        else assert.equal(got[i].message, w, c.title)
        assert.equal(got[i].blockIndex, 1, c.title)
      })
    }
    match(r.errors, c.errors)
    match(r.warnings, c.warnings)
  }
})

test('a post of headings only has no body text', () => {
  const r = checkDoc({ doc: doc({ type: 'heading', level: 2, text: 'Hi' }, text('<p> </p>')), meta: META })
  assert.deepEqual(messages(r.warnings), ['The post has no body text.'])
})

test('heading structure', () => {
  const cases = [
    [[{ type: 'heading', level: 3, text: 'x' }], ['An H3 appears before any H2 — start sections with H2.', 'Heading level jumps from H1 to H3 — don’t skip levels (use H2 next).']],
    [[{ type: 'heading', level: 2, text: 'x' }, text('<h4>y</h4>')], ['Heading level jumps from H2 to H4 — don’t skip levels (use H3 next).']],
    [[text('<h1>a</h1><h1>b</h1>')], ['A body heading is an H1 — the post title is already the H1. Use H2 for top-level sections.']],
    [[{ type: 'heading', level: 2, text: 'x' }, { type: 'heading', level: 3, text: 'y' }, { type: 'heading', level: 2, text: 'z' }], []]
  ]
  for (const [blocks, items] of cases) {
    const g = group(checkDoc({ doc: doc(...blocks, text('<p>Body.</p>')), meta: META }), 'Heading structure')
    if (items.length) assert.deepEqual(g, { group: 'Heading structure', level: 'amber', items })
    else assert.deepEqual(g, { group: 'Heading structure', level: 'green', items: ['Headings are well-nested (H2 → H3 → H4, no skips).'] })
  }
})

test('alt text group counts blocks and gallery images from one', () => {
  const r = checkDoc({
    doc: doc(text('<p>Body.</p>'), { type: 'image', file: 'a.png' }, { type: 'gallery', images: [{ file: 'x', alt: 'ok' }, { file: 'y' }] }, { type: 'figure', svg: '<svg></svg>' }),
    meta: META
  })
  assert.deepEqual(group(r, 'Image alt text').items, ['Image (block 2) has no alt text.', 'Gallery image 2 (block 3) has no alt text.', 'Figure (block 4) has no alt text.'])
})

test('British spelling lists each Americanism once, in order of first appearance', () => {
  const r = checkDoc({ doc: doc(text('<p>The Color of the center. Color again.</p>')), meta: META })
  assert.deepEqual(group(r, 'British spelling'), { group: 'British spelling', level: 'amber', items: ['2 possible Americanisms: color→colour, center→centre'] })
  assert.equal(r.score, 92)
})

test('internal links: unknown slugs are amber, the post’s own slug resolves', () => {
  const blocks = [text('<p><a href="/blog/elsewhere/">a</a> <a href="/blog/mine">b</a> <a href="https://x.example">c</a> <a href="mailto:a@b">d</a></p>')]
  const checked = checkDoc({ doc: doc(...blocks), meta: META, slug: 'mine', knownSlugs: ['other'] })
  assert.deepEqual(group(checked, 'Internal links'), { group: 'Internal links', level: 'amber', items: ['/blog/elsewhere/ — no post with that slug.'] })
  assert.ok(checked.score <= 92)
  assert.deepEqual(checked.externalLinks, ['https://x.example'])
  assert.deepEqual(checked.internalLinks, ['/blog/elsewhere/', '/blog/mine'])
  const unchecked = checkDoc({ doc: doc(...blocks), meta: META })
  assert.deepEqual(group(unchecked, 'Internal links').items, ['2 internal links found (run the link check to validate).'])
  const resolved = checkDoc({ doc: doc(...blocks), meta: META, slug: 'mine', knownSlugs: ['elsewhere'] })
  assert.deepEqual(group(resolved, 'Internal links'), { group: 'Internal links', level: 'green', items: ['2 internal links checked — all resolve.'] })
})

test('lint adds the external-links note without changing the score', () => {
  const one = lintResult(checkDoc({ doc: doc(text('<p><a href="https://a.example">x</a></p>')), meta: META }))
  assert.deepEqual(one.polish.at(-1), { group: 'External links', level: 'green', items: ['1 external link — reachability isn\'t checked in this hosted app.'] })
  assert.equal(one.externalChecked, 0)
  assert.equal(one.externalSkipped, true)
  const none = lintResult(checkDoc({ doc: doc(text('<p>x</p>')), meta: META }))
  assert.deepEqual(none.polish.at(-1).items, ['No external links to check.'])
})

test('reading level', () => {
  assert.deepEqual(readingLevel(''), { wordCount: 0, flesch: 0, band: 'Very dense' })
  assert.deepEqual(readingLevel('The cat sat on the mat.'), { wordCount: 6, flesch: 100, band: 'Plain, easy to read' })
  const dense = readingLevel('Institutional considerations notwithstanding, organisational transformation necessitates comprehensive reconsideration.')
  assert.equal(dense.band, 'Very dense')
  assert.equal(dense.wordCount, 8)
})

test('a long dense text is amber with a grouped word count', () => {
  const sentence = 'Institutional considerations notwithstanding, organisational transformation necessitates comprehensive reconsideration of methodology'
  const body = Array(100).fill(sentence).join(' ') + '.'
  const g = group(checkDoc({ doc: doc(text(`<p>${body}</p>`)), meta: META }), 'Reading level')
  assert.equal(g.level, 'amber')
  assert.match(g.items[0], /^Flesch 0 — Very dense\. 1,000 words\.$/)
})

test('unsafe SVG risks, first that applies', () => {
  const cases = [
    ['<svg><script>x</script></svg>', 'a <script> tag'],
    ['<svg><foreignObject/></svg>', 'a <foreignObject> element'],
    ['<svg><animate attributeName="x"/></svg>', 'a SMIL animation element (animate/set/…)'],
    ['<svg><g/onclick=x></svg>', 'an inline event handler (on…=)'],
    ['<svg><a href="https://evil.example">x</a></svg>', 'an external link (href)'],
    ['<svg><a href="//evil.example">x</a></svg>', 'an external link (href)'],
    ['<svg><a xlink:href="jav&#x61;script:alert(1)">x</a></svg>', 'a javascript: link (href/src)'],
    ['<svg><image href="data:image/svg+xml;base64,AAA"/></svg>', 'an unsafe data: link (href)'],
    ['<svg><image href="data:image/png;base64,AAA"/><use href="#a"/></svg>', null],
    ['<svg><text>setting</text></svg>', null]
  ]
  for (const [svg, risk] of cases) assert.equal(figureSvgRisk(svg), risk, svg)
})

test('unsafe raw HTML and Markdown risks', () => {
  const cases = [
    ['<iframe src="x"></iframe>', 'an <iframe>, <object> or <embed> element'],
    ['<a href="JaVaScRiPt:go()">x</a>', 'a javascript: URL'],
    ['<a href="vbscript:x">x</a>', 'a vbscript: URL'],
    ['<img src="data:text/html;base64,AAA">', 'an unsafe data: URL (href/src)'],
    ['<img src="data:image/png;base64,AAA">', null]
  ]
  for (const [html, what] of cases) assert.equal(rawHtmlUnsafe(html), what, html)
  assert.deepEqual(rawHtmlRisks('no tags\n\nhere'), [])
  assert.deepEqual(rawHtmlRisks('<div>\n\t<p>x</p>\n</div>'), ['has a line indented 4+ spaces — markdown turns it into a code block'])
  assert.deepEqual(rawHtmlRisks('\n<div>x</div>\n'), [])
})

test('links are collected once and classified', () => {
  const links = collectLinks([
    text('<a href="/blog/a/">x</a><a href=\'https://b.example\'>y</a><a href=/blog/a/>z</a><a href="#x">w</a>'),
    { type: 'raw', content: '<a href="ftp://c.example">q</a><a href="javascript:x">j</a>' },
    { type: 'heading', text: '<a href="/blog/ignored">' }
  ])
  assert.deepEqual(links, ['/blog/a/', 'https://b.example', 'ftp://c.example'])
  assert.deepEqual(classifyLinks(links), { internal: [{ url: '/blog/a/', slug: 'a' }], external: ['https://b.example'] })
})

test('script syntax is checked as a function body, never run', () => {
  globalThis.__ran = false
  assert.equal(scriptSyntaxError('globalThis.__ran = true; return 1'), null)
  assert.equal(globalThis.__ran, false)
  assert.equal(scriptSyntaxError('   '), null)
  assert.match(scriptSyntaxError('if ('), /Unexpected token/)
})
