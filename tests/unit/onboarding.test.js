import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  repoNameFor, candidateNames, isNameTaken, publicRepos, templateOf, keyPlaceholder, providerOf, verificationLink,
  markTourPending, saveAndStart, signIn, useRepo, createBlog, waitForSiteFile, TEXTS, TOUR_PENDING_KEY
} from '../../src/core/onboarding/onboarding.js'
import { REPO_TEXTS } from '../../src/core/repo/repo-check.js'
import { makeConfig, CONFIG_KEY } from '../../src/core/local/config.js'
import { makeGithub } from '../../src/core/repo/github.js'
import { makeDeviceAuth } from '../../src/core/repo/device-auth.js'
import { makeFakeGithub } from '../fakes/github.js'
import { makeFakeRelay } from '../fakes/relay.js'
import { makeFakeLocalStorage } from '../fakes/local-storage.js'

const TEMPLATE = { owner: 'Ostrel-projects', repo: 'quirelle-template' }
const SITE = { name: 'Template', masthead: 'Template', defaultTheme: 'observatory', core: 'tori', url: '', nav: [{ label: 'Posts', href: '/blog/' }] }

function setup ({ siteDelay = 0, taken = [] } = {}) {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', name: 'Ada', token: 'tok' })
  fake.addRepo({ owner: TEMPLATE.owner, name: TEMPLATE.repo, isTemplate: true, files: { 'src/data/site.json': JSON.stringify(SITE, null, 2) + '\n', 'README.md': 'r' } })
  for (const name of taken) fake.addRepo({ owner: 'ada', name, files: { 'README.md': 'x' } })
  fake.setGenerationDelay(siteDelay)
  const store = makeFakeLocalStorage()
  const config = makeConfig(store, { events: null })
  const pauses = []
  const calls = { refresh: 0, pending: 0 }
  const deps = {
    config,
    makeClient: settings => makeGithub(settings, fake.fetch),
    sleep: async ms => { pauses.push(ms) },
    refresh: () => { calls.refresh++ },
    markPending: () => { calls.pending++ },
    template: TEMPLATE
  }
  fake.clearRequests()
  return { fake, store, config, pauses, calls, deps }
}

const create = (deps, extra = {}) => createBlog({ blogName: 'Second Breakfast!', theme: 'journal', hero: 'star', token: 'tok', ...deps, ...extra })

test('the repository name follows the blog name, and retries count up from -2', () => {
  const cases = [
    ['Second Breakfast!', 'second-breakfast'],
    ['  --Élan & Co.  ', 'lan-co'],
    ['!!!', 'my-blog'],
    ['', 'my-blog'],
    ['a'.repeat(70), 'a'.repeat(60)],
    ['Notes 2024', 'notes-2024']
  ]
  for (const [name, expected] of cases) assert.equal(repoNameFor(name), expected, name)
  assert.deepEqual(candidateNames('blog'), ['blog', 'blog-2', 'blog-3', 'blog-4', 'blog-5'])
  for (const [message, taken] of [
    ['Repository creation failed. (name already exists on this account)', true],
    ['NAME ALREADY EXISTS', true],
    ['GitHub 422', true],
    ['Not Found', false],
    ['Bad credentials', false]
  ]) assert.equal(isNameTaken(new Error(message)), taken, message)
})

test('small rules: templates, providers, key placeholders, public repositories and the code page link', () => {
  assert.deepEqual(templateOf(undefined), TEMPLATE)
  assert.deepEqual(templateOf({ owner: 'me', repo: '' }), TEMPLATE)
  assert.deepEqual(templateOf({ owner: ' me ', repo: 'tpl' }), { owner: 'me', repo: 'tpl' })
  assert.equal(providerOf('groq'), 'groq')
  assert.equal(providerOf('mystery'), 'anthropic')
  assert.equal(keyPlaceholder('groq'), 'gsk_… (only needed for AI drafting)')
  assert.equal(keyPlaceholder(undefined), 'sk-ant-… (only needed for AI drafting)')
  assert.deepEqual(publicRepos([
    { fullName: 'ada/blog', branch: 'trunk', private: false },
    { fullName: 'ada/secret', branch: 'main', private: true },
    { fullName: 'ada/nobranch', private: false },
    { fullName: 'bare', private: false },
    null
  ]), [{ fullName: 'ada/blog', branch: 'trunk' }, { fullName: 'ada/nobranch', branch: 'main' }])
  assert.equal(verificationLink('https://github.com/login/device'), 'https://github.com/login/device')
  for (const bad of ['javascript:alert(1)', 'http://github.com/login/device', 'data:text/html,x', '', null]) {
    assert.equal(verificationLink(bad), 'https://github.com/login/device', String(bad))
  }
})

