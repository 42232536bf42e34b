import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeConfig, CONFIG_KEY } from '../../src/core/local/config.js'
import { makeSecretAwareStore, readSnapshot, SECRET_NAMES } from '../../src/core/local/secret-store.js'
import { makeSettingsStore } from '../../src/app/desktop-secrets.js'
import { makeStudioReset } from '../../src/core/local/data-care.js'

import { makeFakeLocalStorage } from '../fakes/local-storage.js'

// A store holding `settings` as the stored settings (none when undefined).
const makeStore = settings => makeFakeLocalStorage(settings === undefined ? {} : { [CONFIG_KEY]: JSON.stringify(settings) })

// The shell's side of the commands: records each call; `hold` keeps the
// answers until the test releases them, `fail` refuses every call.
function makeShell ({ hold = false, fail = null } = {}) {
  const calls = []
  const held = []
  const invoke = (cmd, args) => {
    calls.push([cmd, args])
    if (fail) return Promise.reject(new Error(fail))
    if (!hold) return Promise.resolve(null)
    return new Promise(resolve => held.push(resolve))
  }
  return { calls, invoke, release: () => held.splice(0).forEach(r => r(null)) }
}

const snapshotOf = (secrets = {}, store = 'system') => readSnapshot({ store, secrets })
const storedText = store => store.getItem(CONFIG_KEY) ?? ''
const containsAny = (text, values) => values.filter(v => text.includes(v))

function setup ({ initial, secrets, shell = makeShell(), errors = [] } = {}) {
  const store = makeStore(initial)
  const wrapped = makeSecretAwareStore({ store, snapshot: snapshotOf(secrets), invoke: shell.invoke, onError: e => errors.push(e.message) })
  return { store, wrapped, shell, errors, config: makeConfig(wrapped, { events: new EventTarget(), secretStorage: wrapped.kind }) }
}

const SECRETS = ['ghp_token123', 'sk-ant-key456', 'r2secret789', 'workersecret000']

// Every settings operation callers use, run in turn.
const OPERATIONS = [
  c => c.saveDeviceAuth({ token: SECRETS[0], login: 'octocat' }),
  c => c.saveRepo({ owner: 'octocat', repo: 'blog' }),
  c => c.save({ aiProvider: 'openai', aiKey: SECRETS[1], aiModel: 'gpt-x' }),
  c => c.saveR2({ endpoint: 'https://acc.r2.cloudflarestorage.com/', bucket: 'b', accessKeyId: 'AK', secretAccessKey: SECRETS[2], publicBase: 'https://pub.r2.dev' }),
  c => c.saveR2({ endpoint: 'https://acc.r2.cloudflarestorage.com', bucket: 'b2', accessKeyId: 'AK', secretAccessKey: '', publicBase: 'https://pub.r2.dev' }),
  c => c.saveR2Worker({ url: 'https://up.me.workers.dev/', secret: SECRETS[3] }),
  c => c.saveR2Worker({ url: 'https://up2.me.workers.dev', secret: '  ' }),
  c => c.saveProfile({ name: 'Ada' }),
  c => c.clearR2Worker(),
  c => c.saveR2Worker({ url: 'https://up.me.workers.dev', secret: SECRETS[3] }),
  c => c.save({ aiKey: '' }),
  c => c.clearR2(),
  c => c.saveDeviceAuth({ token: SECRETS[0], login: 'octocat' })
]
const view = c => ({ all: c.all(), gh: c.getGithub(), ai: c.getAi(), user: c.getGithubUser(), r2: c.getR2(), worker: c.getR2Worker(), ready: c.isReady(), r2ok: c.isR2Configured(), workerOk: c.isR2WorkerConfigured() })

test('callers see exactly what the plain settings object gives, while no secret reaches the stored text', async () => {
  const plain = makeConfig(makeStore(), { events: new EventTarget() })
  const { config, store, shell, wrapped } = setup()
  for (const [i, op] of OPERATIONS.entries()) {
    assert.deepEqual(op(config), op(plain), `result of operation ${i}`)
    assert.deepEqual(view(config), view(plain), `reads after operation ${i}`)
    assert.deepEqual(containsAny(storedText(store), SECRETS), [], `stored text after operation ${i}`)
  }
  assert.ok(storedText(store).includes('octocat'), 'the other settings are stored as before')
  assert.equal(config.secretStorage(), 'system')
  await wrapped.settled()
  assert.deepEqual(shell.calls.map(([cmd, args]) => `${cmd.split('|')[1]} ${args.name}`), [
    'set ghToken', 'set aiKey', 'set r2.secretAccessKey', 'set r2.worker.secret',
    'clear r2.worker.secret', 'set r2.worker.secret', 'clear aiKey', 'clear r2.secretAccessKey', 'clear r2.worker.secret'
  ])
  assert.deepEqual(shell.calls[0], ['plugin:secrets|set', { name: 'ghToken', value: SECRETS[0] }])
})

