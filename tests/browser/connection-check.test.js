// The repository behind the studio, checked where the author meets it: Save &
// start refuses a repository or branch that is not there and says which, the
// Connect view says what is wrong with a connection saved earlier and opens
// setup again to mend it, and the setup card's words and colours fit where it
// runs (keys in this browser or in the computer's secret store; every status
// line readable on the light and the dark card). Real page, Chromium, the
// fake GitHub.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { makeFakeGithub } from '../fakes/github.js'

const CONFIG_KEY = 'brix.studio.config.v1'
let b, fake

before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', name: 'Ada', token: 'tok-ada' })
  fake.addRepo({ owner: 'ada', name: 'blog', defaultBranch: 'trunk', files: { 'src/data/site.json': '{}' } })
  fake.addRepo({ owner: 'ada', name: 'bare' })
  b = await startBrowser()
  await fake.routeContext(b.context)
})
after(async () => { await b?.close() })

const text = (page, sel) => page.$eval(sel, el => el.textContent)
const stored = page => page.evaluate(key => JSON.parse(localStorage.getItem(key) || '{}'), CONFIG_KEY)

/** The studio page with `settings` stored (none: onboarding opens). */
async function studio (settings = null, { origin = b.url, init } = {}) {
  const page = await b.newPage()
  if (init) await page.addInitScript(init)
  await page.addInitScript(([key, s]) => {
    if (sessionStorage.getItem('seeded')) return
    sessionStorage.setItem('seeded', '1')
    localStorage.clear()
    if (s) localStorage.setItem(key, JSON.stringify(s))
  }, [CONFIG_KEY, settings])
  await page.goto(origin + '/app/index.html')
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  return page
}

async function fillSetup (page, { owner = 'ada', repo, branch, token = 'tok-ada' }) {
  await page.fill('#byok-owner', owner)
  await page.fill('#byok-repo', repo)
  await page.fill('#byok-branch', branch)
  await page.fill('#byok-token', token)
  await page.evaluate(() => { document.getElementById('byok-msg').textContent = '' })
}

/** Save & start that is refused: the message line's final text. */
async function refusedWith (page, values) {
  await fillSetup(page, values)
  await page.click('#byok-save')
  await page.waitForFunction(() => {
    const t = document.getElementById('byok-msg')?.textContent
    return t && !t.startsWith('Checking')
  })
  return text(page, '#byok-msg')
}

/** Save & start that succeeds: the page reloads into the studio. */
async function savesAndReloads (page, values) {
  await fillSetup(page, values)
  const loaded = page.waitForEvent('domcontentloaded')
  await page.click('#byok-save')
  await loaded
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1' && document.getElementById('app')?.hidden === false)
}

test('Save & start checks the repo and its branch and says what is wrong; nothing is saved until both are there', async () => {
  const page = await studio()
  await page.waitForSelector('#byok-overlay')
  const cases = [
    { repo: 'blgo', branch: 'main', says: 'GitHub has no repo “ada/blgo” that this token can open — check the owner and repo names, and that the token may use that repo.' },
    { repo: 'blog', branch: 'main', says: '“ada/blog” has no branch “main” — its default branch is “trunk”.' },
    { repo: 'bare', branch: 'main', says: '“ada/bare” is empty — add a first file on GitHub (a README will do), then try again.' }
  ]
  for (const c of cases) {
    assert.equal(await refusedWith(page, c), c.says, c.repo)
    assert.equal(await page.$eval('#byok-save', el => el.disabled), false)
    assert.deepEqual(await stored(page), {}, `${c.repo}: nothing saved`)
  }
  await savesAndReloads(page, { repo: 'blog', branch: 'trunk' })
  assert.equal((await stored(page)).ghBranch, 'trunk')
  await page.close()
})