test('the tour mark goes through the tour module when present, else straight to storage, and never throws', () => {
  const store = makeFakeLocalStorage()
  markTourPending({ store })
  assert.equal(store.getItem(TOUR_PENDING_KEY), '1')
  let marked = 0
  const other = makeFakeLocalStorage()
  markTourPending({ tour: { markPending: () => { marked++ } }, store: other })
  assert.equal(marked, 1)
  assert.equal(other.length, 0)
  assert.doesNotThrow(() => markTourPending({ store: { setItem () { throw new Error('blocked') } } }))
  assert.doesNotThrow(() => markTourPending({}))
})

test('a new blog: a name taken twice becomes -3, the site file found on the fourth read means three pauses', async () => {
  const { fake, config, pauses, calls, deps } = setup({ siteDelay: 3, taken: ['second-breakfast', 'second-breakfast-2'] })
  const reports = []
  const out = await create(deps, { report: (t, tone) => reports.push([t, tone]) })
  assert.deepEqual(out, {
    ok: true, owner: 'ada', repo: 'second-breakfast-3', branch: 'main',
    url: 'https://ada.github.io/second-breakfast-3/', pagesEnabled: true, lookApplied: true
  })
  assert.deepEqual(reports, [[TEXTS.creating, 'neutral'], [TEXTS.settingUp, 'neutral']])
  assert.deepEqual(pauses, [1500, 1500, 1500])
  assert.deepEqual(fake.sequence(), [
    'GET /user',
    'POST /repos/Ostrel-projects/quirelle-template/generate',
    'POST /repos/Ostrel-projects/quirelle-template/generate',
    'POST /repos/Ostrel-projects/quirelle-template/generate',
    ...Array(4).fill('GET /repos/ada/second-breakfast-3/contents/src/data/site.json?ref=main'),
    'PUT /repos/ada/second-breakfast-3/contents/src/data/site.json',
    'POST /repos/ada/second-breakfast-3/pages'
  ])
  const gen = fake.requests[1].body
  assert.deepEqual(gen, { owner: 'ada', name: 'second-breakfast', description: 'Second Breakfast!', include_all_branches: false, private: false })
  const put = fake.requests.find(r => r.method === 'PUT')
  assert.equal(put.body.message, 'Set up blog')
  assert.ok(put.body.sha)
  const written = fake.readFile('ada', 'second-breakfast-3', 'src/data/site.json')
  assert.equal(written, JSON.stringify({ ...SITE, name: 'Second Breakfast!', masthead: 'Second Breakfast!', defaultTheme: 'journal', core: 'star', url: 'https://ada.github.io/second-breakfast-3/' }, null, 2))
  assert.equal(fake.commitsOf('ada', 'second-breakfast-3')[0].message, 'Set up blog')
  assert.equal(fake.pagesOf('ada', 'second-breakfast-3').build_type, 'workflow')
  assert.equal(fake.repo('ada', 'second-breakfast-3').private, false)
  assert.deepEqual(config.getGithub(), { owner: 'ada', repo: 'second-breakfast-3', branch: 'main', token: '' })
  assert.deepEqual(calls, { refresh: 1, pending: 1 })
})

test('a new blog whose site file never appears is kept and connected, with the look not applied', async () => {
  const { fake, config, pauses, calls, deps } = setup({ siteDelay: 50 })
  const out = await create(deps)
  assert.equal(out.ok, true)
  assert.equal(out.lookApplied, false)
  assert.equal(out.pagesEnabled, true)
  assert.equal(fake.requests.filter(r => r.route.endsWith('/contents/src/data/site.json')).length, 12)
  assert.equal(pauses.length, 11)
  assert.ok(!fake.requests.some(r => r.method === 'PUT'))
  assert.equal(config.getGithub().repo, 'second-breakfast')
  assert.deepEqual(calls, { refresh: 1, pending: 1 })
})

test('a new blog survives a failed Pages switch and a refused site write, and says so in its result', async () => {
  const { fake, config, deps } = setup()
  fake.failNext({ method: 'POST', path: '/repos/ada/second-breakfast/pages' }, { status: 403, body: { message: 'Resource not accessible by integration' } })
  fake.failNext({ method: 'PUT', path: '/repos/ada/second-breakfast/contents/src/data/site.json' }, { status: 409, body: { message: 'src/data/site.json does not match abc' } })
  const out = await create(deps)
  assert.deepEqual([out.ok, out.pagesEnabled, out.lookApplied], [true, false, false])
  assert.equal(config.getGithub().repo, 'second-breakfast')
  assert.equal(fake.readFile('ada', 'second-breakfast', 'src/data/site.json'), JSON.stringify(SITE, null, 2) + '\n')
})

