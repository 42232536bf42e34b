import { test } from 'node:test'
import assert from 'node:assert/strict'
import crypto from 'node:crypto'
import { makeGithub, isFastForwardConflict, encodePath, utf8ToBase64, INLINE_TEXT_BYTES, BLOB_CONCURRENCY } from '../../src/core/repo/github.js'
import { makeFakeGithub } from '../fakes/github.js'

const TOKEN = 'ghp_ada'

// Git's own object id of a file, as `git hash-object` computes it.
const blobSha = data => {
  const bytes = Buffer.from(data)
  return crypto.createHash('sha1').update(Buffer.concat([Buffer.from(`blob ${bytes.length}\0`), bytes])).digest('hex')
}

function setup ({ files = { 'README.md': '# Blog\n' }, branch = 'main', settings = {} } = {}) {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', name: 'Ada L', token: TOKEN })
  fake.addRepo({ owner: 'ada', name: 'blog', defaultBranch: branch, files })
  const gh = makeGithub({ owner: 'ada', repo: 'blog', branch, token: TOKEN, ...settings }, fake.fetch)
  fake.clearRequests()
  return { fake, gh }
}

const rejects = (promise, expected) => assert.rejects(promise, err => {
  for (const [k, v] of Object.entries(expected)) {
    if (v instanceof RegExp) assert.match(String(err[k]), v, k)
    else assert.deepEqual(err[k], v, k)
  }
  return true
})

test('every request carries the token, the media type and the API version; reads skip the cache, contents writes and Pages do not', async () => {
  const { fake, gh } = setup({ files: { 'a.txt': 'a' } })
  const cases = [
    [() => gh.getFile('a.txt'), 'no-store'],
    [() => gh.listDir(''), 'no-store'],
    [() => gh.listTree(''), 'no-store'],
    [() => gh.commitMany([{ path: 'b.txt', content: 'b' }], 'm'), 'no-store'],
    [() => gh.whoami(), 'no-store'],
    [() => gh.listRepos(), 'no-store'],
    [() => gh.putFile('c.txt', 'c', 'm'), null],
    [async () => gh.deleteFile('c.txt', 'm', (await gh.getFile('c.txt')).sha), null],
    [() => gh.enablePages({ owner: 'ada', repo: 'blog' }), null],
    [() => gh.getPages({ owner: 'ada', repo: 'blog' }), null]
  ]
  for (const [run, cache] of cases) {
    fake.clearRequests()
    await run()
    const last = fake.requests[fake.requests.length - 1]
    for (const r of fake.requests) {
      assert.equal(r.headers.authorization, `Bearer ${TOKEN}`, r.path)
      assert.equal(r.headers.accept, 'application/vnd.github+json', r.path)
      assert.equal(r.headers['x-github-api-version'], '2022-11-28', r.path)
    }
    assert.equal(last.cache, cache, `${last.method} ${last.path}`)
  }
})

test('getFile decodes UTF-8 through base64 and encodes each path segment but not the slashes', async () => {
  const text = 'Café “quotes” — naïve 🚀\n'
  const { fake, gh } = setup({ files: { 'notes/a b/#1 & more.md': text } })
  assert.deepEqual(await gh.getFile('notes/a b/#1 & more.md'), { sha: blobSha(text), content: text })
  assert.equal(fake.requests[0].path, '/repos/ada/blog/contents/notes/a%20b/%231%20%26%20more.md?ref=main')
  assert.equal(await gh.getFile('missing.md'), null)
  assert.equal(await gh.getFile('notes'), null, 'a folder is not a file')
})

test('a branch name is encoded in the query and kept as a path in ref addresses', async () => {
  const { fake, gh } = setup({ branch: 'drafts/#2', files: { 'a.md': 'x' } })
  assert.equal((await gh.getFile('a.md')).content, 'x')
  await gh.commitMany([{ path: 'b.md', content: 'y' }], 'studio: publish b')
  assert.deepEqual(fake.sequence().filter(l => !l.includes('/git/blobs') && !l.includes('/git/trees') && !l.includes('/git/commits')), [
    'GET /repos/ada/blog/contents/a.md?ref=drafts%2F%232',
    'GET /repos/ada/blog/git/ref/heads/drafts/%232',
    'PATCH /repos/ada/blog/git/refs/heads/drafts/%232'
  ])
  assert.equal(fake.readFile('ada', 'blog', 'b.md', { branch: 'drafts/#2' }), 'y')
})

