import { test } from 'node:test'
import assert from 'node:assert/strict'
import * as yaml from 'js-yaml'
import MarkdownIt from 'markdown-it'
import { makeGithub } from '../../src/core/repo/github.js'
import { makePosts } from '../../src/core/repo/posts.js'
import { parse } from '../../src/core/post/front-matter.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles, JPEG_A, JPEG_B, PNG } from '../fixtures/posts/blog.js'

const TOKEN = 'ghp_ada'
const NOW = new Date('2025-03-04T10:00:00.000Z')
const md = new MarkdownIt({ html: true })

function setup ({ files = blogFiles(), inlineLimit } = {}) {
  const fake = makeFakeGithub(inlineLimit ? { inlineLimit } : {})
  fake.addUser({ login: 'ada', token: TOKEN })
  fake.addRepo({ owner: 'ada', name: 'blog', files })
  const gh = makeGithub({ owner: 'ada', repo: 'blog', branch: 'main', token: TOKEN }, fake.fetch)
  fake.clearRequests()
  const read = path => fake.readFile('ada', 'blog', path)
  return { fake, gh, read, posts: makePosts(gh, { now: () => NOW }) }
}

// The tree the commit wrote: its entries' paths in order, deletions marked.
function committedTree (fake) {
  const trees = fake.requests.filter(r => r.method === 'POST' && r.route.endsWith('/git/trees'))
  return trees[trees.length - 1].body.tree.map(e => (e.sha === null ? `delete ${e.path}` : e.path))
}
// The request lines with object ids replaced, so sequences read as the calls
// they are. Blobs upload while the head is read, so that stretch of a commit
// (up to its tree) is compared in sorted order.
function calls (fake) {
  const lines = fake.sequence().map(line => line.replace(/[0-9a-f]{40}/g, '<sha>'))
  const firstGit = lines.findIndex(l => l.includes('/git/'))
  const tree = lines.indexOf('POST /repos/ada/blog/git/trees')
  if (firstGit === -1 || tree < firstGit) return lines
  return [...lines.slice(0, firstGit), ...lines.slice(firstGit, tree).sort(), ...lines.slice(tree)]
}
// A commit of `blobs` uploaded files (small text files travel inside the tree).
const commitCalls = (blobs = 0) => [
  'GET /repos/ada/blog/git/commits/<sha>',
  'GET /repos/ada/blog/git/ref/heads/main',
  ...Array(blobs).fill('POST /repos/ada/blog/git/blobs'),
  'POST /repos/ada/blog/git/trees',
  'POST /repos/ada/blog/git/commits',
  'PATCH /repos/ada/blog/git/refs/heads/main'
]
const lastMessage = fake => fake.commitsOf('ada', 'blog')[0].message
const commitCount = fake => fake.commitsOf('ada', 'blog').length

// The blog reads the front matter with a real YAML reader and renders the body
// with a CommonMark renderer: both must see what the studio meant.
function checkPostFile (file) {
  const { data, body } = parse(file)
  const frontMatter = file.slice(4, file.indexOf('\n---\n'))
  for (const schema of [yaml.CORE_SCHEMA, yaml.YAML11_SCHEMA]) {
    const theirs = yaml.load(frontMatter, { schema }) ?? {}
    for (const [key, value] of Object.entries(theirs)) {
      if (value instanceof Date) theirs[key] = data[key].length === 10 ? value.toISOString().slice(0, 10) : value.toISOString()
    }
    assert.deepEqual(theirs, data, file)
  }
  return { data, body, html: md.render(body) }
}

const rejectsWith = (promise, status, pattern) => assert.rejects(promise, err => {
  assert.equal(err.status, status)
  if (pattern) assert.match(err.message, pattern)
  return true
})

// ---- publish ---------------------------------------------------------------------