test('a new blog refuses early, before any repository exists, and reports later faults', async () => {
  const cases = [
    ['no token', {}, { token: '' }, TEXTS.signInFirst],
    ['no name', {}, { blogName: '   ' }, TEXTS.nameMissing],
    ['unreadable account', { arrange: fake => fake.failNext({ path: '/user' }, { status: 500, body: { message: 'boom' } }) }, {}, TEXTS.noLogin],
    ['every name taken', { taken: ['second-breakfast', ...[2, 3, 4, 5].map(n => `second-breakfast-${n}`)] }, {}, TEXTS.noFreeName],
    ['template gone', { arrange: fake => fake.failNext({ path: '/repos/Ostrel-projects/quirelle-template/generate' }, { status: 404, body: { message: 'Not Found' } }) }, {}, 'Could not create the blog: Not Found'],
    ['no network', { arrange: fake => fake.failNext({ path: '/repos/Ostrel-projects/quirelle-template/generate' }, { network: true }) }, {}, 'Could not create the blog: fetch failed'],
    ['a fault without words', { arrange: fake => fake.onRequest(r => { if (r.route.endsWith('/generate')) throw new Error('') }) }, {}, TEXTS.createFailedBare]
  ]
  for (const [title, opts, extra, message] of cases) {
    const { fake, config, calls, deps } = setup({ taken: opts.taken })
    opts.arrange?.(fake)
    const out = await create(deps, extra)
    assert.deepEqual(out, { ok: false, message }, title)
    assert.equal(config.getGithub().repo, '', title)
    assert.deepEqual(calls, { refresh: 0, pending: 0 }, title)
  }
})

test('the site-file wait stops at the first read with content and counts unreadable files as empty', async () => {
  const answers = [null, { sha: 's', content: '' }, { sha: 's', content: '{broken' }, 'throw', { sha: 's', content: '[1]' }, { sha: 'ok', content: '\uFEFF{"name":"x"}' }]
  const pauses = []
  const gh = { getFile: async () => { const a = answers.shift(); if (a === 'throw') throw new Error('409'); return a } }
  assert.deepEqual(await waitForSiteFile({ gh, sleep: async ms => pauses.push(ms) }), { data: { name: 'x' }, sha: 'ok' })
  assert.equal(pauses.length, 5)
})

test('Save & start checks the token with GitHub, then saves exactly the typed settings', async () => {
  const values = { owner: ' ada ', repo: 'blog ', branch: '', token: ' tok ', provider: 'groq', key: ' gsk_1 ' }
  const { fake, store, config, calls, deps } = setup()
  fake.addRepo({ owner: 'ada', name: 'blog', files: { 'README.md': 'x' } })
  const reports = []
  const out = await saveAndStart({ values, signInOffered: false, ...deps, report: (t, tone) => reports.push([t, tone]) })
  assert.deepEqual(out, { ok: true })
  assert.deepEqual(reports, [[TEXTS.checking, 'neutral'], [REPO_TEXTS.checking, 'neutral']])
  assert.deepEqual(fake.sequence(), ['GET /user', 'GET /repos/ada/blog', 'GET /repos/ada/blog/git/ref/heads/main'])
  assert.equal(fake.requests[0].headers.authorization, 'Bearer tok')
  assert.deepEqual(JSON.parse(store.getItem(CONFIG_KEY)), { mode: 'byok', ghOwner: 'ada', ghRepo: 'blog', ghBranch: 'main', ghToken: 'tok', aiProvider: 'groq', aiKey: 'gsk_1' })
  assert.equal(config.isConfigured(), true)
  assert.equal(calls.refresh, 1)
})