test('a file over the inline limit is read through its blob, so text and binary reads keep their data', async () => {
  const big = 'x'.repeat(1024 * 1024) + 'é end\n'
  const bytes = new Uint8Array(1024 * 1024 + 7).map((_, i) => (i * 31) % 256)
  const { fake, gh } = setup({ files: { 'big.md': big, 'big.bin': bytes, 'small.bin': new Uint8Array([0, 1, 2, 255]) } })
  const file = await gh.getFile('big.md')
  assert.equal(file.content, big)
  assert.deepEqual(fake.sequence(), ['GET /repos/ada/blog/contents/big.md?ref=main', `GET /repos/ada/blog/git/blobs/${file.sha}`])
  fake.clearRequests()
  const bin = await gh.getBinary('big.bin')
  assert.equal(bin.base64, fake.readBase64('ada', 'blog', 'big.bin'))
  assert.equal(fake.requests.length, 2)
  fake.clearRequests()
  assert.deepEqual(await gh.getBinary('small.bin'), { base64: 'AAEC/w==', sha: blobSha(new Uint8Array([0, 1, 2, 255])) })
  assert.equal(fake.requests.filter(r => r.path.includes('/git/blobs/')).length, 0, 'an inlined file needs no blob read')
  assert.equal(await gh.getBinary('nope.bin'), null)
})

test('an empty file is read as empty, with no blob read', async () => {
  const { fake, gh } = setup({ files: { 'empty.txt': '' } })
  assert.equal((await gh.getFile('empty.txt')).content, '')
  assert.equal(fake.requests.length, 1)
})

