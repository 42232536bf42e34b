// Publishing and rewriting posts over the fake GitHub, read back as the blog
// reads them (js-yaml for the front matter, markdown-it for the body): hand-
// written front matter survives every rewrite, image files still referenced
// are never overwritten, and file names cannot add markup to the body.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import * as yaml from 'js-yaml'
import MarkdownIt from 'markdown-it'
import { JSDOM } from 'jsdom'
import { makeGithub } from '../../src/core/repo/github.js'
import { makePosts } from '../../src/core/repo/posts.js'
import { validateDoc } from '../../src/core/post/block-doc.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles, JPEG_A, JPEG_B, PNG } from '../fixtures/posts/blog.js'

const TOKEN = 'ghp_ada'
const NOW = new Date('2025-03-04T10:00:00.000Z')
const md = new MarkdownIt({ html: true })

function setup (files = blogFiles()) {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: TOKEN })
  fake.addRepo({ owner: 'ada', name: 'blog', files })
  const gh = makeGithub({ owner: 'ada', repo: 'blog', branch: 'main', token: TOKEN }, fake.fetch)
  const read = path => fake.readFile('ada', 'blog', path)
  return { fake, read, posts: makePosts(gh, { now: () => NOW }) }
}

const split = file => {
  const m = /^---\n([\s\S]*?)\n---\n([\s\S]*)$/.exec(file)
  assert.ok(m, `front matter block in:\n${file}`)
  return { frontMatter: m[1], body: m[2] }
}
const yamlOf = file => yaml.load(split(file).frontMatter) ?? {}

// ---- hand-written front matter ---------------------------------------------------

const HAND_WRITTEN = [
  '---',
  '# Written by hand; the studio must leave these lines alone.',
  "title: 'Owls'' night' # the working title",
  'description: >-',
  '  Folded over',
  '  two lines',
  'date: 2024-03-01',
  'tags:',
  '  - owls',
  '  - night',
  'layout: post',
  'aliases:',
  '  - /old/owls',
  '  - /owls-at-night',
  'seo:',
  '  robots: noindex',
  '  canonical: "https://owls.example/night"',
  'notes: |',
  '  first line',
  '  second line',
  'quote: "tab\\there, \\u00e9 and \\"quotes\\""',
  "single: 'it''s'",
  'nothing: null',
  'tilde: ~',
  'thousand: 1e3',
  'octal: 007',
  'flag: yes',
  '---',
  '',
  'Body text.',
  ''
].join('\n')

const HAND_FILES = () => ({ ...blogFiles(), 'src/content/blog/owls.md': HAND_WRITTEN })
const ORIGINAL = yaml.load(split(HAND_WRITTEN).frontMatter)
const ownKeys = data => Object.fromEntries(Object.entries(data).filter(([k]) => !['title', 'description', 'date', 'tags', 'draft', 'accent', 'publishAt'].includes(k)))

test('the original hand-written front matter is what the test thinks it is', () => {
  assert.deepEqual(ORIGINAL.aliases, ['/old/owls', '/owls-at-night'])
  assert.deepEqual(ORIGINAL.seo, { robots: 'noindex', canonical: 'https://owls.example/night' })
  assert.equal(ORIGINAL.thousand, 1000)
  assert.equal(ORIGINAL.nothing, null)
  assert.equal(ORIGINAL.quote, 'tab\there, é and "quotes"')
})

