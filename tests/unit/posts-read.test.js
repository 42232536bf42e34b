import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeGithub } from '../../src/core/repo/github.js'
import { makePosts } from '../../src/core/repo/posts.js'
import { localSlugs } from '../../src/core/local/local-slugs.js'
import { makeMemoryStorage } from '../../src/core/local/storage.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles, TRIP_BODY } from '../fixtures/posts/blog.js'

const TOKEN = 'ghp_ada'
const NOW = new Date('2025-03-04T10:00:00.000Z')

function setup ({ files = blogFiles(), request, inlineLimit, localSlugs } = {}) {
  const fake = makeFakeGithub(inlineLimit ? { inlineLimit } : {})
  fake.addUser({ login: 'ada', token: TOKEN })
  fake.addRepo({ owner: 'ada', name: 'blog', files })
  const gh = makeGithub({ owner: 'ada', repo: 'blog', branch: 'main', token: TOKEN }, request ? request(fake) : fake.fetch)
  fake.clearRequests()
  return { fake, gh, posts: makePosts(gh, { now: () => NOW, ...(localSlugs ? { localSlugs } : {}) }) }
}

const contents = path => `GET /repos/ada/blog/contents/${path}?ref=main`

test('listPosts: one row per post file, newest first, read from the front matter', async () => {
  const { fake, posts } = setup()
  const rows = await posts.listPosts()
  assert.deepEqual(rows, [
    { slug: 'later', title: 'Later', date: '2024-05-01', draft: true, publishAt: '2030-01-01T09:00:00.000Z', tags: [], series: '', seriesPart: null, photoCount: 0 },
    { slug: 'trip', title: 'Trip', date: '2024-03-01', draft: false, publishAt: '', tags: ['travel', 'sea'], series: '', seriesPart: null, photoCount: 0 },
    { slug: 'old', title: 'Old times', date: '2023-01-05', draft: false, publishAt: '', tags: ['notes'], series: '', seriesPart: null, photoCount: 0 },
    { slug: 'scratch', title: 'scratch.md', date: '', draft: false, publishAt: '', tags: [], series: '', seriesPart: null, photoCount: 0 }
  ])
  // The folders and the .txt file fall away without a read.
  assert.equal(fake.sequence()[0], contents('src/content/blog'))
  assert.deepEqual(fake.sequence().slice(1).sort(), [
    contents('src/content/blog/later.md'),
    contents('src/content/blog/old.md'),
    contents('src/content/blog/scratch.md'),
    contents('src/content/blog/trip.md')
  ])
})

test('listPosts keeps its rows: an unchanged folder is a free 304, only changed files are read, and our own commit reads afresh', async () => {
  const { fake, gh, posts } = setup()
  const first = await posts.listPosts()
  const remaining = () => fake.state.rate.remaining
  const cases = [
    {
      title: 'nothing changed',
      change: async () => {},
      expect: [[contents('src/content/blog'), 304, true]],
      rows: () => first
    },
    {
      title: 'another writer edits one post',
      change: async () => fake.writeFiles('ada', 'blog', { 'src/content/blog/old.md': '---\ntitle: "Old & <new>"\ndate: 2023-01-05\n---\nBody\n' }),
      expect: [[contents('src/content/blog'), 200, true], [contents('src/content/blog/old.md'), 200, true]],
      rows: () => first.map(r => (r.slug === 'old' ? { ...r, title: 'Old & <new>', tags: [] } : r))
    },
    {
      title: 'our own commit adds a post',
      change: async () => gh.commitMany([{ path: 'src/content/blog/fresh.md', content: '---\ntitle: Fresh\ndate: 2025-01-01\n---\n' }], 'studio: publish fresh'),
      expect: [[contents('src/content/blog'), 200, false], [contents('src/content/blog/fresh.md'), 200, false]],
      rows: () => [{ slug: 'fresh', title: 'Fresh', date: '2025-01-01', draft: false, publishAt: '', tags: [], series: '', seriesPart: null, photoCount: 0 },
        ...first.map(r => (r.slug === 'old' ? { ...r, title: 'Old & <new>', tags: [] } : r))]
    },
    {
      title: 'a post is deleted by another writer',
      change: async () => fake.writeFiles('ada', 'blog', { 'src/content/blog/trip.md': null }),
      expect: [[contents('src/content/blog'), 200, true]],
      rows: () => [{ slug: 'fresh', title: 'Fresh', date: '2025-01-01', draft: false, publishAt: '', tags: [], series: '', seriesPart: null, photoCount: 0 },
        ...first.filter(r => r.slug !== 'trip').map(r => (r.slug === 'old' ? { ...r, title: 'Old & <new>', tags: [] } : r))]
    }
  ]
  for (const c of cases) {
    await c.change()
    fake.clearRequests()
    const before = remaining()
    const rows = await posts.listPosts()
    assert.deepEqual(fake.requests.map(r => [`${r.method} ${r.path}`, r.status, 'if-none-match' in r.headers]), c.expect, `${c.title}: [request, status, conditional]`)
    assert.equal(before - remaining(), fake.requests.filter(r => r.status !== 304).length, `${c.title}: a 304 spends no rate limit`)
    assert.deepEqual(rows, c.rows(), c.title)
    // A caller changing its rows must not change the next list.
    rows[0].tags.push('changed by a caller')
  }
})