test('putFile creates without a sha, updates with one, and a stale or missing sha is refused without a retry', async () => {
  const { fake, gh } = setup()
  const created = await gh.putFile('posts/hello.md', 'Hello — world\n', 'studio: publish hello')
  assert.match(created.commit, /^[0-9a-f]{40}$/)
  assert.equal(fake.headOf('ada', 'blog'), created.commit)
  assert.deepEqual(fake.requests[0].body, { message: 'studio: publish hello', content: utf8ToBase64('Hello — world\n'), branch: 'main' })
  const { sha } = await gh.getFile('posts/hello.md')
  await gh.putFile('posts/hello.md', 'v2\n', 'studio: edit hello', sha)
  assert.equal(fake.readFile('ada', 'blog', 'posts/hello.md'), 'v2\n')
  fake.clearRequests()
  await rejects(gh.putFile('posts/hello.md', 'v3\n', 'm', sha), { status: 409, message: `posts/hello.md does not match ${sha}` })
  await rejects(gh.putFile('posts/hello.md', 'v3\n', 'm'), { status: 422, message: /"sha" wasn't supplied/ })
  assert.equal(fake.requests.length, 2, 'no retry')
  assert.equal(fake.readFile('ada', 'blog', 'posts/hello.md'), 'v2\n')
})

test('putBinaryB64 sends the base64 data without whitespace; deleteFile sends message, branch and sha', async () => {
  const { fake, gh } = setup()
  await gh.putBinaryB64('img/a.png', 'iVBO\nRw0K\r\n GgoA', 'studio: image')
  assert.equal(fake.requests[0].body.content, 'iVBORw0KGgoA')
  assert.equal(fake.readBase64('ada', 'blog', 'img/a.png'), 'iVBORw0KGgoA')
  const { sha } = await gh.getBinary('img/a.png')
  fake.clearRequests()
  assert.equal(await gh.deleteFile('img/a.png', 'studio: delete a', sha), true)
  assert.deepEqual(fake.requests[0].body, { message: 'studio: delete a', branch: 'main', sha })
  assert.equal(fake.readFile('ada', 'blog', 'img/a.png'), null)
  await rejects(gh.deleteFile('img/a.png', 'm', sha), { status: 404 })
})

test('listDir maps entries, and is empty for an absent folder or a file', async () => {
  const { gh } = setup({ files: { 'blog/a.md': 'a', 'blog/_blocks/a.json': '{}' } })
  assert.deepEqual((await gh.listDir('blog')).map(({ name, path, type }) => ({ name, path, type })), [
    { name: '_blocks', path: 'blog/_blocks', type: 'dir' },
    { name: 'a.md', path: 'blog/a.md', type: 'file' }
  ])
  assert.match((await gh.listDir('blog'))[1].sha, /^[0-9a-f]{40}$/)
  assert.deepEqual(await gh.listDir('nowhere'), [])
  assert.deepEqual(await gh.listDir('blog/a.md'), [])
})

test('listTree reads the branch head and its recursive tree, and keeps the blobs under the prefix', async () => {
  const { fake, gh } = setup({ files: { 'public/images/posts/a/1.png': 'xx', 'public/images/posts/b/2.jpg': 'yyy', 'public/images/postscript.txt': 'z', 'README.md': 'r' } })
  for (const prefix of ['public/images/posts', 'public/images/posts/', 'public/images/posts//']) {
    assert.deepEqual(await gh.listTree(prefix), [{ path: 'public/images/posts/a/1.png', size: 2 }, { path: 'public/images/posts/b/2.jpg', size: 3 }], prefix)
  }
  const head = fake.headOf('ada', 'blog')
  assert.deepEqual(fake.sequence().slice(0, 2), ['GET /repos/ada/blog/git/ref/heads/main', `GET /repos/ada/blog/git/trees/${head}?recursive=1`])
  assert.equal((await gh.listTree('')).length, 4)
})

// Blobs upload while the head is read, so that stretch of a commit (up to its
// tree) is compared in sorted order; object ids read as <sha>.
function commitSequence (fake) {
  const lines = fake.sequence().map(l => l.replace(/[0-9a-f]{40}/, '<sha>'))
  const out = []
  let group = []
  for (const line of lines) {
    if (line.endsWith('/git/trees')) { out.push(...group.sort(), line); group = [] } else if (line.startsWith('PATCH') || line.includes('/git/commits') && line.startsWith('POST')) out.push(line)
    else group.push(line)
  }
  return [...out, ...group.sort()]
}
const HEAD_READS = ['GET /repos/ada/blog/git/commits/<sha>', 'GET /repos/ada/blog/git/ref/heads/main']
const TREE_COMMIT_PATCH = ['POST /repos/ada/blog/git/trees', 'POST /repos/ada/blog/git/commits', 'PATCH /repos/ada/blog/git/refs/heads/main']

test('commitMany sends small text inside the tree, uploads the rest as blobs, then one tree on the head, one commit and a non-forced branch update', async () => {
  const { fake, gh } = setup({ files: { 'old.md': 'old', 'keep.md': 'keep' } })
  const before = fake.headOf('ada', 'blog')
  const hostile = '---\ntitle: "<b> & *x* #1 “q” 🚀"\n---\n\nLine\r\nnext \u0000 end\n'
  const big = 'é'.repeat(INLINE_TEXT_BYTES / 2) + 'x'
  const { commit } = await gh.commitMany([
    { path: 'posts/a.md', content: 'Été\n' },
    { path: 'img/a.png', base64: 'AAEC\n/w==' },
    { path: 'posts/hostile.md', content: hostile },
    { path: 'posts/big.md', content: big },
    { path: 'posts/empty.md', content: '' },
    { path: 'old.md', delete: true }
  ], 'studio: publish a')
  const head = fake.commitsOf('ada', 'blog')[0]
  assert.equal(commit, head.sha)
  assert.deepEqual(head.parents, [before])
  assert.equal(head.message, 'studio: publish a')
  assert.deepEqual(commitSequence(fake), [...HEAD_READS, 'POST /repos/ada/blog/git/blobs', 'POST /repos/ada/blog/git/blobs', ...TREE_COMMIT_PATCH])
  const blobs = fake.requests.filter(r => r.route.endsWith('/git/blobs')).map(r => r.body)
  assert.deepEqual(blobs.sort((a, b) => a.encoding.localeCompare(b.encoding)), [
    { content: 'AAEC/w==', encoding: 'base64' },
    { content: big, encoding: 'utf-8' }
  ], 'binary data and text over the inline size are blobs')
  const [tree, made, patch] = fake.requests.slice(-3)
  const entries = Object.fromEntries(tree.body.tree.map(e => [e.path, e]))
  assert.deepEqual(entries['posts/a.md'], { path: 'posts/a.md', mode: '100644', type: 'blob', content: 'Été\n' })
  assert.deepEqual(entries['posts/hostile.md'], { path: 'posts/hostile.md', mode: '100644', type: 'blob', content: hostile })
  assert.deepEqual(entries['posts/empty.md'], { path: 'posts/empty.md', mode: '100644', type: 'blob', content: '' })
  assert.deepEqual(entries['old.md'], { path: 'old.md', mode: '100644', type: 'blob', sha: null })
  for (const path of ['img/a.png', 'posts/big.md']) assert.match(entries[path].sha, /^[0-9a-f]{40}$/, path)
  assert.deepEqual(tree.body.tree.map(e => e.path), ['posts/a.md', 'img/a.png', 'posts/hostile.md', 'posts/big.md', 'posts/empty.md', 'old.md'], 'entries keep the order of the changes')
  assert.deepEqual(made.body.parents, [before])
  assert.deepEqual(patch.body, { sha: commit }, 'no force flag')
  assert.deepEqual(fake.listFiles('ada', 'blog'), ['img/a.png', 'keep.md', 'posts/a.md', 'posts/big.md', 'posts/empty.md', 'posts/hostile.md'])
  for (const [path, text] of [['posts/a.md', 'Été\n'], ['posts/hostile.md', hostile], ['posts/big.md', big], ['posts/empty.md', '']]) {
    assert.equal(fake.readFile('ada', 'blog', path), text, path)
  }
  assert.equal(fake.readBase64('ada', 'blog', 'img/a.png'), 'AAEC/w==')
})

test('commitMany uploads the blobs of one commit concurrently, never more than the limit at once', async () => {
  const images = n => Array.from({ length: n }, (_, i) => ({ path: `img/${i}.png`, base64: Buffer.from(`image ${i}`).toString('base64') }))
  const turns = async () => { for (let i = 0; i < 20; i++) await new Promise(resolve => setImmediate(resolve)) }
  for (const count of [1, BLOB_CONCURRENCY - 1, BLOB_CONCURRENCY, BLOB_CONCURRENCY * 2 + 1]) {
    const { fake, gh } = setup()
    const held = fake.hold({ method: 'POST', path: '/repos/ada/blog/git/blobs' })
    const publishing = gh.commitMany(images(count), 'studio: publish')
    await held.arrived
    await turns()
    assert.equal(held.count(), Math.min(count, BLOB_CONCURRENCY), `${count} blobs: in flight at once`)
    assert.equal(fake.requests.filter(r => r.route.endsWith('/git/trees')).length, 0, 'no tree before every blob is made')
    held.release()
    await publishing
    assert.equal(fake.requests.filter(r => r.route.endsWith('/git/blobs')).length, count)
    assert.deepEqual(fake.listFiles('ada', 'blog'), ['README.md', ...images(count).map(c => c.path)].sort())
  }
})

test('a failed blob upload starts no further blob and makes no commit', async () => {
  const { fake, gh } = setup()
  const head = fake.headOf('ada', 'blog')
  fake.failNext({ method: 'POST', path: '/repos/ada/blog/git/blobs' }, { status: 500, body: { message: 'Server Error' } })
  const changes = Array.from({ length: BLOB_CONCURRENCY * 3 }, (_, i) => ({ path: `img/${i}.png`, base64: 'AAAA' }))
  await rejects(gh.commitMany(changes, 'm'), { status: 500, message: 'Server Error' })
  assert.ok(fake.requests.filter(r => r.route.endsWith('/git/blobs')).length < changes.length, 'the remaining blobs are not sent')
  assert.equal(fake.requests.filter(r => r.method === 'POST' && !r.route.endsWith('/git/blobs')).length, 0, 'no tree and no commit')
  assert.equal(fake.headOf('ada', 'blog'), head)
})

test('reads answered before are asked again with their ETag; a 304 gives the same data, and each of our writes reads afresh', async () => {
  const reads = [
    ['getFile', gh => gh.getFile('notes/a.md'), '/contents/notes/a.md'],
    ['listDir', gh => gh.listDir('notes'), '/contents/notes'],
    ['listTree', gh => gh.listTree('notes'), '/git/trees/']
  ]
  const writes = [
    ['putFile', async gh => gh.putFile('notes/b.md', 'b', 'm')],
    ['deleteFile', async gh => gh.deleteFile('notes/c.md', 'm', (await gh.getFile('notes/c.md')).sha)],
    ['commitMany', async gh => gh.commitMany([{ path: 'notes/d.md', content: 'd' }], 'm')]
  ]
  for (const [name, read, route] of reads) {
    for (const [writeName, write] of writes) {
      const { fake, gh } = setup({ files: { 'notes/a.md': 'Café <a> & “b”\n', 'notes/c.md': 'c' } })
      const readOf = () => fake.requests.filter(r => r.method === 'GET' && r.route.includes(route)).at(-1)
      const first = await read(gh)
      assert.equal('if-none-match' in readOf().headers, false, `${name}: the first read is plain`)
      const again = await read(gh)
      assert.match(readOf().headers['if-none-match'] ?? '', /^W\/"[0-9a-f]{40}"$/, `${name}: the second read names the first answer's ETag`)
      assert.equal(readOf().status, 304, `${name}: unchanged answers 304`)
      assert.deepEqual(again, first, `${name}: the 304 gives the data of the first answer`)
      await write(gh)
      await read(gh)
      assert.equal('if-none-match' in readOf().headers, false, `${name} after ${writeName}: read afresh`)
      assert.equal(readOf().status, 200)
    }
  }
})

test('commitMany of deletions alone makes no blob; deleting a path that does not exist is refused and changes nothing', async () => {
  const { fake, gh } = setup({ files: { 'a.md': 'a', 'b.md': 'b' } })
  await gh.commitMany([{ path: 'a.md', delete: true }], 'studio: delete a')
  assert.equal(fake.requests.filter(r => r.path.endsWith('/git/blobs')).length, 0)
  assert.deepEqual(fake.listFiles('ada', 'blog'), ['b.md'])
  const head = fake.headOf('ada', 'blog')
  await rejects(gh.commitMany([{ path: 'b.md', content: 'new' }, { path: 'ghost.md', delete: true }], 'm'), { status: 422, message: /ghost\.md/ })
  assert.equal(fake.headOf('ada', 'blog'), head)
  assert.equal(fake.readFile('ada', 'blog', 'b.md'), 'b')
})

test('commitMany refuses a change with nothing to write, and an empty change list, before any request', async () => {
  const { fake, gh } = setup()
  for (const changes of [[], [{ path: 'a.md' }], [{ path: 'a.md', content: null }], null]) {
    await rejects(gh.commitMany(changes, 'm'), { status: 400 })
  }
  assert.equal(fake.requests.length, 0)
})

// Another writer commits just before our branch update, `times` times.
function racingWriter (fake, times) {
  let raced = 0
  fake.onRequest(r => {
    if (r.method === 'PATCH' && raced < times) {
      raced++
      fake.writeFiles('ada', 'blog', { [`other-${raced}.md`]: 'theirs' }, { message: `web edit ${raced}` })
    }
  })
}

test('a fast-forward conflict rebuilds the commit once on the new head, reusing the blobs', async () => {
  const { fake, gh } = setup({ files: { 'a.md': 'a' } })
  racingWriter(fake, 1)
  const { commit } = await gh.commitMany([{ path: 'p.md', content: 'mine' }, { path: 'i.png', base64: 'AAAA' }], 'studio: publish p')
  assert.deepEqual(commitSequence(fake), [
    ...HEAD_READS, 'POST /repos/ada/blog/git/blobs', ...TREE_COMMIT_PATCH,
    ...HEAD_READS, ...TREE_COMMIT_PATCH
  ], 'the small text travels in the tree; the one blob is not made again')
  assert.deepEqual(fake.requests.filter(r => r.method === 'PATCH').map(r => r.status), [422, 200])
  assert.deepEqual(fake.commitsOf('ada', 'blog').map(c => c.message), ['studio: publish p', 'web edit 1', 'Initial commit'])
  assert.equal(fake.headOf('ada', 'blog'), commit)
  assert.deepEqual(fake.listFiles('ada', 'blog'), ['a.md', 'i.png', 'other-1.md', 'p.md'], 'nothing of the other writer is lost')
})

test('a second fast-forward conflict is passed on, with no third attempt and the branch left to the other writer', async () => {
  const { fake, gh } = setup({ files: { 'a.md': 'a' } })
  racingWriter(fake, 5)
  await rejects(gh.commitMany([{ path: 'p.md', content: 'mine' }, { path: 'i.png', base64: 'AAAA' }], 'studio: publish p'), { status: 422, message: 'Update is not a fast forward' })
  assert.equal(fake.requests.filter(r => r.method === 'PATCH').length, 2)
  assert.equal(fake.requests.filter(r => r.path.endsWith('/git/blobs')).length, 1)
  assert.deepEqual(fake.commitsOf('ada', 'blog').map(c => c.message), ['web edit 2', 'web edit 1', 'Initial commit'])
})

test('only fast-forward refusals count as conflicts', () => {
  const cases = [
    [422, 'Update is not a fast forward', true],
    [409, 'Reference cannot be updated', true],
    [422, 'Reference update failed', true],
    [409, 'is at abc but expected def', true],
    [500, 'Update is not a fast forward', false],
    [422, 'Object does not exist', false],
    [409, 'a.md does not match 123', false]
  ]
  for (const [status, message, expected] of cases) {
    assert.equal(isFastForwardConflict(Object.assign(new Error(message), { status })), expected, message)
  }
  assert.equal(isFastForwardConflict(null), false)
})

test('a failure other than a conflict is passed on at once, and leaves the branch unchanged', async () => {
  const { fake, gh } = setup({ files: { 'a.md': 'a' } })
  const head = fake.headOf('ada', 'blog')
  fake.failNext({ method: 'POST', path: '/repos/ada/blog/git/commits' }, { status: 500, body: { message: 'Server Error' } })
  await rejects(gh.commitMany([{ path: 'p.md', content: 'x' }], 'm'), { status: 500, message: 'Server Error' })
  assert.equal(fake.requests.filter(r => r.method === 'GET' && r.path.includes('/git/ref/')).length, 1)
  assert.equal(fake.headOf('ada', 'blog'), head)
})

test('unsuccessful answers become errors with GitHub’s status and message', async () => {
  const cases = [
    { title: 'non-JSON 502', answer: { status: 502, body: '<html>Bad gateway</html>', headers: { 'content-type': 'text/html' } }, expect: { status: 502, message: 'GitHub 502' } },
    { title: 'JSON without a message', answer: { status: 500, body: {} }, expect: { status: 500, message: 'GitHub 500' } },
    { title: 'bad token', answer: { status: 401, body: { message: 'Bad credentials' } }, expect: { status: 401, message: 'Bad credentials', code: undefined } },
    { title: 'not allowed', answer: { status: 403, body: { message: 'Resource not accessible by personal access token' }, headers: { 'x-ratelimit-remaining': '4000' } }, expect: { status: 403, code: undefined } },
    { title: 'primary rate limit', answer: { status: 403, body: { message: 'API rate limit exceeded for user ID 1.' }, headers: { 'x-ratelimit-remaining': '0', 'x-ratelimit-reset': '1700000000' } }, expect: { status: 403, code: 'GITHUB_RATE_LIMIT', kind: 'rate_limit', message: 'API rate limit exceeded for user ID 1.', resetAt: 1700000000000 } },
    { title: 'rate limit by header alone', answer: { status: 403, body: '', headers: { 'x-ratelimit-remaining': '0' } }, expect: { status: 403, code: 'GITHUB_RATE_LIMIT', message: /rate limit/ } },
    { title: 'secondary rate limit', answer: { status: 429, body: { message: 'You have exceeded a secondary rate limit.' }, headers: { 'retry-after': '60' } }, expect: { status: 429, code: 'GITHUB_RATE_LIMIT', retryAfter: 60 } },
    { title: 'validation details', answer: { status: 422, body: { message: 'Validation Failed', errors: [{ resource: 'Repository', code: 'custom', message: 'name already exists on this account' }] } }, expect: { status: 422, message: 'Validation Failed (name already exists on this account)' } }
  ]
  for (const { title, answer, expect } of cases) {
    const { fake, gh } = setup()
    fake.failNext({ path: '/user' }, answer)
    await rejects(gh.whoami(), expect).catch(err => { err.message = `${title}: ${err.message}`; throw err })
  }
})

test('the fake’s own spent rate limit reads as a rate limit, not a bad token', async () => {
  const { fake, gh } = setup()
  fake.setRateLimit({ remaining: 0 })
  await rejects(gh.getFile('README.md'), { status: 403, code: 'GITHUB_RATE_LIMIT', message: /^API rate limit exceeded/ })
})

test('a network failure is the request function’s own error, without a status', async () => {
  const { fake, gh } = setup()
  fake.failNext({}, { network: true })
  await rejects(gh.getFile('README.md'), { name: 'TypeError', status: undefined })
})

test('an unreadable successful answer is an error, not an empty result', async () => {
  const { fake, gh } = setup()
  fake.failNext({ path: '/user' }, { status: 200, body: '<html>captive portal</html>' })
  await rejects(gh.whoami(), { status: 502, code: 'GITHUB_BAD_ANSWER' })
})

test('whoami and listRepos read the token’s user and one page of their own repositories, newest first', async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'Ada', name: 'Ada L', token: TOKEN })
  for (let i = 0; i < 103; i++) fake.addRepo({ owner: 'Ada', name: `r${i}`, private: i === 102, defaultBranch: i === 101 ? 'trunk' : 'main' })
  fake.addRepo({ owner: 'someone', name: 'theirs' })
  const gh = makeGithub({ token: TOKEN }, fake.fetch)
  assert.deepEqual(await gh.whoami(), { login: 'Ada', name: 'Ada L', avatar: fake.state.users.get('ada').avatar_url })
  const repos = await gh.listRepos()
  assert.equal(fake.requests[1].path, '/user/repos?per_page=100&affiliation=owner&sort=updated')
  assert.equal(repos.length, 100)
  assert.deepEqual(repos.slice(0, 2), [
    { fullName: 'Ada/r102', name: 'r102', owner: 'Ada', branch: 'main', private: true },
    { fullName: 'Ada/r101', name: 'r101', owner: 'Ada', branch: 'trunk', private: false }
  ])
  assert.ok(!repos.some(r => r.owner !== 'Ada'))
  await rejects(makeGithub({ token: 'nope' }, fake.fetch).whoami(), { status: 401, message: 'Bad credentials' })
})

