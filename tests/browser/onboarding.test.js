// Onboarding in the real studio page, in Chromium: the four roads against the
// fake GitHub (answering the page's requests to api.github.com) and the fake
// sign-in relay on the loopback server. The page's timers run on Playwright's
// clock, so the site-file pauses and the reload delay are skipped, not waited.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { makeFakeGithub } from '../fakes/github.js'
import { makeFakeRelay } from '../fakes/relay.js'

const TEMPLATE = { owner: 'Ostrel-projects', repo: 'quirelle-template' }
const SITE = { name: 'Template', masthead: 'Template', defaultTheme: 'observatory', core: 'tori', url: '', nav: [] }
const LIVE = {
  categories: [{ id: 'clean', name: 'Clean & Simple' }, { id: 'editorial', name: 'Editorial' }],
  themes: [
    { id: 'observatory', name: 'Observatory', category: 'clean', description: 'Default.', preview: { bg: '#04060c', ink: '#f4f7fd', accent: '#22d3ee' } },
    { id: 'journal', name: 'Journal', category: 'editorial', description: 'Essays.', preview: { bg: '#f6efe1', ink: '#2a2118', accent: '#7c4a1e' } },
    { id: 'live-only', name: 'Live <b>only</b>', category: 'editorial', description: 'From the template.', preview: { bg: '#111', ink: '#eee', accent: '#f0f' } }
  ]
}
const CONFIG_KEY = 'brix.studio.config.v1'
const TOUR_KEY = 'brix.studio.firstPostTour.pending'

let b, fake, relay
let clientId = ''

before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', name: 'Ada', token: 'tok-ada' })
  fake.addRepo({
    owner: TEMPLATE.owner, name: TEMPLATE.repo, isTemplate: true,
    files: { 'src/data/site.json': JSON.stringify(SITE, null, 2) + '\n', 'src/data/themes.json': JSON.stringify(LIVE) }
  })
  fake.addRepo({ owner: 'ada', name: 'blog', defaultBranch: 'trunk', files: { 'src/data/site.json': '{}' } })
  fake.addRepo({ owner: 'ada', name: 'diary', private: true, files: { 'README.md': 'secret' } })
  fake.addRepo({ owner: 'ada', name: 'second-breakfast', files: { 'README.md': 'taken' } })
  fake.addRepo({ owner: 'ada', name: 'second-breakfast-2', files: { 'README.md': 'taken' } })
  relay = makeFakeRelay({ clientId: 'client', interval: 0.01, github: fake, login: 'ada' })
  relay.approveAfter(2)
  b = await startBrowser({ route: (req, res) => relay.handle(req, res) })
  await fake.routeContext(b.context)
  // The page head's build settings: a sign-in client identifier and the relay's path.
  await b.context.route(b.url + '/app/index.html', async route => {
    const res = await route.fetch()
    const html = (await res.text())
      .replace(/window\.__STUDIO_GH_CLIENT_ID = [^;]*;/, `window.__STUDIO_GH_CLIENT_ID = ${JSON.stringify(clientId)};`)
      .replace(/window\.__STUDIO_RELAY_BASE = [^;]*;/, 'window.__STUDIO_RELAY_BASE = "/__fake/relay";')
    await route.fulfill({ response: res, body: html })
  })
  await b.context.clock.install()
})
after(async () => { await b?.close() })

/** A fresh studio page with empty storage and the given sign-in client identifier. */
async function freshStudio (id) {
  clientId = id
  const page = await b.newPage()
  // Emptied before the first load's scripts run: a studio booting on an
  // earlier test's settings would check its token while the storage is cleared.
  await page.addInitScript(() => {
    if (window !== window.top || sessionStorage.getItem('fresh')) return
    sessionStorage.setItem('fresh', '1')
    localStorage.clear()
  })
  await page.goto(b.url + '/app/index.html')
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  await page.waitForSelector('#byok-overlay')
  return page
}

// Moves the page's clock on until `predicate` holds in the page. Each step
// fires the timers that fell due; requests in flight simply finish between steps.
async function advanceUntil (page, predicate, arg, stepMs = 1500) {
  for (let i = 0; i < 60; i++) {
    if (await page.evaluate(predicate, arg)) return
    await page.clock.fastForward(stepMs)
  }
  throw new Error(`never true: ${predicate}`)
}