test('listPosts: row fields follow the file exactly', async () => {
  const gallery = '<!-- gallery:start -->\n![a](/x/1.jpg)\n![b](/x/2.jpg)\n<!-- gallery:end -->\n'
  const cases = [
    ['draft is true only when the file says true', '---\ntitle: "A"\ndraft: "true"\n---\n\nx\n', { draft: false }],
    ['an empty title lists under the file name', '---\ntitle: ""\n---\n\nx\n', { title: 'a.md' }],
    ['a bare tag reads as a list of one', '---\ntags: travel\n---\n\nx\n', { tags: ['travel'] }],
    ['a series part that is not a number is null', '---\nseries: "Trips"\nseriesPart: two\n---\n\nx\n', { series: 'Trips', seriesPart: null }],
    ['a numeric series part is a number', '---\nseries: "Trips"\nseriesPart: 3\n---\n\nx\n', { seriesPart: 3 }],
    ['photos are counted between the gallery markers', '---\ntitle: "A"\n---\n\n' + gallery, { photoCount: 2 }],
    ['a hand-written block list of tags is read', '---\ntags:\n  - a\n  - b\n---\n\nx\n', { tags: ['a', 'b'] }]
  ]
  for (const [name, file, expected] of cases) {
    const { posts } = setup({ files: { 'src/content/blog/a.md': file } })
    const [row] = await posts.listPosts()
    for (const [key, value] of Object.entries(expected)) assert.deepEqual(row[key], value, `${name}: ${key}`)
  }
})

test('listPosts: equal dates keep the listing order, and an empty date sorts last', async () => {
  const post = date => `---\ntitle: "x"\n${date ? `date: ${date}\n` : ''}---\n\nx\n`
  const { posts } = setup({
    files: {
      'src/content/blog/a.md': post(''),
      'src/content/blog/b.md': post('2024-01-01'),
      'src/content/blog/c.md': post('2024-02-01'),
      'src/content/blog/d.md': post('2024-01-01'),
      'src/content/blog/e.md': post('')
    }
  })
  assert.deepEqual((await posts.listPosts()).map(r => r.slug), ['c', 'b', 'd', 'a', 'e'])
})

test('listPosts reads at most eight files at once', async () => {
  let inFlight = 0
  let most = 0
  const counting = fake => async (...args) => {
    inFlight++
    most = Math.max(most, inFlight)
    try { return await fake.fetch(...args) } finally { inFlight-- }
  }
  const files = {}
  for (let i = 1; i <= 19; i++) files[`src/content/blog/p${String(i).padStart(2, '0')}.md`] = `---\ntitle: "P${i}"\ndate: 2024-01-${String(i).padStart(2, '0')}\n---\n\nx\n`
  const { fake, posts } = setup({ files, request: counting })
  const rows = await posts.listPosts()
  assert.equal(rows.length, 19)
  assert.equal(rows[0].slug, 'p19')
  assert.equal(most, 8)
  assert.equal(fake.requests.length, 20)
})

test('listPosts: a file that vanishes between the listing and its read gives no row', async () => {
  const { fake, posts } = setup()
  fake.onRequest(record => {
    if (record.route.endsWith('/contents/src/content/blog/old.md')) fake.writeFiles('ada', 'blog', { 'src/content/blog/old.md': null })
  })
  assert.deepEqual((await posts.listPosts()).map(r => r.slug), ['later', 'trip', 'scratch'])
})