test('generateFromTemplate asks for a public copy of the default branch; a taken name says so', async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: TOKEN })
  fake.addRepo({ owner: 'Ostrel-projects', name: 'quirelle-template', isTemplate: true, files: { 'src/data/site.json': '{}\n' } })
  const gh = makeGithub({ token: TOKEN }, fake.fetch)
  const made = await gh.generateFromTemplate({ templateOwner: 'Ostrel-projects', templateRepo: 'quirelle-template', owner: 'ada', name: 'second-breakfast' })
  assert.deepEqual(made, { fullName: 'ada/second-breakfast', name: 'second-breakfast', owner: 'ada', branch: 'main', htmlUrl: 'https://github.com/ada/second-breakfast' })
  assert.deepEqual(fake.requests[0].body, { owner: 'ada', name: 'second-breakfast', description: '', include_all_branches: false, private: false })
  assert.equal(fake.readFile('ada', 'second-breakfast', 'src/data/site.json'), '{}\n')
  await rejects(gh.generateFromTemplate({ templateOwner: 'Ostrel-projects', templateRepo: 'quirelle-template', owner: 'ada', name: 'second-breakfast', description: 'Hi' }),
    { status: 422, message: /already exists/ })
})

test('enablePages asks for the Actions build, falls back to PUT when Pages exists, and reads url and built', async () => {
  const { fake, gh } = setup()
  assert.deepEqual(await gh.enablePages({ owner: 'ada', repo: 'blog' }), { url: 'https://ada.github.io/blog/', built: false })
  assert.deepEqual(fake.requests[0].body, { build_type: 'workflow' })
  fake.clearRequests()
  assert.deepEqual(await gh.enablePages({ owner: 'ada', repo: 'blog' }), { url: null, built: false })
  assert.deepEqual(fake.sequence(), ['POST /repos/ada/blog/pages', 'PUT /repos/ada/blog/pages'])
  assert.deepEqual(fake.requests.map(r => r.status), [409, 204])
  const built = [['built', true], ['building', true], [null, false], ['null', false], [undefined, false]]
  for (const [status, expected] of built) {
    fake.failNext({ method: 'POST', path: '/repos/ada/blog/pages' }, { status: 201, body: status === undefined ? {} : { status, html_url: 'https://x/' } })
    assert.equal((await gh.enablePages({})).built, expected, String(status))
  }
  const priv = setup()
  priv.fake.repo('ada', 'blog').private = true
  await rejects(priv.gh.enablePages({ owner: 'ada', repo: 'blog' }), { status: 422 })
})