const SEA_DOC = {
  version: 1,
  title: 'not kept in the sidecar',
  blocks: [
    { id: 'b1', type: 'heading', level: 2, text: 'Hello <there>' },
    { id: 'b2', type: 'text', html: 'A <strong>bold</strong> claim<sup class="fn-ref" data-fn="c1">1</sup>' },
    { id: 'b3', type: 'image', base64: JPEG_A, file: 'b3.jpg', alt: 'Sea "view"', src: '/images/posts/sea/b3.jpg' },
    { id: 'b4', type: 'image', file: 'old.jpg', alt: 'Old', src: '/images/posts/sea/old.jpg' },
    { id: 'b5', type: 'gallery', images: [{ base64: JPEG_B, alt: 'One' }, { file: 'gallery-2.jpg', alt: 'Two' }] },
    { id: 'b6', type: 'figure', svg: '<svg viewBox="0 0 10 10"><script>alert(1)</script><circle r="1"/></svg>', base: { base64: `data:image/png;base64,${PNG}`, alt: 'Map' } },
    { id: 'b7', type: 'text', html: '', ph: 'Say why it matters' }
  ]
}
const SEA_META = {
  title: 'Sea "days"', description: '', tags: ['travel'], accent: '',
  citations: [{ id: 'c1', text: 'Smith, <b>Owls</b>, 2020' }, { text: 'no id' }]
}

test('publishBlocks: one commit of the post file, the sidecar and the new images, in that order', async () => {
  const { fake, read, posts } = setup()
  const answer = await posts.publishBlocks('sea', SEA_DOC, SEA_META)
  assert.deepEqual(Object.keys(answer), ['slug', 'url', 'commit'])
  assert.equal(answer.slug, 'sea')
  assert.equal(answer.url, '/blog/sea/')
  assert.equal(answer.commit, fake.headOf('ada', 'blog'))
  assert.equal(lastMessage(fake), 'studio: publish sea')
  assert.deepEqual(calls(fake), [
    // Fresh images first look at what the post's folders already hold.
    'GET /repos/ada/blog/contents/public/images/posts/sea?ref=main',
    'GET /repos/ada/blog/contents/src/content/blog/_images/sea?ref=main',
    'GET /repos/ada/blog/contents/src/content/blog/sea.md?ref=main',
    ...commitCalls(3)
  ], 'the image folders and the post file are read, then the commit')
  assert.deepEqual(committedTree(fake), [
    'src/content/blog/sea.md',
    'src/content/blog/_blocks/sea.json',
    'public/images/posts/sea/b3.jpg',
    'src/content/blog/_images/sea/gallery-1.jpg',
    'public/images/posts/sea/figure-base-6.png'
  ])
  assert.equal(fake.readBase64('ada', 'blog', 'public/images/posts/sea/b3.jpg'), JPEG_A)
  assert.equal(fake.readBase64('ada', 'blog', 'src/content/blog/_images/sea/gallery-1.jpg'), JPEG_B)
  assert.equal(fake.readBase64('ada', 'blog', 'public/images/posts/sea/figure-base-6.png'), PNG)

  const file = read('src/content/blog/sea.md')
  assert.ok(file.startsWith([
    '---',
    'title: "Sea \\"days\\""',
    'description: "Sea \\"days\\""',
    'date: 2025-03-04',
    'tags: ["travel"]',
    'citations: [{"id":"c1","text":"Smith, <b>Owls</b>, 2020"}]',
    'accent: "#2dd4bf"',
    '---',
    '',
    '## Hello &lt;there&gt;\n'
  ].join('\n')), file)
  const { html } = checkPostFile(file)
  assert.match(html, /<h2>Hello &lt;there&gt;<\/h2>/)
  assert.match(html, /<p>A <strong>bold<\/strong> claim\[\^c1\]<\/p>/)
  assert.match(html, /<figure><img src="\/images\/posts\/sea\/b3\.jpg" alt="Sea &quot;view&quot;" loading="lazy"><\/figure>/)
  assert.match(html, /<img src="\/images\/posts\/sea\/old\.jpg" alt="Old"/)
  assert.match(html, /<img src="\.\/_images\/sea\/gallery-1\.jpg" alt="One">/)
  assert.match(html, /<img src="\.\/_images\/sea\/gallery-2\.jpg" alt="Two">/)
  assert.match(html, /<img src="\/images\/posts\/sea\/figure-base-6\.png" alt="Map" loading="lazy"><svg/)
  assert.doesNotMatch(html, /<script|alert/)
  assert.match(file, /\n\[\^c1\]: Smith, <b>Owls<\/b>, 2020\n$/)

  const sidecarText = read('src/content/blog/_blocks/sea.json')
  assert.doesNotMatch(sidecarText, /base64|"src"/)
  assert.ok(!sidecarText.endsWith('\n'))
  assert.deepEqual(JSON.parse(sidecarText), {
    version: 1,
    blocks: [
      SEA_DOC.blocks[0],
      SEA_DOC.blocks[1],
      { id: 'b3', type: 'image', file: 'b3.jpg', alt: 'Sea "view"' },
      { id: 'b4', type: 'image', file: 'old.jpg', alt: 'Old' },
      { id: 'b5', type: 'gallery', images: [{ file: 'gallery-1.jpg', alt: 'One' }, { file: 'gallery-2.jpg', alt: 'Two' }] },
      { ...SEA_DOC.blocks[5], base: { file: 'figure-base-6.png', alt: 'Map' } },
      SEA_DOC.blocks[6]
    ]
  })
})