test('getPost: the post record with its photo folder, or null', async () => {
  const { fake, posts } = setup()
  const post = await posts.getPost('trip')
  assert.equal(post.slug, 'trip')
  assert.deepEqual(post.data, { title: 'Trip', description: 'A week by the sea', date: '2024-03-01', tags: ['travel', 'sea'], accent: '#ff8800', layout: 'wide' })
  assert.equal(post.body, '\n' + TRIP_BODY, 'the body after the closing line, blank line included')
  assert.match(post.sha, /^[0-9a-f]{40}$/)
  assert.deepEqual(post.photos.map(({ name, path, type }) => ({ name, path, type })), [
    { name: 'gallery-1.jpg', path: 'src/content/blog/_images/trip/gallery-1.jpg', type: 'file' },
    { name: 'meta.json', path: 'src/content/blog/_images/trip/meta.json', type: 'file' }
  ])
  assert.deepEqual(fake.sequence(), [contents('src/content/blog/trip.md'), contents('src/content/blog/_images/trip')])

  fake.clearRequests()
  assert.equal(await posts.getPost('missing'), null)
  assert.deepEqual(fake.sequence(), [contents('src/content/blog/missing.md')], 'no photo listing for an absent post')
})

test('a post file with Windows line ends, mixed line ends or a byte-order mark keeps its front matter', async () => {
  const cases = [
    ['Windows line ends', '---\r\ntitle: "T"\r\ndate: 2024-01-02\r\n---\r\n\r\nBody\r\nmore\r\n'],
    ['mixed line ends', '---\ntitle: "T"\r\ndate: 2024-01-02\r\n---\r\n\r\nBody\nmore\r\n'],
    ['a byte-order mark', '\uFEFF---\ntitle: "T"\ndate: 2024-01-02\n---\n\nBody\nmore\n'],
    ['old Mac line ends', '---\rtitle: "T"\rdate: 2024-01-02\r---\r\rBody\rmore\r']
  ]
  for (const [name, file] of cases) {
    const { posts } = setup({ files: { 'src/content/blog/a.md': file } })
    const post = await posts.getPost('a')
    assert.deepEqual(post.data, { title: 'T', date: '2024-01-02' }, name)
    assert.equal(post.body, '\nBody\nmore\n', name)
    const [row] = await posts.listPosts()
    assert.equal(row.title, 'T', name)
  }
})

test('getPostBlocks: the sidecar with read-back image addresses', async () => {
  const { fake, posts } = setup()
  const answer = await posts.getPostBlocks('trip')
  assert.equal(answer.source, 'sidecar')
  assert.equal(answer.data.title, 'Trip')
  const blocks = answer.doc.blocks
  assert.equal(blocks[1].src, '/images/posts/trip/b2.jpg', 'image with a file')
  assert.equal(blocks[2].src, undefined, 'an image by url gets no src')
  assert.equal(blocks[4].base.src, '/images/posts/trip/figure-base-5.png', 'figure backdrop with a file')
  assert.deepEqual(blocks[3], { id: 'b4', type: 'gallery', images: [{ file: 'gallery-1.jpg', alt: 'Boat' }] })
  assert.deepEqual(fake.sequence(), [
    contents('src/content/blog/trip.md'),
    contents('src/content/blog/_images/trip'),
    contents('src/content/blog/_blocks/trip.json')
  ])
})

test('getPostBlocks: a figure backdrop still holding image data gets no read-back address', async () => {
  const sidecar = JSON.stringify({ version: 1, blocks: [{ type: 'figure', svg: '<svg/>', base: { file: 'f.png', base64: 'data:image/png;base64,AA==' } }] })
  const { posts } = setup({ files: { 'src/content/blog/f.md': '---\ntitle: "F"\n---\n\nx\n', 'src/content/blog/_blocks/f.json': sidecar } })
  const { doc } = await posts.getPostBlocks('f')
  assert.equal(doc.blocks[0].base.src, undefined)
})

