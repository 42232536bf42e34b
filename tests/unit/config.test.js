import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeConfig, CONFIG_KEY, STORAGE_FULL_EVENT, isQuotaError } from '../../src/core/local/config.js'

import { makeFakeLocalStorage, makeBlockedLocalStorage } from '../fakes/local-storage.js'

// A store holding `text` as the stored settings (none when undefined).
const makeStore = text => makeFakeLocalStorage(text === undefined ? {} : { [CONFIG_KEY]: text })

const setup = initial => {
  const store = makeStore(initial === undefined ? undefined : JSON.stringify(initial))
  const events = new EventTarget()
  const fired = []
  events.addEventListener(STORAGE_FULL_EVENT, e => fired.push(e.type))
  return { store, events, fired, config: makeConfig(store, { events }) }
}
const stored = store => JSON.parse(store.getItem(CONFIG_KEY))

test('unreadable stored text reads as {} and every getter gives its default', () => {
  for (const text of [undefined, 'null', '{"ghOwner":', 'not json', '[1,2]', '"text"', '42', '']) {
    const config = makeConfig(makeStore(text))
    assert.deepEqual(config.all(), {}, `stored ${text}`)
    assert.deepEqual(config.getGithub(), { owner: '', repo: '', branch: 'main', token: '' })
    assert.deepEqual(config.getAi(), { provider: 'anthropic', key: '', model: '' })
    assert.equal(config.getProfile(), null)
    assert.deepEqual(config.getGithubUser(), { login: '', method: '' })
    assert.deepEqual(config.getR2(), { endpoint: '', bucket: '', accessKeyId: '', secretAccessKey: '', publicBase: '' })
    assert.deepEqual(config.getR2Worker(), { url: '', secret: '' })
    assert.equal(config.isReady(), false)
  }
})

test('a save over unreadable text writes a fresh object', () => {
  const store = makeStore('{broken')
  makeConfig(store).save({ aiKey: 'k' })
  assert.deepEqual(stored(store), { aiKey: 'k' })
})

test('getters fill empty fields with their defaults', () => {
  const cases = [
    { stored: { ghBranch: '' }, get: c => c.getGithub().branch, expected: 'main' },
    { stored: { ghBranch: 'drafts' }, get: c => c.getGithub().branch, expected: 'drafts' },
    { stored: { aiProvider: '' }, get: c => c.getAi().provider, expected: 'anthropic' },
    { stored: { aiProvider: 'groq', aiModel: 'm' }, get: c => c.getAi(), expected: { provider: 'groq', key: '', model: 'm' } },
    { stored: { ghToken: 't' }, get: c => c.getGithubUser(), expected: { login: '', method: 'token' } },
    { stored: { ghToken: 't', ghAuthMethod: 'device', ghLogin: 'ann' }, get: c => c.getGithubUser(), expected: { login: 'ann', method: 'device' } },
    { stored: { profile: 'a text' }, get: c => c.getProfile(), expected: null },
    { stored: { profile: { name: 'Ann' } }, get: c => c.getProfile(), expected: { name: 'Ann' } },
    { stored: { r2: 'nope' }, get: c => c.getR2().bucket, expected: '' },
    { stored: { r2: { worker: { url: 'https://w.example' } } }, get: c => c.getR2Worker(), expected: { url: 'https://w.example', secret: '' } }
  ]
  for (const { stored: s, get, expected } of cases) {
    assert.deepEqual(get(setup(s).config), expected, JSON.stringify(s))
  }
})

test('isConfigured and isReady need owner, repository and token', () => {
  const cases = [
    [{ ghOwner: 'a', ghRepo: 'b', ghToken: 't' }, true],
    [{ ghOwner: 'a', ghRepo: 'b', ghToken: '' }, false],
    [{ ghOwner: '', ghRepo: 'b', ghToken: 't' }, false],
    [{ ghOwner: 'a', ghToken: 't' }, false]
  ]
  for (const [s, expected] of cases) {
    const { config } = setup(s)
    assert.equal(config.isConfigured(), expected, JSON.stringify(s))
    assert.equal(config.isReady(), expected)
  }
})