test('setPagesDomain sets the domain, enables Pages first when it is missing, and tolerates a domain already set', async () => {
  const { fake, gh } = setup()
  assert.deepEqual(await gh.setPagesDomain({ owner: 'ada', repo: 'blog', cname: 'blog.example.com' }), { ok: true, alreadySet: false })
  assert.deepEqual(fake.sequence(), ['PUT /repos/ada/blog/pages', 'POST /repos/ada/blog/pages', 'PUT /repos/ada/blog/pages'])
  assert.deepEqual(fake.requests.map(r => r.status), [404, 201, 204])
  assert.deepEqual(fake.requests[0].body, { cname: 'blog.example.com' })
  assert.equal(fake.pagesOf('ada', 'blog').cname, 'blog.example.com')

  const cases = [
    ['The CNAME `blog.example.com` is already taken by your site.', { ok: true, alreadySet: true }],
    ['The domain is already set.', { ok: true, alreadySet: true }],
    ['The new CNAME is the same as the old one', { ok: true, alreadySet: true }],
    ['The CNAME `blog.example.com` is already taken.', { status: 422, message: 'The CNAME `blog.example.com` is already taken.' }],
    ['Something else', { status: 422, message: 'Something else' }]
  ]
  for (const [message, expected] of cases) {
    fake.failNext({ method: 'PUT', path: '/repos/ada/blog/pages' }, { status: 422, body: { message } })
    const run = gh.setPagesDomain({ owner: 'ada', repo: 'blog', cname: 'blog.example.com' })
    if (expected.ok) assert.deepEqual(await run, expected, message)
    else await rejects(run, expected)
  }
  fake.failNext({ method: 'PUT' }, { status: 500, body: { message: 'boom' } })
  await rejects(gh.setPagesDomain({ cname: 'blog.example.com' }), { status: 500 })
})