const text = (page, sel) => page.$eval(sel, el => el.textContent)
const colour = (page, sel) => page.$eval(sel, el => getComputedStyle(el).color)
const shown = (page, sel) => page.$eval(sel, el => !el.hidden && el.getClientRects().length > 0)
const settings = page => page.evaluate(key => JSON.parse(localStorage.getItem(key) || '{}'), CONFIG_KEY)

// Stops the page's clock before the click that saves: the reload that follows
// "Saved. Loading…" then waits for reloadsIntoStudio to move the clock, so
// the message is still there to read however busy the machine is.
async function holdReload (page) {
  await page.clock.pauseAt(await page.evaluate(() => Date.now()) + 60000)
}

async function reloadsIntoStudio (page) {
  const loaded = page.waitForEvent('domcontentloaded')
  await page.clock.fastForward(400)
  await loaded
  await page.clock.resume()
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  await page.waitForFunction(() => document.getElementById('app')?.hidden === false)
  assert.equal(await page.$('#byok-overlay'), null)
}

test('the token road: missing fields, Escape, a refused token, then Save & start reloads into the studio', async () => {
  const page = await freshStudio('')
  // Without a sign-in client the manual fields are there directly.
  assert.equal(await page.$('#gh-start'), null)
  assert.deepEqual(await page.$$eval('#byok-prov option', os => os.map(o => [o.value, o.textContent])), [
    ['anthropic', 'Anthropic (Claude)'], ['openai', 'OpenAI'], ['google', 'Google (Gemini)'], ['groq', 'Groq']
  ])
  assert.equal(await page.$eval('#byok-branch', el => el.value), 'main')
  assert.equal(await page.evaluate(() => document.activeElement.id), 'byok-owner')
  assert.equal(await text(page, '#byok-title'), 'Set up Quirelle')

  await page.click('#byok-save')
  assert.equal(await text(page, '#byok-msg'), 'Fill in owner, repo and GitHub token.')
  assert.equal(await colour(page, '#byok-msg'), 'rgb(194, 24, 91)')

  // Not configured: neither Escape nor the close button lets the author out.
  for (const close of [() => page.keyboard.press('Escape'), () => page.click('#byok-close')]) {
    await page.evaluate(() => { document.getElementById('byok-msg').textContent = '' })
    await close()
    assert.ok(await page.$('#byok-overlay'))
    assert.equal(await text(page, '#byok-msg'), 'Connect GitHub to continue — that’s where your blog is saved.')
    assert.equal(await colour(page, '#byok-msg'), 'rgb(74, 80, 90)')
  }

  await page.fill('#byok-owner', ' ada ')
  await page.fill('#byok-repo', 'blog')
  await page.fill('#byok-branch', 'trunk')
  await page.fill('#byok-token', 'wrong')
  await page.selectOption('#byok-prov', 'groq')
  assert.equal(await page.$eval('#byok-key', el => el.placeholder), 'gsk_… (only needed for AI drafting)')
  await page.fill('#byok-key', 'gsk_key')
  await page.click('#byok-save')
  await page.waitForFunction(() => document.getElementById('byok-msg').textContent.startsWith('That'))
  assert.equal(await text(page, '#byok-msg'), 'That GitHub token didn’t work — check it’s correct and has contents read & write, then try again.')
  assert.equal(await page.$eval('#byok-save', el => el.disabled), false)
  assert.deepEqual(await settings(page), {})

  fake.clearRequests()
  await page.fill('#byok-token', 'tok-ada')
  await holdReload(page)
  await page.click('#byok-save')
  await page.waitForFunction(() => document.getElementById('byok-msg').textContent === 'Saved. Loading…')
  assert.equal(await colour(page, '#byok-msg'), 'rgb(11, 125, 111)')
  assert.equal(fake.requests[0].path, '/user')
  assert.equal(fake.requests[0].headers.authorization, 'Bearer tok-ada')
  assert.deepEqual(await settings(page), { mode: 'byok', ghOwner: 'ada', ghRepo: 'blog', ghBranch: 'trunk', ghToken: 'tok-ada', aiProvider: 'groq', aiKey: 'gsk_key' })
  await reloadsIntoStudio(page)

  // Configured now: onboarding opens on request, only once, and Escape closes it.
  await page.evaluate(() => { window.__studioOnboard(); window.__studioOnboard() })
  assert.equal(await page.$$eval('#byok-overlay', els => els.length), 1)
  assert.equal(await page.$eval('#byok-owner', el => el.value), 'ada')
  assert.equal(await page.$eval('#byok-prov', el => el.value), 'groq')
  await page.keyboard.press('Escape')
  assert.equal(await page.$('#byok-overlay'), null)
  assert.deepEqual(page.errors.filter(e => !/401/.test(e)), [])
  await page.close()
})

