// The GitHub client and device sign-in running in the real page, under the
// studio's policy, against the fake GitHub and relay mounted on the test server.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser, openStudio } from './harness.js'
import { makeFakeGithub } from '../fakes/github.js'
import { makeFakeRelay } from '../fakes/relay.js'

let b, fake, relay
before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', name: 'Ada', token: 'tok' })
  fake.addRepo({ owner: 'ada', name: 'blog', files: { 'src/data/site.json': '{"name":"Blog"}\n' } })
  relay = makeFakeRelay({ clientId: 'client', interval: 0.01, github: fake, login: 'ada' })
  relay.approveAfter(2)
  b = await startBrowser({
    route: async (req, res) => (await fake.handle(req, res)) || relay.handle(req, res),
    modules: { '/__test/github.js': 'src/core/repo/github.js', '/__test/device-auth.js': 'src/core/repo/device-auth.js' }
  })
})
after(async () => { await b?.close() })

test('the page signs in through the relay, reads, commits and reads back binary data over HTTP', async () => {
  const page = await openStudio(b)
  fake.clearRequests()
  const out = await page.evaluate(async () => {
    const { makeGithub } = await import('/__test/github.js')
    const { makeDeviceAuth } = await import('/__test/device-auth.js')
    const auth = makeDeviceAuth({ clientId: 'client', relayBase: '/__fake/relay' })
    let shown = null
    const { token } = await auth.authorize({ onCode: c => { shown = c.userCode } })
    const gh = makeGithub({ owner: 'ada', repo: 'blog', branch: 'main', token, apiBase: location.origin + '/__fake/github' })
    const me = await gh.whoami()
    const site = await gh.getFile('src/data/site.json')
    const { commit } = await gh.commitMany([
      { path: 'posts/été 1.md', content: 'Bonjour — ça va\n' },
      { path: 'img/a.bin', base64: 'AAEC/w==' }
    ], 'studio: publish ete-1')
    const bin = await gh.getBinary('img/a.bin')
    const text = await gh.getFile('posts/été 1.md')
    return { shown, me: me.login, site: site.content, commit, bin: bin.base64, text: text.content }
  })
  assert.match(out.shown, /^[0-9A-F]{4}-[0-9A-F]{4}$/)
  assert.equal(out.me, 'ada')
  assert.equal(out.site, '{"name":"Blog"}\n')
  assert.equal(out.commit, fake.headOf('ada', 'blog'))
  assert.equal(out.bin, 'AAEC/w==')
  assert.equal(out.text, 'Bonjour — ça va\n')
  assert.equal(fake.readFile('ada', 'blog', 'posts/été 1.md'), 'Bonjour — ça va\n')
  assert.ok(fake.requests.some(r => r.path === '/repos/ada/blog/contents/posts/%C3%A9t%C3%A9%201.md?ref=main'))
  assert.deepEqual(page.errors, [])
})

test('a page using GitHub’s real address is answered by the fake through browser routing', async () => {
  const page = await openStudio(b)
  await fake.routeContext(page.context())
  const token = fake.addToken('ada')
  const out = await page.evaluate(async token => {
    const { makeGithub } = await import('/__test/github.js')
    const gh = makeGithub({ owner: 'ada', repo: 'blog', token })
    const [me, pages] = [await gh.whoami(), await gh.getPages({})]
    try { await makeGithub({ token: 'wrong' }).whoami() } catch (err) { return { me: me.login, pages, status: err.status, message: err.message } }
    return null
  }, token)
  assert.deepEqual(out, { me: 'ada', pages: null, status: 401, message: 'Bad credentials' })
  assert.deepEqual(page.errors.filter(e => !/401|404/.test(e)), [])
})