test('the Connect view says what is wrong with a saved connection, and Change… mends it', async () => {
  const page = await studio({ mode: 'byok', ghOwner: 'ada', ghRepo: 'blgo', ghBranch: 'trunk', ghToken: 'tok-ada' })
  await page.waitForFunction(() => document.getElementById('v-getting-started').classList.contains('on'))
  await page.click('#nav [data-section="settings"]')
  await page.click('#subnav [data-subv="connect"]')
  await page.waitForFunction(() => document.getElementById('connStatus')?.dataset.state === 'bad')
  assert.equal(await text(page, '#v-connect h1'), 'Connection')
  assert.equal(await text(page, '#connStatus'), '✗ Not reachable')
  assert.equal(await text(page, '#connProblem'), 'GitHub has no repo “ada/blgo” that this token can open — check the owner and repo names, and that the token may use that repo.')
  assert.equal(await text(page, '#connOrigin'), b.url)

  await page.click('#connChange')
  await page.waitForSelector('#byok-overlay')
  assert.deepEqual(await page.$$eval('#byok-owner, #byok-repo, #byok-branch', els => els.map(e => e.value)), ['ada', 'blgo', 'trunk'])
  // The studio is configured: setup closes again without a change.
  await page.keyboard.press('Escape')
  assert.equal(await page.$('#byok-overlay'), null)
  await page.click('#connChange')
  await page.waitForSelector('#byok-overlay')
  await savesAndReloads(page, { repo: 'blog', branch: 'trunk' })
  await page.click('#nav [data-section="settings"]')
  await page.click('#subnav [data-subv="connect"]')
  await page.waitForFunction(() => document.getElementById('connStatus')?.dataset.state === 'ok')
  assert.equal(await text(page, '#connStatus'), '✓ Backend reachable')
  assert.equal(await page.locator('#connProblem').isHidden(), true)
  await page.close()
})

// WCAG's contrast ratio of two CSS colours "rgb(r, g, b)".
function contrast (a, b) {
  const lum = c => {
    const [r, g, bl] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map(v => {
      const s = v / 255
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
    })
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl
  }
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

test('every status colour of the setup card keeps 4.5:1 on the light card and the dark one', async () => {
  const page = await studio()
  await page.waitForSelector('#byok-overlay')
  // The message line in each tone as the card shows it: a refusal (error), Escape on an
  // unconfigured studio (neutral); success and the amber hints share the line's look.
  for (const theme of ['light', 'dark']) {
    const colours = await page.evaluate(theme => {
      document.documentElement.dataset.theme = theme === 'light' ? 'light' : ''
      const card = document.querySelector('.byok-card')
      const line = document.getElementById('byok-msg')
      const out = { card: getComputedStyle(card).backgroundColor }
      for (const tone of ['error', 'neutral', 'success', 'amber']) {
        line.style.color = `var(--byok-${tone})`
        out[tone] = getComputedStyle(line).color
      }
      return out
    }, theme)
    for (const tone of ['error', 'neutral', 'success', 'amber']) {
      const ratio = contrast(colours[tone], colours.card)
      assert.ok(ratio >= 4.5, `${theme} ${tone}: ${colours[tone]} on ${colours.card} is ${ratio.toFixed(2)}:1`)
    }
  }
  // And the lines the card really writes take those colours.
  await page.evaluate(() => { document.documentElement.dataset.theme = 'light' })
  await page.click('#byok-save')
  assert.equal(await page.$eval('#byok-msg', el => getComputedStyle(el).color), 'rgb(194, 24, 91)')
  await page.keyboard.press('Escape')
  assert.equal(await page.$eval('#byok-msg', el => getComputedStyle(el).color), 'rgb(74, 80, 90)')
  await page.close()
})

test('the setup card says where the keys are kept: this browser on the web, the system secret store on the desktop', async () => {
  const web = await studio()
  await web.waitForSelector('#byok-overlay')
  assert.equal(await text(web, '.byok-lead'), 'Connect your GitHub account and (optionally) an AI provider. Everything stays in this browser.')
  assert.equal(await text(web, '.byok-note'), 'Your keys are stored only in this browser — never on a server. They go straight to GitHub and your AI provider.')
  await web.close()

  // The desktop shell's origin, whose page scripts hand the core a secret store
  // snapshot (Chromium serves *.localhost from the loopback server).
  const desktop = await studio(null, {
    origin: b.url.replace('127.0.0.1', 'quirelle.localhost'),
    init: () => {
      const invoke = async () => null
      window.__QUIRELLE_INTERNALS__ = { takeSecrets: () => ({ store: 'system', secrets: {} }), invoke }
      window.__QUIRELLE__ = { core: { invoke } }
    }
  })
  await desktop.waitForSelector('#byok-overlay')
  assert.equal(await desktop.evaluate(() => window.__studioConfig.secretStorage()), 'system')
  assert.equal(await text(desktop, '.byok-lead'), 'Connect your GitHub account and (optionally) an AI provider. Everything stays on this computer.')
  assert.equal(await text(desktop, '.byok-note'), 'Your keys are kept in this computer’s system secret store — never on a server. They go straight to GitHub and your AI provider.')
  assert.doesNotMatch(await text(desktop, '.byok-card'), /browser/)
  await desktop.close()
})