test('device sign-in, then an existing public repository', async () => {
  const page = await freshStudio('client')
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: b.url })
  assert.equal(await page.evaluate(() => document.activeElement.id), 'gh-start')
  assert.equal(await shown(page, '#gh-signedin'), false)

  // Sign-in offered: the missing-fields message points at it.
  await page.click('#byok-save')
  assert.equal(await text(page, '#byok-msg'), 'Connect GitHub first — sign in above, or add owner, repo and a token under Advanced.')

  await page.click('#gh-have-account')
  await page.waitForFunction(() => /^[0-9A-F]{4}-[0-9A-F]{4}$/.test(document.getElementById('gh-code').textContent))
  assert.equal(await page.$eval('#gh-start', el => el.disabled), true)
  assert.equal(await text(page, '#gh-code'), relay.latest().userCode)
  assert.equal(await page.$eval('#gh-open', el => el.href), 'https://github.com/login/device')
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), relay.latest().userCode)

  await page.waitForFunction(() => !document.getElementById('gh-signedin').hidden)
  assert.equal(await text(page, '#gh-signedin'), '✓Signed in as @ada')
  assert.equal(await shown(page, '#gh-codebox'), false)
  assert.equal(await shown(page, '#gh-create'), true)
  await page.waitForFunction(() => !document.getElementById('gh-picker').hidden)
  // Only public repositories appear.
  const options = await page.$$eval('#gh-repo-select option', os => os.map(o => [o.value, o.textContent, o.dataset.branch]))
  assert.deepEqual(options.map(o => o[0]).sort(), ['ada/blog', 'ada/second-breakfast', 'ada/second-breakfast-2'])
  assert.deepEqual(options.find(o => o[0] === 'ada/blog'), ['ada/blog', 'ada/blog', 'trunk'])
  const signedIn = await settings(page)
  assert.equal(signedIn.ghLogin, 'ada')
  assert.equal(signedIn.ghAuthMethod, 'device')
  assert.equal(fake.state.tokens.get(signedIn.ghToken), 'ada')

  await page.selectOption('#gh-repo-select', 'ada/blog')
  await holdReload(page)
  await page.click('#gh-repo-use')
  assert.equal(await text(page, '#byok-msg'), 'Saved. Loading…')
  const saved = await settings(page)
  assert.deepEqual([saved.ghOwner, saved.ghRepo, saved.ghBranch, saved.ghToken], ['ada', 'blog', 'trunk', signedIn.ghToken])
  await reloadsIntoStudio(page)
  assert.deepEqual(page.errors, [])
  await page.close()
})

test('a failed sign-in shows its message and lets the author try again', async () => {
  const page = await freshStudio('client')
  relay.failNext({ status: 502, body: '<html>Bad gateway</html>' })
  await page.click('#gh-start')
  await page.waitForFunction(() => document.getElementById('byok-msg').textContent !== '')
  assert.equal(await text(page, '#byok-msg'), 'The sign-in service is unavailable right now (HTTP 502). Please try again in a moment.')
  assert.equal(await shown(page, '#gh-codebox'), false)
  assert.equal(await page.$eval('#gh-start', el => el.disabled), false)
  assert.deepEqual(await settings(page), {})
  await page.close()
})