test('every rewrite keeps hand-written front matter it does not model', async t => {
  const operations = [
    { title: 'take down', run: posts => posts.takedownPost('owls'), slug: 'owls', expect: { draft: true } },
    { title: 'republish', run: posts => posts.republishPost('owls'), slug: 'owls', expect: {} },
    { title: 'edit the title and tags', run: posts => posts.updatePost('owls', { title: 'Owls “at” night', tags: ['birds'] }), slug: 'owls', expect: { title: 'Owls “at” night', tags: ['birds'] } },
    { title: 'edit the body only', run: posts => posts.updatePost('owls', { body: 'New *body*.\n' }), slug: 'owls', expect: {} },
    { title: 'duplicate', run: posts => posts.duplicatePost('owls'), slug: 'owls-night-copy', expect: { title: "Owls' night (copy)", draft: true, date: '2025-03-04' } },
    {
      title: 'publish from the editor',
      run: posts => posts.publishBlocks('owls', { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'Fresh' }] }, { title: "Owls' night", description: 'Folded over two lines', tags: ['owls', 'night'] }),
      slug: 'owls',
      expect: { date: '2025-03-04', accent: '#2dd4bf' }
    }
  ]
  for (const op of operations) {
    await t.test(op.title, async () => {
      const { read, posts } = setup(HAND_FILES())
      await op.run(posts)
      const file = read(`src/content/blog/${op.slug}.md`)
      const theirs = yamlOf(file)
      assert.deepEqual(ownKeys(theirs), ownKeys(ORIGINAL), file)
      for (const [key, value] of Object.entries({ title: "Owls' night", description: 'Folded over two lines', tags: ['owls', 'night'], ...op.expect })) {
        assert.deepEqual(theirs[key], value, key)
      }
      assert.match(file, /^# Written by hand; the studio must leave these lines alone\.$/m, 'the comment stays')
      assert.doesNotMatch(file, /: ""$/m, 'no list or map turned into empty text')
    })
  }
})

// ---- images never overwritten ------------------------------------------------------

const figure = (id, data) => ({ id, type: 'figure', svg: '<svg viewBox="0 0 1 1"></svg>', base: { base64: `data:image/png;base64,${data}`, alt: id } })
const written = fake => {
  const trees = fake.requests.filter(r => r.method === 'POST' && r.route.endsWith('/git/trees'))
  return trees[trees.length - 1].body.tree.map(e => e.path).filter(p => /\/(?:images\/posts|_images)\//.test(p))
}
const imagesIn = (html, selector = 'img') => [...new JSDOM(html).window.document.querySelectorAll(selector)].map(img => img.getAttribute('src'))

test('publishing never writes over an image file another block or post still shows', async t => {
  const OTHER = PNG.replace('Ug==', 'Vg==')
  const cases = [
    {
      title: 'a figure inserted above another does not take its backdrop',
      // The first figure was published as figure-base-1.png; a new figure goes above it.
      slug: 'trip',
      blocks: [figure('b9', OTHER), { id: 'b5', type: 'figure', svg: '<svg viewBox="0 0 1 1"></svg>', base: { file: 'figure-base-1.png', alt: 'Map' } }],
      files: { 'public/images/posts/trip/figure-base-1.png': PNG },
      writes: ['public/images/posts/trip/figure-base-2.png'],
      shows: ['/images/posts/trip/figure-base-2.png', '/images/posts/trip/figure-base-1.png']
    },
    {
      title: 'a fresh figure whose position name is taken in the folder gets the next free one',
      slug: 'trip',
      blocks: [{ id: 'x1', type: 'text', html: 'a' }, { id: 'x2', type: 'text', html: 'b' }, { id: 'x3', type: 'text', html: 'c' }, { id: 'x4', type: 'text', html: 'd' }, figure('b7', OTHER)],
      files: { 'public/images/posts/trip/figure-base-5.png': PNG },
      writes: ['public/images/posts/trip/figure-base-6.png'],
      shows: ['/images/posts/trip/figure-base-6.png']
    },
    {
      title: 'a block id used again after a delete does not overwrite the old image',
      slug: 'trip',
      blocks: [{ id: 'b2', type: 'image', base64: JPEG_A, file: 'b2.jpg', alt: 'New' }],
      files: { 'public/images/posts/trip/b2.jpg': JPEG_B },
      writes: ['public/images/posts/trip/b2-2.jpg'],
      shows: ['/images/posts/trip/b2-2.jpg']
    },
    {
      title: 'the same image published again keeps its name and is not written again',
      slug: 'trip',
      blocks: [{ id: 'b2', type: 'image', base64: JPEG_B, file: 'b2.jpg', alt: 'Same' }],
      files: { 'public/images/posts/trip/b2.jpg': JPEG_B },
      writes: [],
      shows: ['/images/posts/trip/b2.jpg']
    },
    {
      title: 'a fresh gallery photo does not overwrite one already in the folder',
      slug: 'trip',
      blocks: [{ id: 'g1', type: 'gallery', images: [{ base64: JPEG_B, alt: 'New' }] }],
      files: { 'src/content/blog/_images/trip/gallery-1.jpg': JPEG_A },
      writes: ['src/content/blog/_images/trip/gallery-2.jpg'],
      shows: ['./_images/trip/gallery-2.jpg']
    }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      const seeded = Object.fromEntries(Object.entries(c.files).map(([path, base64]) => [path, { base64 }]))
      const { fake, read, posts } = setup({ ...blogFiles(), ...seeded })
      await posts.publishBlocks(c.slug, { version: 1, blocks: c.blocks }, { title: 'Trip' })
      assert.deepEqual(written(fake), c.writes)
      for (const [path, base64] of Object.entries(c.files)) assert.equal(fake.readBase64('ada', 'blog', path), base64, `${path} is untouched`)
      const html = md.render(split(read(`src/content/blog/${c.slug}.md`)).body)
      assert.deepEqual(imagesIn(html), c.shows, html)
      // The sidecar names the same files the body shows.
      const sidecar = JSON.parse(read(`src/content/blog/_blocks/${c.slug}.json`))
      const named = sidecar.blocks.flatMap(b => [b.file, b.base?.file, ...(b.images || []).map(i => i.file)]).filter(Boolean)
      assert.deepEqual(named.map(n => c.shows.find(s => s.endsWith('/' + n))), c.shows)
    })
  }
})