test('reads come from the snapshot at once and stay synchronous while the shell is still answering', async () => {
  const shell = makeShell({ hold: true })
  const { config, wrapped } = setup({ initial: { ghOwner: 'o', ghRepo: 'r' }, secrets: { ghToken: 'ghp_launch' }, shell })
  assert.equal(config.getGithub().token, 'ghp_launch')
  assert.equal(config.isReady(), true)
  config.saveDeviceAuth({ token: 'ghp_next', login: 'me' })
  config.save({ aiKey: 'sk-1' })
  assert.equal(config.getGithub().token, 'ghp_next')
  assert.equal(config.getAi().key, 'sk-1')
  // One at a time, in order: the second waits for the first answer.
  await new Promise(resolve => setImmediate(resolve))
  assert.equal(shell.calls.length, 1)
  let settled = false
  wrapped.settled().then(() => { settled = true })
  for (let i = 0; i < 3; i++) {
    shell.release()
    await new Promise(resolve => setImmediate(resolve))
  }
  assert.deepEqual(shell.calls.map(c => c[1].name), ['ghToken', 'aiKey'])
  assert.equal(settled, true)
})

test('a refused write is reported, and this session keeps the secret', async () => {
  const { config, wrapped, errors } = setup({ shell: makeShell({ fail: 'The system secret store could not save the GitHub token: locked' }) })
  config.saveDeviceAuth({ token: 'ghp_x' })
  await wrapped.settled()
  assert.deepEqual(errors, ['The system secret store could not save the GitHub token: locked'])
  assert.equal(config.getGithub().token, 'ghp_x')
})

test('a save refused by a full storage changes nothing and sends nothing', () => {
  const { config, store, shell } = setup({ initial: { ghOwner: 'o' }, secrets: { ghToken: 'ghp_old' } })
  store.failWith = Object.assign(new Error('full'), { name: 'QuotaExceededError' })
  assert.throws(() => config.saveDeviceAuth({ token: 'ghp_new' }), /full/)
  assert.equal(config.getGithub().token, 'ghp_old')
  assert.deepEqual(shell.calls, [])
})

test('secrets found in the web view’s storage move to the secret store once, and leave the storage when it confirms', async () => {
  const initial = { ghOwner: 'o', ghToken: 'ghp_old', aiKey: 'sk-old', r2: { bucket: 'b', secretAccessKey: 'r2-old', worker: { url: 'https://w.workers.dev', secret: 'w-old' } } }
  const shell = makeShell({ hold: true })
  const { config, store, wrapped } = setup({ initial, secrets: { aiKey: 'sk-newer' }, shell })
  // The secret store's own copy wins and the stale one is gone at once.
  assert.equal(config.getAi().key, 'sk-newer')
  assert.deepEqual(containsAny(storedText(store), ['sk-old']), [])
  // The others stay stored until the shell holds them, so a failed move loses nothing.
  assert.deepEqual(containsAny(storedText(store), ['ghp_old', 'r2-old', 'w-old']), ['ghp_old', 'r2-old', 'w-old'])
  config.saveProfile({ name: 'Ada' })  // a save meanwhile keeps them too
  assert.deepEqual(containsAny(storedText(store), ['ghp_old', 'r2-old', 'w-old']), ['ghp_old', 'r2-old', 'w-old'])
  assert.deepEqual(config.getR2Worker(), { url: 'https://w.workers.dev', secret: 'w-old' })
  for (let i = 0; i < 4; i++) {
    shell.release()
    await new Promise(resolve => setImmediate(resolve))
  }
  await wrapped.settled()
  await new Promise(resolve => setImmediate(resolve))
  assert.deepEqual(shell.calls.map(c => `${c[1].name}=${c[1].value}`), ['ghToken=ghp_old', 'r2.secretAccessKey=r2-old', 'r2.worker.secret=w-old'])
  assert.deepEqual(containsAny(storedText(store), ['ghp_old', 'r2-old', 'w-old']), [])
  assert.deepEqual(JSON.parse(storedText(store)), { ghOwner: 'o', r2: { bucket: 'b', worker: { url: 'https://w.workers.dev' } }, profile: { name: 'Ada' } })
  assert.equal(config.getGithub().token, 'ghp_old')
})