test('publishBlocks: a post reopened from its sidecar publishes back to the same files, with no image written again', async () => {
  const { fake, read, posts } = setup()
  await posts.publishBlocks('sea', SEA_DOC, SEA_META)
  const before = { post: read('src/content/blog/sea.md'), sidecar: read('src/content/blog/_blocks/sea.json') }
  const { doc, data } = await posts.getPostBlocks('sea')
  assert.equal(doc.blocks[2].src, '/images/posts/sea/b3.jpg')
  fake.clearRequests()
  await posts.publishBlocks('sea', doc, { ...data, citations: data.citations })
  assert.deepEqual(committedTree(fake), ['src/content/blog/sea.md', 'src/content/blog/_blocks/sea.json'])
  assert.equal(read('src/content/blog/_blocks/sea.json'), before.sidecar)
  assert.equal(read('src/content/blog/sea.md'), before.post)
})

test('publishBlocks: keys written into the file by hand survive a republish; an unreadable post is never written', async () => {
  const handWritten = '---\ntitle: "Old"\nlayout: "wide"\ncanonical: "https://elsewhere.example/sea"\n---\n\nOld body\n'
  const { fake, read, posts } = setup({ files: { ...blogFiles(), 'src/content/blog/sea.md': handWritten } })
  await posts.publishBlocks('sea', { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'New' }] }, { title: 'New' })
  const { data } = checkPostFile(read('src/content/blog/sea.md'))
  assert.equal(data.title, 'New')
  assert.equal(data.layout, 'wide')
  assert.equal(data.canonical, 'https://elsewhere.example/sea')

  fake.failNext({ method: 'GET', path: '/repos/ada/blog/contents/src/content/blog/sea.md' }, { status: 500, body: { message: 'Server Error' } })
  const head = fake.headOf('ada', 'blog')
  await assert.rejects(posts.publishBlocks('sea', { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'Newer' }] }, { title: 'Newer' }))
  assert.equal(fake.headOf('ada', 'blog'), head, 'nothing committed after a failed read')
})

test('publishBlocks: a go-live time schedules the post; one already past publishes it now', async () => {
  const doc = { version: 1, blocks: [{ type: 'text', html: 'Hi' }] }
  const cases = [
    ['a future go-live time', { title: 'S', publishAt: '2030-01-01T09:00:00.000Z' }, 'studio: schedule sea for 2030-01-01T09:00:00.000Z', { draft: true, publishAt: '2030-01-01T09:00:00.000Z' }],
    ['a go-live time already past', { title: 'S', publishAt: '2025-03-01T08:00:00.000Z' }, 'studio: publish sea', {}],
    ['a go-live time of this very moment', { title: 'S', publishAt: NOW.toISOString() }, 'studio: publish sea', {}],
    ['a hidden draft', { title: 'S', draft: true }, 'studio: publish sea', { draft: true }],
    ['an empty go-live time', { title: 'S', publishAt: '' }, 'studio: publish sea', {}]
  ]
  for (const [name, meta, message, expected] of cases) {
    const { fake, read, posts } = setup()
    await posts.publishBlocks('sea', doc, meta)
    assert.equal(lastMessage(fake), message, name)
    const { data } = checkPostFile(read('src/content/blog/sea.md'))
    assert.equal(data.draft, expected.draft, `${name}: draft`)
    assert.equal(data.publishAt, expected.publishAt, `${name}: publishAt`)
  }
})