test('a domain held by another repository is refused by the fake as GitHub does', async () => {
  const { fake, gh } = setup()
  fake.addRepo({ owner: 'bob', name: 'site' })
  fake.enablePages('bob', 'site')
  fake.setPages('bob', 'site', { cname: 'taken.example' })
  fake.enablePages('ada', 'blog')
  await rejects(gh.setPagesDomain({ owner: 'ada', repo: 'blog', cname: 'taken.example' }), { status: 422, message: /already taken/ })
  assert.deepEqual(await gh.setPagesDomain({ owner: 'ada', repo: 'blog', cname: 'mine.example' }), { ok: true, alreadySet: false })
})

test('getPages answers the Pages record as GitHub sends it, or null before Pages exists', async () => {
  const { fake, gh } = setup()
  assert.equal(await gh.getPages({ owner: 'ada', repo: 'blog' }), null)
  fake.enablePages('ada', 'blog')
  fake.setPages('ada', 'blog', { cname: 'example.com', status: 'built', certState: 'approved' })
  const pages = await gh.getPages({ owner: 'ada', repo: 'blog' })
  assert.equal(pages.cname, 'example.com')
  assert.equal(pages.status, 'built')
  assert.equal(pages.https_enforced, true)
  assert.equal(pages.https_certificate.state, 'approved')
  fake.failNext({ path: '/repos/ada/blog/pages' }, { status: 403, body: { message: 'Must have admin rights to Repository.' } })
  await rejects(gh.getPages({ owner: 'ada', repo: 'blog' }), { status: 403 })
})