test('getPostBlocks: a post without a sidecar opens as one sanitised raw block', async () => {
  const { posts } = setup()
  const answer = await posts.getPostBlocks('old')
  assert.equal(answer.source, 'legacy')
  assert.deepEqual(answer.data, { title: 'Old times', date: '2023-01-05', tags: ['notes'] })
  const [block] = answer.doc.blocks
  assert.equal(answer.doc.blocks.length, 1)
  assert.equal(block.id, 'legacy')
  assert.equal(block.type, 'raw')
  assert.ok(block.content.startsWith('\n> A quote\n'), 'Markdown kept as written')
  assert.doesNotMatch(block.content, /<script|onclick/i)
  assert.equal(await posts.getPostBlocks('missing'), null)
})

test('getPostBlocks: a damaged sidecar fails with the parser’s reason', async () => {
  const cases = [
    ['{"version": 1, "blocks": [', /not valid JSON/],
    ['{"version": 1}', /holds no block list/],
    ['null', /holds no block list/]
  ]
  for (const [sidecar, message] of cases) {
    const { posts } = setup({ files: { 'src/content/blog/x.md': '---\ntitle: "X"\n---\n\nx\n', 'src/content/blog/_blocks/x.json': sidecar } })
    await assert.rejects(posts.getPostBlocks('x'), err => err.status === 422 && err.code === 'BAD_SIDECAR' && message.test(err.message), sidecar)
  }
})

test('a post file over the inline limit is read whole through its blob', async () => {
  const body = 'Long text. '.repeat(40) + '\n'
  const { fake, posts } = setup({ inlineLimit: 64, files: { 'src/content/blog/big.md': `---\ntitle: "Big"\n---\n\n${body}` } })
  const post = await posts.getPost('big')
  assert.equal(post.body, '\n' + body)
  assert.ok(fake.sequence().some(line => line.includes('/git/blobs/')))
})

test('suggestSlug and uniqueSlug: the first free slug, tried one after the other', async () => {
  const files = {
    'src/content/blog/notes.md': 'x',
    'src/content/blog/notes-2.md': 'x',
    'src/content/blog/untitled.md': 'x',
    // A deleted post's images that another post still shows keep their slug taken.
    'public/images/posts/gone/b1.jpg': 'x',
    'src/content/blog/_images/photos/p.jpg': 'x',
    ['src/content/blog/' + 'a'.repeat(60) + '.md']: 'x'
  }
  // Slugs whose work is kept only on this device: a block draft of an
  // unpublished post, and the provisional slot's own name.
  const local = ['draft-only', 'notes-3', '__untitled__']
  const { fake, posts } = setup({ files, localSlugs: async () => local })
  const cases = [
    [() => posts.suggestSlug('Notes'), 'notes-4'],
    [() => posts.suggestSlug('Draft only'), 'draft-only-2'],
    [() => posts.suggestSlug('__untitled__'), '__untitled__-2'],
    [() => posts.suggestSlug('Fresh idea'), 'fresh-idea'],
    [() => posts.suggestSlug(''), 'untitled-2'],
    [() => posts.suggestSlug('   '), 'untitled-2'],
    [() => posts.suggestSlug('?!'), 'post'],
    [() => posts.suggestSlug('Gone'), 'gone-2'],
    [() => posts.suggestSlug('Photos'), 'photos-2'],
    [() => posts.suggestSlug('A'.repeat(70)), 'a'.repeat(58) + '-2'],
    [() => posts.uniqueSlug('notes'), 'notes-4'],
    [() => posts.uniqueSlug('notes-2'), 'notes-2-2']
  ]
  for (const [run, expected] of cases) {
    fake.clearRequests()
    assert.equal(await run(), expected)
    // The folders that hold posts and post images, never the whole tree.
    assert.deepEqual(fake.sequence(), [
      contents('src/content/blog'),
      contents('src/content/blog/_blocks'),
      contents('src/content/blog/_images'),
      contents('public/images/posts')
    ], 'four folder listings however many candidates')
  }
})