test('publishBlocks: a document that fails validation writes nothing and makes no request', async () => {
  const image = fields => ({ version: 1, blocks: [{ type: 'text', html: 'ok' }, { type: 'image', alt: 'x', ...fields }] })
  const cases = [
    [image({ base64: JPEG_A, file: '../x.jpg' }), 'unsafe image filename'],
    [image({ base64: JPEG_A, file: 'a/b.jpg' }), 'unsafe image filename'],
    [image({ base64: JPEG_A, file: 'a\\b.jpg' }), 'unsafe image filename'],
    [image({ file: '..' }), 'unsafe image filename'],
    [{ version: 1, blocks: [{ type: 'gallery', images: [{ base64: JPEG_A, file: '../../README.md' }] }] }, 'unsafe image filename'],
    [{ version: 1, blocks: [{ type: 'figure', svg: '<svg/>', base: { file: '../f.png' } }] }, 'unsafe figure image filename'],
    [image({ url: 'https://elsewhere.example/x.jpg' }), 'image reference must be a site image path under /images/posts/ or an illustration URL'],
    [image({ base64: JPEG_A }), 'image with image data needs a filename'],
    [{ version: 1 }, 'block doc must have a blocks array'],
    [null, 'block doc must have a blocks array']
  ]
  const { fake, posts } = setup()
  for (const [doc, message] of cases) {
    await assert.rejects(posts.publishBlocks('sea', doc, { title: 'T' }), err => err.status === 400 && err.message === message, message)
  }
  assert.deepEqual(fake.requests, [])
})

// ---- take down and republish ----------------------------------------------------

test('take down and republish: one sha-guarded write of the same file with draft flipped', async () => {
  const cases = [
    {
      name: 'taking down a live post',
      slug: 'trip',
      run: posts => posts.takedownPost('trip'),
      answer: { slug: 'trip', draft: true },
      message: 'studio: take down trip',
      expect: data => assert.deepEqual(data, { title: 'Trip', description: 'A week by the sea', date: '2024-03-01', tags: ['travel', 'sea'], accent: '#ff8800', layout: 'wide', draft: true })
    },
    {
      name: 'taking down a scheduled post ends its schedule',
      slug: 'later',
      run: posts => posts.takedownPost('later'),
      answer: { slug: 'later', draft: true },
      message: 'studio: take down later',
      expect: data => assert.deepEqual(data, { title: 'Later', date: '2024-05-01', draft: true })
    },
    {
      name: 'taking down a post that went live on schedule',
      slug: 'went',
      run: posts => posts.setDraft('went', true),
      answer: { slug: 'went', draft: true },
      message: 'studio: take down went',
      // Left in place, the blog's hourly job would find the time passed and put it live again.
      expect: data => assert.deepEqual(data, { title: 'Went live', date: '2024-06-01', draft: true })
    },
    {
      name: 'republishing a scheduled post keeps its go-live time',
      slug: 'later',
      run: posts => posts.republishPost('later'),
      answer: { slug: 'later', draft: false },
      message: 'studio: republish later',
      expect: data => assert.deepEqual(data, { title: 'Later', date: '2024-05-01', publishAt: '2030-01-01T09:00:00.000Z' })
    },
    {
      name: 'republishing a post saved with mixed line ends',
      slug: 'old',
      run: posts => posts.setDraft('old', false),
      answer: { slug: 'old', draft: false },
      message: 'studio: republish old',
      expect: (data, body) => {
        assert.deepEqual(data, { title: 'Old times', date: '2023-01-05', tags: ['notes'] })
        assert.ok(body.startsWith('> A quote\n'), 'the front matter stays out of the body')
      }
    }
  ]
  for (const c of cases) {
    const files = { ...blogFiles(), 'src/content/blog/went.md': '---\ntitle: "Went live"\ndate: 2024-06-01\npublishAt: 2024-06-01T08:00:00.000Z\n---\n\nLive.\n' }
    const { fake, read, posts } = setup({ files })
    const path = `src/content/blog/${c.slug}.md`
    const sha = (await makeGithub({ owner: 'ada', repo: 'blog', token: TOKEN }, fake.fetch).getFile(path)).sha
    fake.clearRequests()
    const answer = await c.run(posts)
    assert.deepEqual({ slug: answer.slug, draft: answer.draft }, c.answer, c.name)
    assert.equal(answer.commit, fake.headOf('ada', 'blog'), c.name)
    assert.deepEqual(fake.sequence(), [
      `GET /repos/ada/blog/contents/${path}?ref=main`,
      `PUT /repos/ada/blog/contents/${path}`
    ], c.name)
    assert.equal(fake.requests[1].body.sha, sha, `${c.name}: the write carries the read sha`)
    assert.equal(lastMessage(fake), c.message, c.name)
    const { data, body } = checkPostFile(read(path))
    c.expect(data, body.replace(/^\n/, ''))
  }
})

