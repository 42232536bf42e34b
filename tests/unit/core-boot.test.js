import { test } from 'node:test'
import assert from 'node:assert/strict'
import { startCore, makeCore } from '../../src/app/core.js'
import { resolveRelayBase } from '../../src/app/relay-base.js'
import { SERVICE_OBJECTS } from '../../src/app/service-objects.js'
import { CONFIG_KEY } from '../../src/core/local/config.js'
import { makeFakeGithub } from '../fakes/github.js'
import { makeFakeLocalStorage } from '../fakes/local-storage.js'

// A hosted-origin window without a DOM or IndexedDB: the bridges stay off, the
// database is the memory substitute, and every global set on it is recorded.
function recordingWindow ({ settings, fetch, href = 'http://127.0.0.1:8080/app/index.html' } = {}) {
  const sets = []
  const target = new EventTarget()
  const win = {
    location: { href },
    localStorage: makeFakeLocalStorage(settings ? { [CONFIG_KEY]: JSON.stringify(settings) } : {}),
    fetch: fetch || (async () => { throw new TypeError('no network in this test') }),
    dispatchEvent: e => target.dispatchEvent(e),
    addEventListener: (...a) => target.addEventListener(...a)
  }
  const proxy = new Proxy(win, {
    set (obj, key, value) {
      if (typeof key === 'string' && key.startsWith('__studio')) sets.push(key)
      obj[key] = value
      return true
    }
  })
  return { win: proxy, sets }
}

const CONFIGURED = { ghOwner: 'ada', ghRepo: 'blog', ghBranch: 'main', ghToken: 'tok-ada' }

test('boot publishes the filled service objects in their fixed order, then the route table and the GitHub subset', () => {
  const { win, sets } = recordingWindow()
  startCore(win)
  const filled = SERVICE_OBJECTS.filter(([, make]) => make).map(([name]) => name)
  assert.deepEqual(sets, [...filled, '__studioApi', '__studioGh'])
  assert.deepEqual(filled.slice(0, 2), ['__studioConfig', '__studioRefresh'])
  // An object is there exactly when its subsystem is in this build: an empty
  // slot publishes nothing under its name, never a stand-in.
  for (const [name, make] of SERVICE_OBJECTS) assert.equal(name in win, make !== null, name)
  assert.equal(typeof win.__studioSanitise, 'function')
  assert.equal(win.__studioSanitise('<b onclick="x()">hi</b><script>bad()</script>').includes('onclick'), false)
  assert.equal(typeof win.__studioDomain.normaliseDomain, 'function')
  assert.equal(typeof win.__studioPostList.removeBySlug, 'function')
  assert.equal(typeof win.__studioConnection.isDeadToken, 'function')
  assert.equal(typeof win.__studioDrafts.parseDraftsFile, 'function')
  assert.equal(typeof win.__studioBackupNudge.shouldNudgeBackup, 'function')
  assert.equal(typeof win.__studioReset.quirelleKeys, 'function')
  assert.equal(typeof win.__studioStorage.probe, 'function')
  assert.equal(typeof win.__studioThemes.mountThemePicker, 'function')
  assert.equal(typeof win.__studioOnboard, 'function')
})

test('the route table answers unknown paths with 404 and local ones from the database', async () => {
  const { win } = recordingWindow()
  startCore(win)
  await assert.rejects(win.__studioApi('/nope'), { status: 404, message: 'not found: /nope' })
  await assert.rejects(win.__studioApi('/video/upload', { method: 'POST' }), { status: 503, code: 'VIDEO_LOCAL_ONLY' })
  assert.deepEqual(await win.__studioApi('/drafts'), [])
  await win.__studioStorage.put('drafts', { id: 'd1', title: 'First', updatedAt: 1 })
  const drafts = await win.__studioApi('/drafts')
  assert.deepEqual(drafts.map(d => d.id), ['d1'], 'the route table and __studioStorage share one database')
})