test('every read goes to the store, so a write by anyone else is seen at once', () => {
  const { store, config } = setup({ ghOwner: 'a' })
  assert.equal(config.getGithub().owner, 'a')
  store.setItem(CONFIG_KEY, JSON.stringify({ ghOwner: 'b' }))
  assert.equal(config.getGithub().owner, 'b')
  makeConfig(store).save({ aiKey: 'k2' })
  assert.equal(config.getAi().key, 'k2')
})

test('save merges shallowly: a nested object in the patch replaces the stored one', () => {
  const { store, config } = setup({ ghOwner: 'a', r2: { endpoint: 'https://e.example', bucket: 'old', secretAccessKey: 's' } })
  const merged = config.save({ r2: { bucket: 'new' } })
  assert.deepEqual(merged, { ghOwner: 'a', r2: { bucket: 'new' } })
  assert.deepEqual(stored(store), merged)
})

test('profile, device sign-in and repository saves write their fields', () => {
  const { store, config } = setup({ ghOwner: 'old', profile: { name: 'Ann', role: 'writer' } })
  assert.deepEqual(config.saveProfile({ role: 'editor', factGuard: 'medical' }).profile, { name: 'Ann', role: 'editor', factGuard: 'medical' })
  config.saveDeviceAuth({ token: 'gho_x' })
  assert.deepEqual(config.getGithubUser(), { login: '', method: 'device' })
  config.saveRepo({ owner: 'ann', repo: 'blog' })
  assert.deepEqual(stored(store), {
    ghOwner: 'ann', ghRepo: 'blog', ghBranch: 'main', mode: 'byok', ghToken: 'gho_x', ghLogin: '', ghAuthMethod: 'device',
    profile: { name: 'Ann', role: 'editor', factGuard: 'medical' }
  })
})

test('saveR2 trims, drops trailing slashes, keeps a stored secret and the Worker route', () => {
  const worker = { url: 'https://up.example', secret: 'ws' }
  const { config } = setup({ r2: { secretAccessKey: 'kept', worker } })
  config.saveR2({ endpoint: '  https://acc.r2.example//  ', bucket: ' vids ', accessKeyId: ' AK ', secretAccessKey: '   ', publicBase: 'https://pub.example/' })
  assert.deepEqual(config.all().r2, {
    endpoint: 'https://acc.r2.example', bucket: 'vids', accessKeyId: 'AK', secretAccessKey: 'kept', publicBase: 'https://pub.example', worker
  })
  assert.equal(config.isR2Configured(), true)
  config.saveR2({ endpoint: 'https://acc.r2.example', bucket: 'vids', accessKeyId: 'AK', secretAccessKey: ' new ', publicBase: 'https://pub.example' })
  assert.equal(config.getR2().secretAccessKey, 'new')
})

test('saveR2Worker keeps a stored secret and the other storage fields; clearing removes only what it names', () => {
  const { config } = setup({ r2: { bucket: 'vids', publicBase: 'https://pub.example', worker: { url: 'https://old.example', secret: 'ws' } } })
  config.saveR2Worker({ url: 'https://up.example///', secret: '  ' })
  assert.deepEqual(config.all().r2, { bucket: 'vids', publicBase: 'https://pub.example', worker: { url: 'https://up.example', secret: 'ws' } })
  assert.equal(config.isR2WorkerConfigured(), true)
  config.clearR2Worker()
  assert.deepEqual(config.all().r2, { bucket: 'vids', publicBase: 'https://pub.example' })
  assert.equal(config.isR2WorkerConfigured(), false)
  config.clearR2()
  assert.deepEqual(config.all().r2, {})
})