test('take down: an absent post is "not found", and a file changed meanwhile is refused by GitHub', async () => {
  const { fake, read, posts } = setup()
  await rejectsWith(posts.takedownPost('missing'), 404, /^not found$/)
  assert.deepEqual(fake.sequence(), ['GET /repos/ada/blog/contents/src/content/blog/missing.md?ref=main'])

  const stop = fake.onRequest(record => {
    if (record.method === 'PUT') fake.writeFiles('ada', 'blog', { 'src/content/blog/trip.md': '---\ntitle: "Edited elsewhere"\n---\n\nNew.\n' })
  })
  await rejectsWith(posts.takedownPost('trip'), 409)
  stop()
  assert.match(read('src/content/blog/trip.md'), /Edited elsewhere/)
})

test('take down of a post over the inline limit keeps its whole body', async () => {
  const body = 'A long paragraph of text. '.repeat(60).trim() + '\n'
  const { fake, read, posts } = setup({ inlineLimit: 256, files: { 'src/content/blog/big.md': `---\ntitle: "Big"\n---\n\n${body}` } })
  await posts.takedownPost('big')
  assert.ok(fake.sequence().some(line => line.includes('/git/blobs/')), 'read through the blob')
  assert.equal(read('src/content/blog/big.md'), `---\ntitle: "Big"\ndraft: true\n---\n\n${body}`)
})

// ---- edit -----------------------------------------------------------------------

test('updatePost: the patch changes only its own fields', async () => {
  const base = { title: 'Trip', description: 'A week by the sea', date: '2024-03-01', tags: ['travel', 'sea'], accent: '#ff8800', image: '/images/posts/trip/b2.jpg', layout: 'wide' }
  const start = '---\ntitle: "Trip"\ndescription: "A week by the sea"\nimage: "/images/posts/trip/b2.jpg"\ndate: 2024-03-01\ntags: ["travel", "sea"]\naccent: "#ff8800"\nlayout: "wide"\n---\n\nBody.\n'
  const cases = [
    [{ title: 'New title' }, { ...base, title: 'New title' }, 'Body.\n'],
    [{ title: null, description: null }, base, 'Body.\n'],
    [{ description: 'Short', accent: '#000000', tags: ['a', 'b'] }, { ...base, description: 'Short', accent: '#000000', tags: ['a', 'b'] }, 'Body.\n'],
    [{ tags: [] }, { ...base, tags: [] }, 'Body.\n'],
    [{ image: '/images/posts/trip/other.jpg' }, { ...base, image: '/images/posts/trip/other.jpg' }, 'Body.\n'],
    [{ image: '' }, (({ image, ...rest }) => rest)(base), 'Body.\n'],
    [{ image: null }, (({ image, ...rest }) => rest)(base), 'Body.\n'],
    [{}, base, 'Body.\n'],
    [{ body: 'Rewritten.\n' }, base, 'Rewritten.\n'],
    [{ draft: true, publishAt: '2030-01-01T00:00:00.000Z', date: '1999-01-01', layout: 'narrow' }, base, 'Body.\n']
  ]
  for (const [patch, data, body] of cases) {
    const { fake, read, posts } = setup({ files: { 'src/content/blog/trip.md': start } })
    const answer = await posts.updatePost('trip', patch)
    assert.deepEqual(answer, { slug: 'trip', commit: fake.headOf('ada', 'blog') })
    assert.equal(lastMessage(fake), 'studio: edit trip')
    assert.deepEqual(fake.requests.map(r => r.method), ['GET', 'PUT'])
    assert.match(fake.requests[1].body.sha, /^[0-9a-f]{40}$/)
    const written = checkPostFile(read('src/content/blog/trip.md'))
    assert.deepEqual(written.data, data, JSON.stringify(patch))
    assert.equal(written.body, '\n' + body, JSON.stringify(patch))
  }
})

