// The fake GitHub is what later tests trust to behave like GitHub: these check
// its wire format where our own client does not reach.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import http from 'node:http'
import { makeFakeGithub } from '../fakes/github.js'
import { makeFakeRelay } from '../fakes/relay.js'

function setup () {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: 'ta' })
  fake.addUser({ login: 'bob', token: 'tb' })
  fake.addRepo({ owner: 'ada', name: 'blog', files: { 'a/b.md': 'b', 'a/c.md': 'c', 'top.md': 't' } })
  const call = async (method, path, body, token = 'ta') => {
    const headers = { Accept: 'application/vnd.github+json' }
    if (token) headers.Authorization = `Bearer ${token}`
    const res = await fake.fetch(`https://api.github.com${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })
    const text = await res.text()
    return { status: res.status, headers: res.headers, json: text ? JSON.parse(text) : null }
  }
  return { fake, call }
}

test('answers carry GitHub’s headers and error bodies', async () => {
  const { call } = setup()
  const hit = await call('GET', '/repos/ada/blog/contents/top.md')
  assert.equal(hit.headers.get('content-type'), 'application/json; charset=utf-8')
  assert.equal(hit.headers.get('x-ratelimit-limit'), '5000')
  assert.match(hit.headers.get('x-ratelimit-remaining'), /^\d+$/)
  assert.equal(hit.json.encoding, 'base64')
  assert.equal(hit.json.content, 'dA==\n')
  const miss = await call('GET', '/repos/ada/blog/contents/none.md')
  assert.equal(miss.status, 404)
  assert.equal(miss.json.message, 'Not Found')
  assert.match(miss.json.documentation_url, /^https:\/\/docs\.github\.com\//)
  const badRef = await call('GET', '/repos/ada/blog/contents/top.md?ref=nope')
  assert.deepEqual([badRef.status, badRef.json.message], [404, 'No commit found for the ref nope'])
  assert.equal((await call('GET', '/nothing/here')).status, 404)
})

test('tokens and visibility are enforced as GitHub does', async () => {
  const { fake, call } = setup()
  fake.addRepo({ owner: 'ada', name: 'secret', private: true, files: { 'x.md': 'x' } })
  const cases = [
    ['unknown token on a public read', 'GET', '/repos/ada/blog/contents/top.md', undefined, 'nope', 401, 'Bad credentials'],
    ['no token for the user', 'GET', '/user', undefined, null, 401, 'Requires authentication'],
    ['anonymous public read', 'GET', '/repos/ada/blog/contents/top.md', undefined, null, 200],
    ['private repository to a stranger', 'GET', '/repos/ada/secret/contents/x.md', undefined, 'tb', 404, 'Not Found'],
    ['private repository to its owner', 'GET', '/repos/ada/secret/contents/x.md', undefined, 'ta', 200],
    ['write without push access', 'POST', '/repos/ada/blog/git/blobs', { content: 'x' }, 'tb', 403],
    ['Pages without admin rights', 'POST', '/repos/ada/blog/pages', { build_type: 'workflow' }, 'tb', 403]
  ]
  for (const [title, method, path, body, token, status, message] of cases) {
    const r = await call(method, path, body, token)
    assert.equal(r.status, status, title)
    if (message) assert.equal(r.json.message, message, title)
  }
})

test('contents writes answer 201 on create and 200 on update, with content and commit', async () => {
  const { fake, call } = setup()
  const created = await call('PUT', '/repos/ada/blog/contents/new.md', { message: 'm', content: 'aGk=' })
  assert.equal(created.status, 201)
  assert.equal(created.json.content.path, 'new.md')
  assert.deepEqual(created.json.commit.parents.length, 1)
  assert.equal(created.json.commit.message, 'm')
  const updated = await call('PUT', '/repos/ada/blog/contents/new.md', { message: 'm2', content: 'aG8=', sha: created.json.content.sha })
  assert.equal(updated.status, 200)
  const refusals = [
    [{ message: 'm', content: 'aGk=' }, 422, /"sha" wasn't supplied/],
    [{ message: 'm', content: 'aGk=', sha: created.json.content.sha }, 409, /does not match/],
    [{ content: 'aGk=' }, 422, /"message" wasn't supplied/],
    [{ message: 'm', content: 'not base64!' }, 422, /Base64/],
    [{ message: 'm', content: 'aGk=', branch: 'gone' }, 404, /Branch gone not found/]
  ]
  for (const [body, status, message] of refusals) {
    const r = await call('PUT', '/repos/ada/blog/contents/new.md', body)
    assert.equal(r.status, status, JSON.stringify(body))
    assert.match(r.json.message, message)
  }
  const raw = await fake.fetch('https://api.github.com/repos/ada/blog/contents/new.md', { method: 'PUT', headers: { Authorization: 'Bearer ta' }, body: '{"message": ' })
  assert.deepEqual([raw.status, (await raw.json()).message], [400, 'Problems parsing JSON'])
})

test('trees build on base_tree, delete whole folders with a null sha, and refuse bad entries', async () => {
  const { fake, call } = setup()
  const head = fake.headOf('ada', 'blog')
  const base = (await call('GET', `/repos/ada/blog/git/commits/${head}`)).json.tree.sha
  const blob = (await call('POST', '/repos/ada/blog/git/blobs', { content: 'new', encoding: 'utf-8' })).json.sha
  const tree = await call('POST', '/repos/ada/blog/git/trees', { base_tree: base, tree: [{ path: 'a', mode: '040000', type: 'tree', sha: null }, { path: 'z/n.md', mode: '100644', type: 'blob', sha: blob }] })
  assert.equal(tree.status, 201)
  assert.deepEqual(tree.json.tree.map(e => [e.path, e.type]), [['top.md', 'blob'], ['z', 'tree']])
  const listed = await call('GET', `/repos/ada/blog/git/trees/${tree.json.sha}?recursive=1`)
  assert.deepEqual(listed.json.tree.map(e => e.path), ['top.md', 'z', 'z/n.md'])
  assert.equal(listed.json.truncated, false)
  const bad = [
    [{ base_tree: head, tree: [] }, /base_tree/],
    [{ base_tree: base, tree: [{ path: '../x', mode: '100644', type: 'blob', sha: blob }] }, /malformed/],
    [{ base_tree: base, tree: [{ path: 'x', mode: '100600', type: 'blob', sha: blob }] }, /mode/],
    [{ base_tree: base, tree: [{ path: 'x', mode: '100644', type: 'blob', sha: '0'.repeat(40) }] }, /not a valid blob/],
    [{ base_tree: base, tree: [{ path: 'ghost', mode: '100644', type: 'blob', sha: null }] }, /does not exist/]
  ]
  for (const [body, message] of bad) {
    const r = await call('POST', '/repos/ada/blog/git/trees', body)
    assert.equal(r.status, 422, JSON.stringify(body))
    assert.match(r.json.message, message)
  }
})

test('a branch moves only forward unless forced', async () => {
  const { fake, call } = setup()
  const first = fake.headOf('ada', 'blog')
  const second = fake.writeFiles('ada', 'blog', { 'top.md': 'v2' })
  const back = await call('PATCH', '/repos/ada/blog/git/refs/heads/main', { sha: first })
  assert.deepEqual([back.status, back.json.message], [422, 'Update is not a fast forward'])
  assert.equal(fake.headOf('ada', 'blog'), second)
  const forced = await call('PATCH', '/repos/ada/blog/git/refs/heads/main', { sha: first, force: true })
  assert.equal(forced.status, 200)
  assert.equal(forced.json.object.sha, first)
  assert.equal((await call('PATCH', '/repos/ada/blog/git/refs/heads/nope', { sha: first })).json.message, 'Reference does not exist')
  assert.equal((await call('GET', '/repos/ada/blog/git/ref/heads/nope')).status, 404)
  const made = await call('POST', '/repos/ada/blog/git/refs', { ref: 'refs/heads/topic', sha: second })
  assert.equal(made.status, 201)
  assert.equal((await call('POST', '/repos/ada/blog/git/refs', { ref: 'refs/heads/topic', sha: second })).json.message, 'Reference already exists')
})

test('a generated repository can stay empty for a few requests, as GitHub fills it in the background', async () => {
  const { fake, call } = setup()
  fake.addRepo({ owner: 'tpl', name: 'template', isTemplate: true, files: { 'src/data/site.json': '{}' } })
  fake.setGenerationDelay(3)
  const made = await call('POST', '/repos/tpl/template/generate', { owner: 'ada', name: 'new-blog', include_all_branches: false, private: false })
  assert.equal(made.status, 201)
  assert.equal(made.json.template_repository.full_name, 'tpl/template')
  const statuses = []
  for (let i = 0; i < 4; i++) statuses.push((await call('GET', '/repos/ada/new-blog/contents/src/data/site.json')).status)
  assert.deepEqual(statuses, [404, 404, 404, 200])
  assert.deepEqual(fake.commitsOf('ada', 'new-blog').map(c => c.parents.length), [0], 'one fresh commit, no template history')
  const notTemplate = await call('POST', '/repos/ada/blog/generate', { name: 'x' })
  assert.equal(notTemplate.status, 422)
})

test('the repository list pages with a Link header', async () => {
  const { fake, call } = setup()
  for (let i = 0; i < 4; i++) fake.addRepo({ owner: 'ada', name: `r${i}` })
  const first = await call('GET', '/user/repos?per_page=2&affiliation=owner&sort=updated')
  assert.deepEqual(first.json.map(r => r.name), ['r3', 'r2'])
  assert.match(first.headers.get('link'), /page=2>; rel="next"/)
  const last = await call('GET', '/user/repos?per_page=2&page=3&affiliation=owner&sort=updated')
  assert.deepEqual(last.json.map(r => r.name), ['blog'])
  assert.equal(last.headers.get('link'), null)
})

test('over HTTP, /__fake/github/<path> is the API path, and other paths are left to the server', async () => {
  const { fake } = setup()
  const relay = makeFakeRelay()
  const server = http.createServer(async (req, res) => {
    if (await fake.handle(req, res)) return
    if (await relay.handle(req, res)) return
    res.writeHead(418).end()
  })
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve))
  const base = `http://127.0.0.1:${server.address().port}`
  try {
    const file = await fetch(`${base}/__fake/github/repos/ada/blog/contents/a/b.md?ref=main`, { headers: { Authorization: 'Bearer ta' } })
    assert.equal(file.status, 200)
    assert.equal(file.headers.get('access-control-allow-origin'), '*')
    assert.equal(Buffer.from((await file.json()).content, 'base64').toString(), 'b')
    const preflight = await fetch(`${base}/__fake/github/user`, { method: 'OPTIONS' })
    assert.equal(preflight.status, 204)
    assert.match(preflight.headers.get('access-control-allow-headers'), /Authorization/)
    const code = await fetch(`${base}/__fake/relay`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ step: 'code', params: { client_id: 'x', scope: 'public_repo' } }) })
    assert.ok((await code.json()).device_code)
    assert.equal((await fetch(`${base}/elsewhere`)).status, 418)
    fake.failNext({}, { network: true })
    await assert.rejects(fetch(`${base}/__fake/github/user`), { name: 'TypeError' })
    assert.deepEqual(fake.sequence().slice(-3), ['GET /repos/ada/blog/contents/a/b.md?ref=main', 'OPTIONS /user', 'GET /user'])
  } finally {
    server.closeAllConnections()
    await new Promise(resolve => server.close(resolve))
  }
})

test('requests made together count as one round trip', async () => {
  const { fake, call } = setup()
  fake.clearRequests()
  await call('GET', '/user')
  await Promise.all([call('GET', '/user'), call('GET', '/user'), call('GET', '/user')])
  await call('GET', '/user')
  assert.equal(fake.requests.length, 5)
  assert.equal(fake.roundTrips(), 3)
})