test('device sign-in, then a new blog: a retried name, the live themes, the site-file wait, Pages and the tour mark', async () => {
  fake.setGenerationDelay(3)
  const page = await freshStudio('client')
  // The built-in catalogue first, then the live one from the template repository.
  await page.waitForSelector('#nb-theme-picker .thpk-card[data-theme="live-only"]', { state: 'attached' })
  assert.equal(await page.$eval('#nb-theme-picker .thpk-card[data-theme="live-only"] .thpk-nm', el => el.innerHTML), 'Live &lt;b&gt;only&lt;/b&gt;')
  assert.equal(await page.$eval('#nb-theme', el => el.value), 'observatory')

  await page.click('#gh-start')
  await page.waitForFunction(() => !document.getElementById('gh-create').hidden)
  await page.click('#nb-go')
  assert.equal(await text(page, '#nb-status'), 'Give your blog a name.')

  await page.fill('#nb-name', 'Second Breakfast!')
  await page.click('#nb-theme-picker .thpk-card[data-theme="observatory"]')
  await page.keyboard.press('ArrowRight')
  assert.equal(await page.$eval('#nb-theme', el => el.value), 'journal')
  await page.selectOption('#nb-core', 'armillary')
  fake.clearRequests()
  await page.click('#nb-go')
  assert.equal(await page.$eval('#nb-go', el => el.disabled), true)
  await advanceUntil(page, () => !!document.getElementById('nb-continue'))

  const gens = fake.requests.filter(r => r.route.endsWith('/generate')).map(r => [r.status, r.body.name])
  assert.deepEqual(gens, [[422, 'second-breakfast'], [422, 'second-breakfast-2'], [201, 'second-breakfast-3']])
  assert.equal(fake.requests.filter(r => r.route === '/repos/ada/second-breakfast-3/contents/src/data/site.json' && r.method === 'GET').length, 4)
  const site = fake.readFile('ada', 'second-breakfast-3', 'src/data/site.json')
  assert.deepEqual(JSON.parse(site), { ...SITE, name: 'Second Breakfast!', masthead: 'Second Breakfast!', defaultTheme: 'journal', core: 'armillary', url: 'https://ada.github.io/second-breakfast-3/' })
  assert.equal(site.endsWith('}'), true)
  assert.equal(fake.commitsOf('ada', 'second-breakfast-3')[0].message, 'Set up blog')
  assert.equal(fake.pagesOf('ada', 'second-breakfast-3').build_type, 'workflow')

  assert.equal(await page.$eval('#gh-create h3', el => el.textContent), '✓ Your blog “Second Breakfast!” is ready')
  assert.equal(await page.$eval('#gh-create .nb-url', el => el.href), 'https://ada.github.io/second-breakfast-3/')
  const panel = await text(page, '#gh-create')
  assert.ok(panel.includes('Your first build is running — it\'ll be live in about 1–2 minutes. Bookmark the link above.'))
  assert.ok(!panel.includes('weren\'t applied'))
  assert.equal(await shown(page, '#gh-picker'), false)
  const saved = await settings(page)
  assert.deepEqual([saved.ghOwner, saved.ghRepo, saved.ghBranch], ['ada', 'second-breakfast-3', 'main'])
  assert.equal(await page.evaluate(k => localStorage.getItem(k), TOUR_KEY), '1')

  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: b.url })
  await page.click('#nb-copy')
  await page.waitForFunction(() => document.getElementById('nb-copy').textContent === 'Copied ✓')
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'https://ada.github.io/second-breakfast-3/')

  // Nothing reloads by itself after a new blog; Continue does.
  await page.clock.fastForward(5000)
  assert.ok(await page.$('#nb-continue'))
  const loaded = page.waitForEvent('domcontentloaded')
  await page.click('#nb-continue')
  await loaded
  await page.waitForFunction(() => document.getElementById('app')?.hidden === false)
  assert.equal(await page.$('#byok-overlay'), null)
  fake.setGenerationDelay(0)
  await page.close()
})

test('a new blog whose Pages switch fails shows the manual steps, and one whose files never came shows the hint', async () => {
  fake.setGenerationDelay(40)
  fake.failNext({ method: 'POST', path: /\/pages$/ }, { status: 403, body: { message: 'Resource not accessible by integration' } })
  const page = await freshStudio('client')
  await page.click('#gh-start')
  await page.waitForFunction(() => !document.getElementById('gh-create').hidden)
  await page.fill('#nb-name', '!!!')
  await page.click('#nb-go')
  await advanceUntil(page, () => !!document.getElementById('nb-continue'))
  assert.equal(fake.requests.filter(r => r.route === '/repos/ada/my-blog/contents/src/data/site.json').length, 12)
  const amber = await page.$$eval('#gh-create .nb-amber', els => els.map(e => [e.textContent, getComputedStyle(e).color]))
  assert.deepEqual(amber, [
    ['One quick step to switch your blog on:', 'rgb(138, 83, 0)'],
    ['GitHub was still setting up, so your name/theme weren\'t applied yet — set them any time in Settings → Site settings once you\'re in.', 'rgb(138, 83, 0)']
  ])
  assert.equal(await page.$eval('#gh-create ol a', el => el.href), 'https://github.com/ada/my-blog/settings/pages')
  assert.equal((await settings(page)).ghRepo, 'my-blog')
  fake.setGenerationDelay(0)
  await page.close()
})