test('updatePost: tags that are not a list, or an absent post, write nothing', async () => {
  const { fake, posts } = setup()
  await rejectsWith(posts.updatePost('trip', { tags: 'travel, sea' }), 400, /list/)
  assert.deepEqual(fake.requests, [])
  await rejectsWith(posts.updatePost('missing', { title: 'x' }), 404, /^not found$/)
  assert.equal(fake.requests.filter(r => r.method !== 'GET').length, 0)
})

// ---- duplicate ------------------------------------------------------------------

test('duplicatePost: a hidden copy dated today, with its images copied and every image path pointing at the copy', async () => {
  const { fake, read, posts } = setup()
  const commitsBefore = commitCount(fake)
  const answer = await posts.duplicatePost('trip')
  assert.deepEqual(answer, { slug: 'trip-copy', from: 'trip', url: '/blog/trip-copy/', commit: fake.headOf('ada', 'blog') })
  assert.equal(commitCount(fake), commitsBefore + 1, 'one commit')
  assert.equal(lastMessage(fake), 'studio: duplicate trip \u2192 trip-copy')
  const contents = path => `GET /repos/ada/blog/contents/${path}?ref=main`
  assert.deepEqual(calls(fake), [
    contents('src/content/blog/trip.md'),
    contents('src/content/blog'),
    contents('src/content/blog/_blocks'),
    contents('src/content/blog/_images'),
    contents('public/images/posts'),
    contents('src/content/blog/_blocks/trip.json'),
    contents('src/content/blog/_images/trip'),
    contents('src/content/blog/_images/trip/gallery-1.jpg'),
    contents('src/content/blog/_images/trip/meta.json'),
    contents('public/images/posts/trip'),
    contents('public/images/posts/trip/b2.jpg'),
    contents('public/images/posts/trip/figure-base-5.png'),
    ...commitCalls(4)
  ])
  assert.deepEqual(committedTree(fake), [
    'src/content/blog/trip-copy.md',
    'src/content/blog/_blocks/trip-copy.json',
    'src/content/blog/_images/trip-copy/gallery-1.jpg',
    'src/content/blog/_images/trip-copy/meta.json',
    'public/images/posts/trip-copy/b2.jpg',
    'public/images/posts/trip-copy/figure-base-5.png'
  ])
  const copy = checkPostFile(read('src/content/blog/trip-copy.md'))
  assert.deepEqual(copy.data, { title: 'Trip (copy)', description: 'A week by the sea', date: '2025-03-04', tags: ['travel', 'sea'], accent: '#ff8800', layout: 'wide', draft: true })
  assert.doesNotMatch(copy.body, /posts\/trip\/|_images\/trip\//)
  assert.match(copy.html, /<img src="\/images\/posts\/trip-copy\/b2\.jpg" alt="Harbour"/)
  assert.match(copy.html, /<img src="\.\/_images\/trip-copy\/gallery-1\.jpg" alt="Boat">/)
  assert.equal(JSON.parse(read('src/content/blog/_blocks/trip-copy.json')).blocks[2].url, '/images/posts/trip-copy/b2.jpg')
  for (const [from, to] of [
    ['src/content/blog/_images/trip/gallery-1.jpg', 'src/content/blog/_images/trip-copy/gallery-1.jpg'],
    ['src/content/blog/_images/trip/meta.json', 'src/content/blog/_images/trip-copy/meta.json'],
    ['public/images/posts/trip/b2.jpg', 'public/images/posts/trip-copy/b2.jpg'],
    ['public/images/posts/trip/figure-base-5.png', 'public/images/posts/trip-copy/figure-base-5.png']
  ]) assert.equal(fake.readBase64('ada', 'blog', to), fake.readBase64('ada', 'blog', from), to)
  assert.equal(read('src/content/blog/trip.md'), blogFiles()['src/content/blog/trip.md'], 'the original is untouched')

  const reopened = await posts.getPostBlocks('trip-copy')
  assert.equal(reopened.doc.blocks[1].src, '/images/posts/trip-copy/b2.jpg')

  assert.equal((await posts.duplicatePost('trip')).slug, 'trip-copy-2')
  assert.equal(lastMessage(fake), 'studio: duplicate trip \u2192 trip-copy-2')
})

test('duplicatePost: names, dates and schedules of the copy', async () => {
  const cases = [
    ['later', 'later-copy', { title: 'Later (copy)', date: '2025-03-04', draft: true }, 'a scheduled post’s copy is a plain draft'],
    ['scratch', 'scratch-copy', { title: 'scratch (copy)', date: '2025-03-04', draft: true }, 'a post without a title is named after its slug'],
    ['old', 'old-times-copy', { title: 'Old times (copy)', date: '2025-03-04', tags: ['notes'], draft: true }, 'the new slug comes from the title']
  ]
  for (const [slug, newSlug, data, name] of cases) {
    const { fake, read, posts } = setup()
    assert.equal((await posts.duplicatePost(slug)).slug, newSlug, name)
    assert.deepEqual(committedTree(fake), [`src/content/blog/${newSlug}.md`], `${name}: no sidecar, no images`)
    assert.deepEqual(checkPostFile(read(`src/content/blog/${newSlug}.md`)).data, data, name)
  }
  const { posts } = setup()
  await rejectsWith(posts.duplicatePost('missing'), 404, /^not found$/)
})

// ---- delete ---------------------------------------------------------------------

test('deletePost: one commit removing the post, its photos, its sidecar and its images', async () => {
  const { fake, posts } = setup()
  const answer = await posts.deletePost('trip')
  assert.deepEqual(answer, { deleted: 'trip', commit: fake.headOf('ada', 'blog'), kept: [] })
  assert.equal(lastMessage(fake), 'studio: delete trip')
  assert.deepEqual(committedTree(fake), [
    'delete src/content/blog/trip.md',
    'delete src/content/blog/_images/trip/gallery-1.jpg',
    'delete src/content/blog/_images/trip/meta.json',
    'delete src/content/blog/_blocks/trip.json',
    'delete public/images/posts/trip/b2.jpg',
    'delete public/images/posts/trip/figure-base-5.png'
  ])
  assert.deepEqual(fake.listFiles('ada', 'blog').filter(p => p.includes('trip')), [])
  assert.equal(fake.requests.filter(r => r.route.endsWith('/git/blobs')).length, 0, 'a deletion makes no blob')
})

test('deletePost: a post without a sidecar or images deletes its file alone', async () => {
  const { fake, posts } = setup()
  await posts.deletePost('old')
  assert.deepEqual(committedTree(fake), ['delete src/content/blog/old.md'])
  assert.deepEqual(fake.sequence().slice(0, 4), [
    'GET /repos/ada/blog/contents/src/content/blog/old.md?ref=main',
    'GET /repos/ada/blog/contents/src/content/blog/_images/old?ref=main',
    'GET /repos/ada/blog/contents/src/content/blog/_blocks/old.json?ref=main',
    'GET /repos/ada/blog/contents/public/images/posts/old?ref=main'
  ])
  assert.ok(!fake.sequence().slice(4).some(l => l.includes('/contents/')), 'no other post is read when there are no images')
  await rejectsWith(posts.deletePost('old'), 404, /^not found$/)
})

test('deletePost keeps the images another post still shows', async () => {
  const files = {
    ...blogFiles(),
    'src/content/blog/summary.md': '---\ntitle: "Summary"\n---\n\n<figure><img src="/images/posts/trip/b2.jpg" alt="Harbour" loading="lazy"></figure>\n',
    'src/content/blog/recap.md': '---\ntitle: "Recap"\n---\n\nNothing here.\n',
    'src/content/blog/_blocks/recap.json': JSON.stringify({ version: 1, blocks: [{ type: 'gallery', images: [{ file: 'x.jpg' }] }, { type: 'raw', content: '![Boat](../_images/trip/gallery-1.jpg)' }] })
  }
  const { fake, posts } = setup({ files })
  const answer = await posts.deletePost('trip')
  assert.deepEqual(answer.kept, ['src/content/blog/_images/trip/gallery-1.jpg', 'public/images/posts/trip/b2.jpg'])
  assert.deepEqual(committedTree(fake), [
    'delete src/content/blog/trip.md',
    'delete src/content/blog/_images/trip/meta.json',
    'delete src/content/blog/_blocks/trip.json',
    'delete public/images/posts/trip/figure-base-5.png'
  ])
  assert.deepEqual(fake.listFiles('ada', 'blog').filter(p => p.includes('/trip')), [
    'public/images/posts/trip/b2.jpg',
    'src/content/blog/_images/trip/gallery-1.jpg'
  ])
  // A new post of the same name must not overwrite the kept files.
  assert.equal(await posts.suggestSlug('Trip'), 'trip-2')
})

test('deletePost: what counts as another post showing an image', async () => {
  const cases = [
    ['an img tag in a body', { 'src/content/blog/other.md': '<img src="/images/posts/trip/b2.jpg">' }, true],
    ['a Markdown image in a body', { 'src/content/blog/other.md': '![x](/images/posts/trip/b2.jpg)' }, true],
    ['a full site address', { 'src/content/blog/other.md': 'https://ada.example/images/posts/trip/b2.jpg' }, true],
    ['a sidecar url', { 'src/content/blog/other.md': 'x', 'src/content/blog/_blocks/other.json': '{"blocks":[{"type":"image","url":"/images/posts/trip/b2.jpg"}]}' }, true],
    ['a sidecar with escaped slashes', { 'src/content/blog/other.md': 'x', 'src/content/blog/_blocks/other.json': '{"url":"\\/images\\/posts\\/trip\\/b2.jpg"}' }, true],
    ['a longer file name', { 'src/content/blog/other.md': '/images/posts/trip/b2.jpg.bak and /images/posts/trip/b2.jpgx' }, false],
    ['the same file of another post', { 'src/content/blog/other.md': '/images/posts/trip-2/b2.jpg' }, false],
    ['a file that is not a post', { 'src/content/blog/notes.txt': '/images/posts/trip/b2.jpg' }, false],
    ['the deleted post’s own sidecar', {}, false]
  ]
  for (const [name, extra, kept] of cases) {
    const { fake, posts } = setup({ files: { ...blogFiles(), ...extra } })
    await posts.deletePost('trip')
    assert.equal(fake.readBase64('ada', 'blog', 'public/images/posts/trip/b2.jpg') !== null, kept, name)
  }
})

test('no operation writes back a post it failed to read', async () => {
  const operations = [
    ['take down', posts => posts.takedownPost('trip')],
    ['republish', posts => posts.republishPost('trip')],
    ['edit', posts => posts.updatePost('trip', { title: 'New' })],
    ['duplicate', posts => posts.duplicatePost('trip')],
    ['delete', posts => posts.deletePost('trip')]
  ]
  const failures = [
    ['the contents read fails', { method: 'GET', path: '/repos/ada/blog/contents/src/content/blog/trip.md' }, { status: 500, body: { message: 'Server Error' } }, 500],
    ['the contents read is cut off', { method: 'GET', path: '/repos/ada/blog/contents/src/content/blog/trip.md' }, { network: true }, undefined],
    // Over the inline limit the data comes from the blob; losing that read must not empty the post.
    ['the blob read of a large post fails', { method: 'GET', path: '/repos/ada/blog/git/blobs/*' }, { status: 502, body: 'Bad gateway' }, 502]
  ]
  for (const [operation, run] of operations) {
    for (const [failure, match, answer, status] of failures) {
      const { fake, read, posts } = setup({ inlineLimit: 64 })
      const head = fake.headOf('ada', 'blog')
      fake.failNext(match, answer)
      await assert.rejects(run(posts), err => err.status === status, `${operation}: ${failure}`)
      assert.equal(fake.headOf('ada', 'blog'), head, `${operation}: ${failure}`)
      assert.deepEqual(fake.requests.filter(r => r.method !== 'GET').map(r => r.path), [], `${operation}: ${failure}`)
      assert.equal(read('src/content/blog/trip.md'), blogFiles()['src/content/blog/trip.md'])
    }
  }
})