test('storage and Worker addresses must be https, and a refused save changes nothing', () => {
  const good = { endpoint: 'https://acc.r2.example', bucket: 'b', accessKeyId: 'a', secretAccessKey: 's', publicBase: 'https://pub.example' }
  const cases = [
    { save: c => c.saveR2({ ...good, endpoint: 'http://acc.r2.example' }), field: 'endpoint' },
    { save: c => c.saveR2({ ...good, endpoint: 'acc.r2.example' }), field: 'endpoint' },
    { save: c => c.saveR2({ ...good, endpoint: 'https://' }), field: 'endpoint' },
    { save: c => c.saveR2({ ...good, publicBase: 'http://pub.example' }), field: 'publicBase' },
    { save: c => c.saveR2Worker({ url: 'http://up.example', secret: 'x' }), field: 'url' },
    { save: c => c.saveR2Worker({ url: 'javascript:alert(1)//', secret: 'x' }), field: 'url' }
  ]
  for (const { save, field } of cases) {
    const before = { ghOwner: 'a', r2: { ...good, worker: { url: 'https://up.example', secret: 'ws' } } }
    const { store, config } = setup(before)
    assert.throws(() => save(config), err => err.status === 400 && err.code === 'INSECURE_URL' && err.field === field && /https:\/\//.test(err.message))
    assert.deepEqual(stored(store), before)
  }
  const { config } = setup({})
  config.saveR2({ ...good, endpoint: 'HTTPS://Acc.R2.example' })
  config.saveR2Worker({ url: '', secret: '' })
  assert.equal(config.getR2().endpoint, 'HTTPS://Acc.R2.example')
})

test('configured checks need every field, and an address stored in the clear does not count', () => {
  const full = { endpoint: 'https://e.example', bucket: 'b', accessKeyId: 'a', secretAccessKey: 's', publicBase: 'https://p.example' }
  const cases = [
    [{ r2: full }, true, false],
    [{ r2: { ...full, bucket: '' } }, false, false],
    [{ r2: { ...full, endpoint: 'http://e.example' } }, false, false],
    [{ r2: { publicBase: 'https://p.example', worker: { url: 'https://w.example', secret: 's' } } }, false, true],
    [{ r2: { publicBase: '', worker: { url: 'https://w.example', secret: 's' } } }, false, false],
    [{ r2: { publicBase: 'https://p.example', worker: { url: 'https://w.example', secret: '' } } }, false, false],
    [{ r2: { publicBase: 'https://p.example', worker: { url: 'http://w.example', secret: 's' } } }, false, false]
  ]
  for (const [s, direct, worker] of cases) {
    const { config } = setup(s)
    assert.equal(config.isR2Configured(), direct, JSON.stringify(s))
    assert.equal(config.isR2WorkerConfigured(), worker, JSON.stringify(s))
  }
})

test('a write refused for lack of room announces storage-full and fails; other failures only fail', () => {
  const quota = (name, code) => Object.assign(new Error('full'), { name, code })
  const cases = [
    [quota('QuotaExceededError', 0), true],
    [quota('NS_ERROR_DOM_QUOTA_REACHED', 0), true],
    [quota('Error', 22), true],
    [quota('Error', 1014), true],
    [quota('SecurityError', 18), false],
    [new TypeError('boom'), false]
  ]
  for (const [err, isQuota] of cases) {
    assert.equal(isQuotaError(err), isQuota)
    const { store, config, fired } = setup({ aiKey: 'old' })
    store.failWith = err
    assert.throws(() => config.save({ aiKey: 'new' }), e => e === err)
    assert.deepEqual(fired, isQuota ? [STORAGE_FULL_EVENT] : [], `${err.name} ${err.code}`)
    assert.equal(config.getAi().key, 'old')
  }
})

test('without any local storage reads give defaults and writes are lost without an error', () => {
  const config = makeConfig(null, { events: null })
  assert.deepEqual(config.saveRepo({ owner: 'a', repo: 'b' }), { ghOwner: 'a', ghRepo: 'b', ghBranch: 'main' })
  config.saveDeviceAuth({ token: 't' })
  assert.equal(config.isReady(), false)
  assert.deepEqual(config.all(), {})
  assert.deepEqual(makeConfig(makeBlockedLocalStorage()).getGithub().branch, 'main')
})