test('settings given as a function are read at every call', async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: TOKEN })
  fake.addRepo({ owner: 'ada', name: 'one', files: { 'a.md': 'one' } })
  fake.addRepo({ owner: 'ada', name: 'two', files: { 'a.md': 'two' } })
  const settings = { owner: 'ada', repo: 'one', branch: '', token: TOKEN }
  const gh = makeGithub(() => settings, fake.fetch)
  assert.equal((await gh.getFile('a.md')).content, 'one')
  assert.deepEqual(gh.repo(), { owner: 'ada', repo: 'one', branch: 'main' })
  settings.repo = 'two'
  assert.equal((await gh.getFile('a.md')).content, 'two')
  assert.deepEqual(gh.repo(), { owner: 'ada', repo: 'two', branch: 'main' })
})

test('without a token no Authorization header is sent, so public reads work', async () => {
  const fake = makeFakeGithub()
  fake.addRepo({ owner: 'Ostrel-projects', name: 'quirelle-template', files: { 'src/data/themes.json': '[]' } })
  const gh = makeGithub({ owner: 'Ostrel-projects', repo: 'quirelle-template' }, fake.fetch)
  assert.equal((await gh.getFile('src/data/themes.json')).content, '[]')
  assert.equal(fake.requests[0].headers.authorization, undefined)
})