// ---- file names in the body ---------------------------------------------------------

test('file names that would add markup are refused; others are written so they stay one address', async t => {
  const HOSTILE = 'x.jpg)<img src=x onerror=alert(1)>('
  const refused = [
    ['a gallery file', { type: 'gallery', images: [{ file: HOSTILE }] }, 'unsafe image filename'],
    ['a gallery file with a line break', { type: 'gallery', images: [{ file: 'a\n\n<script>.jpg' }] }, 'unsafe image filename'],
    ['an image file', { type: 'image', file: 'a"b.jpg' }, 'unsafe image filename'],
    ['a figure backdrop', { type: 'figure', svg: '<svg/>', base: { file: 'a<b.png' } }, 'unsafe figure image filename']
  ]
  for (const [title, block, message] of refused) {
    await t.test(`refused: ${title}`, async () => {
      assert.throws(() => validateDoc({ blocks: [block] }), { status: 400, message })
      const { fake, posts } = setup()
      const before = fake.commitsOf('ada', 'blog').length
      await assert.rejects(posts.publishBlocks('trip', { version: 1, blocks: [block] }, { title: 'T' }), { status: 400 })
      assert.equal(fake.commitsOf('ada', 'blog').length, before)
    })
  }
  const kept = ['my photo (1).jpg', 'a)b.jpg', 'ü*_[x].jpg', "it's.jpg"]
  for (const file of kept) {
    await t.test(`kept: ${file}`, async () => {
      const { read, posts } = setup()
      await posts.publishBlocks('trip', { version: 1, blocks: [{ id: 'g', type: 'gallery', images: [{ file, alt: 'A [b] \\' }] }, { id: 't', type: 'text', html: 'After' }] }, { title: 'T' })
      const html = md.render(split(read('src/content/blog/trip.md')).body)
      const doc = new JSDOM(html).window.document
      const img = doc.querySelector('img')
      assert.equal(decodeURIComponent(img.getAttribute('src')), `./_images/trip/${file}`, html)
      assert.equal(img.getAttribute('alt'), 'A b')
      // The image line is one image and nothing after it; the next block follows.
      assert.deepEqual([...doc.body.children].map(e => e.outerHTML.replace(/<img[^>]*>/, '<img>')), ['<p><img></p>', '<p>After</p>'])
    })
  }
})