test('Save & start refuses missing fields, a bad token, a repo or branch that is not there and an unreachable GitHub, saving nothing', async () => {
  const full = { owner: 'ada', repo: 'blog', token: 'tok' }
  const blog = { owner: 'ada', repo: 'blog' }
  const cases = [
    ['missing, manual', { ...full, token: ' ' }, false, null, TEXTS.missingManual],
    ['missing, with sign-in', { ...full, owner: '' }, true, null, TEXTS.missingWithSignIn],
    ['bad token', { ...full, token: 'nope' }, false, null, TEXTS.badToken],
    ['no network', full, false, fake => fake.failNext({ path: '/user' }, { network: true }), TEXTS.unreachable],
    ['rate limited', full, false, fake => fake.failNext({ path: '/user' }, { status: 403, body: { message: 'API rate limit exceeded' } }), TEXTS.badToken],
    ['a repo that does not exist', { ...full, repo: 'blgo' }, false, null, REPO_TEXTS.noRepo({ owner: 'ada', repo: 'blgo' })],
    ['another account’s private repo', { ...full, owner: 'bob', repo: 'secret' }, false, fake => fake.addRepo({ owner: 'bob', name: 'secret', private: true, files: { a: 'a' } }), REPO_TEXTS.noRepo({ owner: 'bob', repo: 'secret' })],
    ['a branch that does not exist', { ...full, branch: 'mian' }, false, null, REPO_TEXTS.noBranch({ ...blog, branch: 'mian' }, 'trunk')],
    ['an empty repo', { ...full, repo: 'empty' }, false, fake => fake.addRepo({ owner: 'ada', name: 'empty' }), REPO_TEXTS.empty({ owner: 'ada', repo: 'empty' })],
    ['the repo check cannot reach GitHub', full, false, fake => fake.failNext({ path: '/repos/ada/blog' }, { network: true }), REPO_TEXTS.unreachable],
    ['the repo check is refused', full, false, fake => fake.failNext({ path: '/repos/ada/blog' }, { status: 403, body: { message: 'Resource protected by organization SAML enforcement.' } }),
      REPO_TEXTS.refused(blog, 'Resource protected by organization SAML enforcement.')]
  ]
  for (const [title, values, signInOffered, arrange, message] of cases) {
    const { fake, store, calls, deps } = setup()
    fake.addRepo({ owner: 'ada', name: 'blog', defaultBranch: 'trunk', files: { 'README.md': 'x' } })
    arrange?.(fake)
    assert.deepEqual(await saveAndStart({ values, signInOffered, ...deps }), { ok: false, message }, title)
    assert.equal(store.length, 0, title)
    assert.equal(calls.refresh, 0, title)
  }
})

test('device sign-in saves the token and login and offers only public repositories', async () => {
  const { fake, store, deps } = setup()
  fake.addRepo({ owner: 'ada', name: 'open', defaultBranch: 'trunk', files: { a: 'a' } })
  fake.addRepo({ owner: 'ada', name: 'hidden', private: true, files: { a: 'a' } })
  const relay = makeFakeRelay({ clientId: 'cid', interval: 1, github: fake, login: 'ada' })
  relay.approveAfter(2)
  const auth = makeDeviceAuth({ clientId: 'cid', relayBase: 'https://relay.test/api/github' }, relay.fetch)
  const codes = []
  let granted = 0
  const out = await signIn({ auth, ...deps, onCode: c => codes.push(c), onGranted: () => { granted++ } })
  assert.equal(codes.length, 1)
  assert.equal(codes[0].verificationUri, 'https://github.com/login/device')
  assert.equal(granted, 1)
  assert.equal(out.login, 'ada')
  assert.deepEqual(out.repos, [{ fullName: 'ada/open', branch: 'trunk' }])
  const saved = JSON.parse(store.getItem(CONFIG_KEY))
  assert.deepEqual(saved, { mode: 'byok', ghToken: out.token, ghLogin: 'ada', ghAuthMethod: 'device' })
})

test('device sign-in keeps going without a login or a repository list, and passes a refusal on', async () => {
  const { fake, store, deps } = setup()
  const relay = makeFakeRelay({ clientId: 'cid', interval: 1, github: fake, login: 'ada' })
  relay.approveAfter(1)
  fake.failNext({ path: '/user' }, { status: 500, body: { message: 'boom' } })
  fake.failNext({ path: '/user/repos' }, { network: true })
  const auth = makeDeviceAuth({ clientId: 'cid', relayBase: '/r' }, relay.fetch)
  const out = await signIn({ auth, ...deps, onCode () {} })
  assert.deepEqual([out.login, out.repos], ['', []])
  assert.equal(JSON.parse(store.getItem(CONFIG_KEY)).ghLogin, '')

  const denied = setup()
  const relay2 = makeFakeRelay({ clientId: 'cid', interval: 1 })
  const auth2 = makeDeviceAuth({ clientId: 'cid', relayBase: '/r' }, relay2.fetch)
  const flow = signIn({ auth: auth2, ...denied.deps, sleep: async () => relay2.deny(), onCode () {} })
  await assert.rejects(flow, { kind: 'access_denied', message: 'Sign-in was cancelled.' })
  assert.equal(denied.store.length, 0)
})

test('Use this repo saves the picked repository with its branch', () => {
  const { store, config, calls, deps } = setup()
  assert.equal(useRepo({ fullName: '', branch: 'x', ...deps }), false)
  assert.equal(useRepo({ fullName: 'ada/', branch: 'x', ...deps }), false)
  assert.equal(store.length, 0)
  assert.equal(useRepo({ fullName: 'ada/my.blog', branch: 'trunk', ...deps }), true)
  assert.deepEqual(config.getGithub(), { owner: 'ada', repo: 'my.blog', branch: 'trunk', token: '' })
  assert.equal(useRepo({ fullName: 'ada/other', branch: '', ...deps }), true)
  assert.equal(config.getGithub().branch, 'main')
  assert.equal(calls.refresh, 2)
})