test('a move the shell refuses leaves the secret where it was, to try again next launch', async () => {
  const errors = []
  const { store, wrapped } = setup({ initial: { ghToken: 'ghp_old' }, shell: makeShell({ fail: 'no' }), errors })
  await wrapped.settled()
  await new Promise(resolve => setImmediate(resolve))
  assert.deepEqual(JSON.parse(storedText(store)), { ghToken: 'ghp_old' })
  assert.deepEqual(errors, ['no'])
})

test('forgetting the device clears the secret store: by the reset, by removing the settings, and at a load that finds them gone', async () => {
  const cases = [
    ['the reset helper', ({ wrapped }) => makeStudioReset({ clearSecrets: wrapped.clear }).clearSecrets()],
    ['removing the settings entry through the store', ({ wrapped }) => wrapped.removeItem(CONFIG_KEY)],
    ['the settings entry removed behind its back', ({ store, config }) => { store.removeItem(CONFIG_KEY); config.getGithub() }]
  ]
  for (const [title, forget] of cases) {
    const ctx = setup({ initial: { ghOwner: 'o' }, secrets: { ghToken: 'ghp_1', aiKey: 'sk-1' } })
    await forget(ctx)
    await ctx.wrapped.settled()
    assert.deepEqual(ctx.shell.calls, [['plugin:secrets|clear', {}]], title)
    assert.deepEqual([ctx.config.getGithub().token, ctx.config.getAi().key], ['', ''], title)
  }
  // A load whose settings entry is gone: the secrets had no settings left to belong to.
  const { shell, config, wrapped } = setup({ secrets: { ghToken: 'ghp_1' } })
  await wrapped.settled()
  assert.deepEqual(shell.calls, [['plugin:secrets|clear', {}]])
  assert.equal(config.getGithub().token, '')
  // The plain reset has nothing outside the browser's storage to clear.
  await makeStudioReset().clearSecrets()
})

test('snapshots are checked; only the four secrets are taken from one', () => {
  assert.deepEqual(SECRET_NAMES, ['ghToken', 'aiKey', 'r2.secretAccessKey', 'r2.worker.secret'])
  for (const bad of [null, undefined, 'x', [], {}, { store: 'cloud', secrets: {} }]) assert.equal(readSnapshot(bad), null)
  const s = readSnapshot({ store: 'file', secrets: { ghToken: 'g', aiKey: 5, other: 'x', 'r2.worker.secret': '' } })
  assert.equal(s.kind, 'file')
  assert.deepEqual([...s.secrets], [['ghToken', 'g']])
})

test('only the shell’s own origin with a snapshot wraps the storage; the snapshot is handed over once', () => {
  const make = (href, takeSecrets) => ({ location: { href }, __QUIRELLE_INTERNALS__: takeSecrets ? { takeSecrets, invoke: async () => null } : undefined, console })
  const store = makeStore({ ghToken: 'ghp_web' })
  let handed = { store: 'system', secrets: { aiKey: 'sk-desk' } }
  const takeOnce = () => { const s = handed; handed = null; return s }

  const hosted = makeSettingsStore(make('https://quirelle.example/app/', takeOnce), store)
  assert.equal(hosted.store, store)
  assert.equal(hosted.secretStorage, 'browser')
  assert.notEqual(handed, null, 'the hosted page never asks for secrets')

  const older = makeSettingsStore(make('quirelle://localhost/app/index.html', null), store)
  assert.equal(older.store, store)
  assert.equal(older.secretStorage, 'browser')

  const desktop = makeSettingsStore(make('quirelle://localhost/app/index.html', takeOnce), store)
  assert.equal(desktop.secretStorage, 'system')
  assert.equal(makeConfig(desktop.store, { events: new EventTarget() }).getAi().key, 'sk-desk')
  assert.equal(handed, null)
})