test('a free slug avoids the local block drafts and conversations of this device', async () => {
  const storage = makeMemoryStorage()
  await storage.put('blockdrafts', { id: 'trip-notes', doc: { version: 1, blocks: [] } })
  await storage.put('threads', { id: 'tide', turns: [] })
  await storage.put('blockdrafts', { id: '__untitled__', doc: { version: 1, blocks: [] } })
  const { posts } = setup({ localSlugs: () => localSlugs(storage) })
  assert.equal(await posts.suggestSlug('Trip notes'), 'trip-notes-2')
  assert.equal(await posts.suggestSlug('Tide'), 'tide-2')
  assert.equal(await posts.suggestSlug('Fresh'), 'fresh')
  // Copies choose their slug the same way.
  await storage.put('blockdrafts', { id: 'trip-copy', doc: { version: 1, blocks: [] } })
  assert.equal((await posts.duplicatePost('trip')).slug, 'trip-copy-2')
})

test('listMediaImages: the images one folder under the public image folder, grouped and ordered', async () => {
  const { fake, posts } = setup({
    files: {
      'public/images/posts/zeta/b.PNG': { base64: 'AAAA' },
      'public/images/posts/zeta/a.jpeg': 'x',
      'public/images/posts/alpha/c.webp': 'xyz',
      'public/images/posts/alpha/d.svg': '<svg/>',
      'public/images/posts/alpha/e.avif': 'x',
      'public/images/posts/alpha/f.gif': 'x',
      'public/images/posts/alpha/notes.txt': 'x',
      'public/images/posts/alpha/jpg': 'x',
      'public/images/posts/loose.jpg': 'x',
      'public/images/posts/alpha/deeper/g.jpg': 'x',
      'public/images/other/h.jpg': 'x',
      'src/content/blog/_images/alpha/i.jpg': 'x'
    }
  })
  assert.deepEqual(await posts.listMediaImages(), [
    {
      slug: 'alpha',
      images: [
        { slug: 'alpha', file: 'c.webp', url: '/images/posts/alpha/c.webp', size: 3 },
        { slug: 'alpha', file: 'd.svg', url: '/images/posts/alpha/d.svg', size: 6 },
        { slug: 'alpha', file: 'e.avif', url: '/images/posts/alpha/e.avif', size: 1 },
        { slug: 'alpha', file: 'f.gif', url: '/images/posts/alpha/f.gif', size: 1 }
      ]
    },
    {
      slug: 'zeta',
      images: [
        { slug: 'zeta', file: 'a.jpeg', url: '/images/posts/zeta/a.jpeg', size: 1 },
        { slug: 'zeta', file: 'b.PNG', url: '/images/posts/zeta/b.PNG', size: 3 }
      ]
    }
  ])
  assert.equal(fake.requests.length, 2, 'the branch reference and one recursive tree')
})

test('getTopics: the parsed topic list, empty when the file is absent, an error when it is not JSON', async () => {
  const topics = [{ tag: 'travel', name: 'Travel' }]
  assert.deepEqual(await setup({ files: { 'src/data/topics.json': JSON.stringify(topics) } }).posts.getTopics(), topics)
  assert.deepEqual(await setup({ files: { 'README.md': 'x' } }).posts.getTopics(), [])
  await assert.rejects(setup({ files: { 'src/data/topics.json': '[{"tag":' } }).posts.getTopics(), SyntaxError)
})

test('every operation refuses an unsafe slug before any request', async () => {
  const { fake, posts } = setup()
  const doc = { version: 1, blocks: [] }
  const operations = [
    ['getPost', s => posts.getPost(s)],
    ['getPostBlocks', s => posts.getPostBlocks(s)],
    ['publishBlocks', s => posts.publishBlocks(s, doc, { title: 'T' })],
    ['takedownPost', s => posts.takedownPost(s)],
    ['republishPost', s => posts.republishPost(s)],
    ['updatePost', s => posts.updatePost(s, { title: 'T' })],
    ['duplicatePost', s => posts.duplicatePost(s)],
    ['deletePost', s => posts.deletePost(s)],
    ['uniqueSlug', s => posts.uniqueSlug(s)]
  ]
  // As the router hands them over, already percent-decoded, or not decodable.
  const slugs = ['..', '../trip', 'a/b', 'a%2Fb', 'trip/../../README', '.', '', '-trip', 'Trip', 'trip.md', 'a'.repeat(61), 'tr ip', undefined]
  for (const [name, run] of operations) {
    for (const slug of slugs) {
      await assert.rejects(run(slug), err => err.status === 400 && err.code === 'BAD_SLUG', `${name}(${slug})`)
    }
  }
  assert.deepEqual(fake.requests, [])
})