test('encodePath encodes segments and keeps slashes', () => {
  const cases = [
    ['a/b.md', 'a/b.md'],
    ['my posts/#1.md', 'my%20posts/%231.md'],
    ['a?b/c%d', 'a%3Fb/c%25d'],
    ['', '']
  ]
  for (const [input, expected] of cases) assert.equal(encodePath(input), expected, input)
})

test('a request that does not answer within the time limit is aborted and fails as a network error that says so', async () => {
  const { makeManualTimers } = await import('../fixtures/session/manual-timers.js')
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: TOKEN })
  fake.addRepo({ owner: 'ada', name: 'blog', files: { 'a.md': 'A' } })
  const stalls = [
    ['the answer never comes', (url, init) => new Promise(() => {}), null],
    ['the headers come, the body never', async () => ({ status: 200, statusText: 'OK', headers: new Headers(), text: () => new Promise(() => {}) }), null]
  ]
  for (const [title, request] of stalls) {
    const timers = makeManualTimers()
    const signals = []
    const gh = makeGithub({ owner: 'ada', repo: 'blog', token: TOKEN }, (url, init) => { signals.push(init.signal); return request(url, init) }, { timers })
    const reading = gh.getFile('a.md')
    await new Promise(resolve => setImmediate(resolve))
    timers.advance(59999)
    let settled = false
    reading.then(() => { settled = true }, () => { settled = true })
    await new Promise(resolve => setImmediate(resolve))
    assert.equal(settled, false, `${title}: still waiting just before the limit`)
    timers.advance(1)
    await rejects(reading, { code: 'GITHUB_TIMEOUT', status: undefined, message: 'GitHub didn’t answer within a minute — check your connection, then try again.' })
    assert.equal(signals[0].aborted, true, `${title}: the request itself is cancelled`)
  }
  // An answer in time leaves no timer behind, and reads as before.
  const timers = makeManualTimers()
  const gh = makeGithub({ owner: 'ada', repo: 'blog', token: TOKEN }, fake.fetch, { timers })
  assert.equal((await gh.getFile('a.md')).content, 'A')
  assert.equal(timers.pending(), 0)
})