test('refresh rebuilds the route table and the GitHub subset from the settings saved since', async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', name: 'Ada', token: 'tok-ada' })
  fake.addRepo({ owner: 'ada', name: 'blog', files: { 'src/data/site.json': '{"title":"Ada"}\n' } })
  const { win } = recordingWindow({ fetch: fake.fetch })
  startCore(win)

  const firstApi = win.__studioApi
  const firstGh = win.__studioGh
  assert.equal(firstGh.byok, false)
  assert.deepEqual(firstGh.repo(), { owner: '', repo: '', branch: 'main' })

  win.__studioConfig.save(CONFIGURED)
  // repo() reads the settings at each call; byok is the state at the refresh.
  assert.deepEqual(firstGh.repo(), { owner: 'ada', repo: 'blog', branch: 'main' })
  assert.equal(firstGh.byok, false)

  win.__studioRefresh()
  assert.notEqual(win.__studioApi, firstApi)
  assert.notEqual(win.__studioGh, firstGh)
  assert.equal(win.__studioGh.byok, true)
  assert.deepEqual(Object.keys(win.__studioGh).sort(), ['byok', 'checkRepo', 'commitMany', 'getFile', 'getPages', 'listTree', 'repo', 'setPagesDomain', 'whoami'])

  assert.equal((await win.__studioGh.whoami()).login, 'ada')
  const site = await win.__studioGh.getFile('src/data/site.json')
  assert.equal(site.content, '{"title":"Ada"}\n')
  const auth = fake.requests.map(r => r.headers.authorization)
  assert.deepEqual([...new Set(auth)], ['Bearer tok-ada'])

  win.__studioConfig.saveRepo({ owner: 'ada', repo: 'notes', branch: 'drafts' })
  assert.deepEqual(win.__studioGh.repo(), { owner: 'ada', repo: 'notes', branch: 'drafts' })
})

test('clients look fetch up at each request, so a bridge installed later carries them', async () => {
  const seen = []
  const { win } = recordingWindow({ settings: CONFIGURED })
  startCore(win)
  win.fetch = async url => {
    seen.push(String(url))
    return new Response(JSON.stringify({ login: 'ada' }), { status: 200, headers: { 'content-type': 'application/json' } })
  }
  await win.__studioGh.whoami()
  assert.deepEqual(seen, ['https://api.github.com/user'])
})

test('boot survives a window whose storage cannot be reached', async () => {
  const win = {
    location: { href: 'http://127.0.0.1/app/' },
    get localStorage () { throw new DOMException('denied', 'SecurityError') },
    get indexedDB () { throw new DOMException('denied', 'SecurityError') },
    fetch: async () => { throw new TypeError('offline') },
    dispatchEvent: () => true
  }
  const core = startCore(win)
  assert.deepEqual(core.config.all(), {})
  assert.equal(win.__studioGh.byok, false)
  assert.deepEqual(await win.__studioApi('/drafts'), [])
})

test('resolveRelayBase: paths go under the hosted origin only on the shell\'s origin', () => {
  const opts = { hostedOrigin: 'https://quirelle.example', defaultPath: '/api/github' }
  const native = { href: 'quirelle://localhost/app/index.html' }
  const nativeHttp = { href: 'http://quirelle.localhost/app/index.html' }
  const hosted = { href: 'https://quirelle.example/app/index.html' }
  const cases = [
    ['/relay', native, 'https://quirelle.example/relay'],
    ['/relay', nativeHttp, 'https://quirelle.example/relay'],
    ['/relay', hosted, '/relay'],
    ['', native, 'https://quirelle.example/api/github'],
    [undefined, hosted, '/api/github'],
    ['https://relay.example/gh', native, 'https://relay.example/gh'],
    ['https://relay.example/gh', hosted, 'https://relay.example/gh'],
    ['/relay', null, '/relay']
  ]
  for (const [setting, location, expected] of cases) {
    assert.equal(resolveRelayBase(setting, location, opts), expected, `${setting} on ${location?.href}`)
  }
  assert.equal(resolveRelayBase('/r', native, { hostedOrigin: 'https://quirelle.example/' }), 'https://quirelle.example/r')
})

test('the core reads the page head\'s build settings once', () => {
  const { win } = recordingWindow({ href: 'https://quirelle.example/app/index.html' })
  win.__STUDIO_GH_CLIENT_ID = 'Iv1.abc'
  win.__STUDIO_RELAY_BASE = '/relay'
  const core = makeCore(win)
  assert.equal(core.ghClientId, 'Iv1.abc')
  assert.equal(core.relayBase, '/relay')
  const bare = makeCore(recordingWindow().win)
  assert.equal(bare.ghClientId, '')
  assert.equal(bare.relayBase, '/api/github')
})
