import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeGithub } from '../../src/core/repo/github.js'
import { getSiteConfig, putSiteConfig, getTopicsConfig, putTopicsConfig, SITE_PATH, TOPICS_PATH } from '../../src/core/repo/site-config.js'
import { makeFakeGithub } from '../fakes/github.js'

function setup (files = {}) {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: 't' })
  fake.addRepo({ owner: 'ada', name: 'blog', files: { 'README.md': 'r', ...files } })
  fake.clearRequests()
  return { fake, gh: makeGithub({ owner: 'ada', repo: 'blog', token: 't' }, fake.fetch) }
}

const rejects = (promise, expected) => assert.rejects(promise, err => {
  for (const [k, v] of Object.entries(expected)) {
    if (v instanceof RegExp) assert.match(String(err[k]), v, k)
    else assert.deepEqual(err[k], v, k)
  }
  return true
})

test('an absent site file reads as an empty object and saving it creates the file without a sha', async () => {
  const { fake, gh } = setup()
  assert.deepEqual(await getSiteConfig(gh), { data: { nav: [], core: '' }, sha: null })
  fake.clearRequests()
  const { commit } = await putSiteConfig(gh, { name: 'Second Breakfast' }, null)
  assert.equal(fake.headOf('ada', 'blog'), commit)
  const put = fake.requests[0]
  assert.equal(put.method, 'PUT')
  assert.equal(put.path, '/repos/ada/blog/contents/src/data/site.json')
  assert.equal(put.body.message, 'studio: update site settings')
  assert.equal('sha' in put.body, false)
  assert.equal(fake.readFile('ada', 'blog', SITE_PATH), '{\n  "name": "Second Breakfast"\n}\n')
})

test('the site read forces nav to a list and core to text, and a save keeps every field it was given', async () => {
  const stored = { name: 'Blog', nav: { broken: true }, core: 7, analytics: { id: 'X-1' }, extraList: [1, 2] }
  const { fake, gh } = setup({ [SITE_PATH]: JSON.stringify(stored) })
  const { data, sha } = await getSiteConfig(gh)
  assert.deepEqual(data, { ...stored, nav: [], core: '' })
  data.tagline = 'Small things'
  await putSiteConfig(gh, data, sha)
  assert.deepEqual(JSON.parse(fake.readFile('ada', 'blog', SITE_PATH)), { ...stored, nav: [], core: '', tagline: 'Small things' })
})

test('a stale sha is refused by GitHub and passed on; the newer file stays', async () => {
  const { fake, gh } = setup({ [SITE_PATH]: '{"name":"A"}\n' })
  const { data, sha } = await getSiteConfig(gh)
  fake.writeFiles('ada', 'blog', { [SITE_PATH]: '{"name":"Edited on GitHub"}\n' })
  await rejects(putSiteConfig(gh, { ...data, name: 'B' }, sha), { status: 409 })
  assert.equal(fake.readFile('ada', 'blog', SITE_PATH), '{"name":"Edited on GitHub"}\n')
})

test('a configuration file that is not valid JSON, or of the wrong shape, fails the read', async () => {
  const cases = [
    [SITE_PATH, '{"name": ', getSiteConfig, { name: 'SyntaxError' }],
    [SITE_PATH, '[1, 2]', getSiteConfig, { status: 422, code: 'CONFIG_SHAPE' }],
    [SITE_PATH, 'null', getSiteConfig, { status: 422 }],
    [TOPICS_PATH, '[{"tag": ', getTopicsConfig, { name: 'SyntaxError' }],
    [TOPICS_PATH, '{"tag": "a"}', getTopicsConfig, { status: 422, code: 'CONFIG_SHAPE', message: /src\/data\/topics\.json/ }]
  ]
  for (const [path, text, read, expected] of cases) {
    const { gh } = setup({ [path]: text })
    await rejects(read(gh), expected)
  }
})

test('a file that starts with a byte-order mark still reads', async () => {
  const { gh } = setup({ [SITE_PATH]: '\uFEFF{"name":"Blog"}' })
  assert.equal((await getSiteConfig(gh)).data.name, 'Blog')
})

test('topics read as a list, absent as an empty one, and save whole with their own message', async () => {
  const topics = [{ tag: 'workshop', name: 'The Workshop', subtitle: 'Technology', blurb: 'Things I make', color: '#2dd4bf', sub: [{ name: 'Wood', tag: 'wood' }], order: 3 }]
  const empty = setup()
  assert.deepEqual(await getTopicsConfig(empty.gh), { data: [], sha: null })

  const { fake, gh } = setup({ [TOPICS_PATH]: JSON.stringify(topics) })
  const { data, sha } = await getTopicsConfig(gh)
  assert.deepEqual(data, topics)
  data[0].name = 'Workbench'
  fake.clearRequests()
  await putTopicsConfig(gh, data, sha)
  assert.equal(fake.requests[0].body.message, 'studio: update topics')
  assert.equal(fake.requests[0].body.sha, sha)
  const text = fake.readFile('ada', 'blog', TOPICS_PATH)
  assert.ok(text.endsWith(']\n') && text.startsWith('[\n  {\n    "tag"'))
  assert.deepEqual(JSON.parse(text), [{ ...topics[0], name: 'Workbench' }])
})

test('writes of the wrong shape are refused before any request', async () => {
  const { fake, gh } = setup()
  await rejects(putSiteConfig(gh, [], null), { status: 400 })
  await rejects(putSiteConfig(gh, null, null), { status: 400 })
  await rejects(putTopicsConfig(gh, { a: 1 }, null), { status: 400 })
  assert.equal(fake.requests.length, 0)
})
