// What shows on each screen of the real page at a desktop and a small
// window size: exactly the view that is on (never the editor behind another
// one), the editor with its settings rail beside the canvas from 900 px, an
// editor bar that keeps one row on a wide window and is a sideways strip on a
// phone, and the bar's icons and shortcut hint in the author's own keys. Each
// screen is kept as a screenshot in test-artifacts/views/.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import path from 'node:path'
import { startBrowser } from './harness.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'
import { READY_SETTINGS } from './studio-probe.js'
import { SECTIONS } from '../../app/views/sections.js'

const ARTIFACTS = path.resolve(new URL('../../test-artifacts/views', import.meta.url).pathname)
const SIZES = [[1200, 820], [720, 480]]
// Every view, with the loader its pill runs (the views without a tab have none).
const LOADERS = Object.fromEntries(SECTIONS.flatMap(s => s.views.map(v => [v.id, v.loader])))
const VIEWS = ['getting-started', 'setup', 'newpost', 'partner', 'inbox', 'posts', 'drafts', 'darkroom', 'library', 'video',
  'review', 'queue', 'compose', 'site-settings', 'topics-settings', 'connect', 'settings']
let b

before(async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  b = await startBrowser()
  await fake.routeContext(b.context)
  await fs.mkdir(ARTIFACTS, { recursive: true })
})
after(async () => { await b?.close() })

async function studio ([width, height], { settings = READY_SETTINGS, init } = {}) {
  const page = await b.newPage()
  await page.setViewportSize({ width, height })
  if (init) await page.addInitScript(init)
  await page.addInitScript(([key, s]) => {
    localStorage.clear()
    if (s) localStorage.setItem(key, JSON.stringify(s))
  }, ['brix.studio.config.v1', settings])
  await page.goto(b.url + '/app/index.html')
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  return page
}

const shot = (page, [w, h], name) => page.screenshot({ path: path.join(ARTIFACTS, `${w}x${h}-${name}.png`) })

// Whether the editor can be seen or reached: its view's display, and whether
// its Publish button is the element at its own centre (nothing covers it).
const editorReach = page => page.evaluate(() => {
  const view = document.getElementById('v-editor')
  const publish = document.getElementById('editorPublishBtn')
  const r = publish.getBoundingClientRect()
  const atCentre = r.width > 0 && document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)
  return { display: getComputedStyle(view).display, publishShown: r.width > 0 && r.height > 0, publishOnTop: Boolean(atCentre) && publish.contains(atCentre) }
})
const HIDDEN = { display: 'none', publishShown: false, publishOnTop: false }

test('every view shows alone: the editor stays hidden behind onboarding, Home, Settings and the rest, and after Back', async t => {
  for (const size of SIZES) {
    await t.test(`${size[0]}×${size[1]}`, async () => {
      const onboarding = await studio(size, { settings: null })
      await onboarding.waitForSelector('#byok-overlay')
      assert.deepEqual(await editorReach(onboarding), HIDDEN, 'under onboarding')
      await shot(onboarding, size, 'onboarding')
      await onboarding.close()

      const page = await studio(size)
      await page.waitForFunction(() => document.getElementById('v-getting-started').classList.contains('on'))
      for (const view of VIEWS) {
        // As its pill does: show it, then run its loader when this build has one.
        await page.evaluate(async ([v, loader]) => {
          window.go(v)
          if (loader && loader !== 'openDarkroom' && typeof window[loader] === 'function') await window[loader]()
        }, [view, LOADERS[view]])
        const shown = await page.evaluate(() => [...document.querySelectorAll('.view')].filter(v => getComputedStyle(v).display !== 'none').map(v => v.id))
        assert.deepEqual(shown, [`v-${view}`], view)
        assert.deepEqual(await editorReach(page), HIDDEN, view)
        await shot(page, size, view)
      }
      await page.evaluate(() => window.startNewPost())
      await page.waitForFunction(() => document.body.classList.contains('editor-open'))
      assert.deepEqual((await editorReach(page)).publishOnTop, true, 'the editor itself')
      await shot(page, size, 'editor')
      await page.click('#editorBackBtn')
      await page.waitForFunction(() => document.getElementById('v-newpost').classList.contains('on'))
      assert.deepEqual(await editorReach(page), HIDDEN, 'after Back')
      await shot(page, size, 'after-back')
      assert.deepEqual(page.errors.filter(e => !/status of 404/.test(e)), [])
      await page.close()
    })
  }
})

const box = (page, sel) => page.$eval(sel, el => {
  const r = el.getBoundingClientRect()
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height, shown: r.width > 0 && getComputedStyle(el).display !== 'none' }
})

async function editorAt (size, init) {
  const page = await studio(size, { init })
  await page.evaluate(() => window.startNewPost())
  await page.waitForFunction(() => document.body.classList.contains('editor-open') && document.querySelector('#blockList .be-ce'))
  return page
}

test('from 900 px the rail stands beside the canvas, 210 px wide; below, the Post settings button stands in for it', async () => {
  const wide = await editorAt([1200, 820])
  const [main, rail] = [await box(wide, '.ed-main'), await box(wide, '#editorRail')]
  assert.equal(rail.shown, true)
  assert.equal(rail.width, 210)
  assert.ok(rail.left >= main.right, `rail at ${rail.left}, canvas ends at ${main.right}`)
  assert.ok(rail.top < main.top + main.height / 2, `side by side, not below: rail at ${rail.top}, canvas ${main.top}–${main.bottom}`)
  assert.ok(main.width <= 732, 'at most 700 px of text')
  assert.equal((await box(wide, '#settingsBtn')).shown, false)
  await wide.close()

  const narrow = await editorAt([720, 480])
  assert.equal((await box(narrow, '#editorRail')).shown, false)
  assert.equal((await box(narrow, '#settingsBtn')).shown, true)
  await narrow.close()
})

// The bar's controls that show, and whether the bar or the page overflows.
const barLayout = page => page.evaluate(() => {
  const bar = document.getElementById('editorBar')
  const tools = document.getElementById('editorTools')
  const controls = [...bar.querySelectorAll('button, .ed-status')].filter(el => el.getClientRects().length && getComputedStyle(el).display !== 'none')
  return {
    rows: new Set(controls.map(el => { const r = el.getBoundingClientRect(); return Math.round((r.top + r.bottom) / 2) })).size,
    barWidth: bar.getBoundingClientRect().width,
    pageWidth: document.documentElement.scrollWidth,
    toolsOverflow: tools.scrollWidth - tools.clientWidth,
    toolsScroll: getComputedStyle(tools).overflowX
  }
})

test('the editor bar keeps one row at 1200 px and is a sideways strip of tools on a 390 px phone', async () => {
  const wide = await editorAt([1200, 820])
  const w = await barLayout(wide)
  assert.equal(w.rows, 1, 'one row')
  assert.equal(w.toolsOverflow, 0, 'every tool in sight')
  assert.equal(w.pageWidth, 1200)
  await wide.close()

  const phone = await editorAt([390, 844])
  const p = await barLayout(phone)
  assert.equal(p.pageWidth, 390, 'the page does not scroll sideways')
  assert.equal(p.barWidth, 390)
  assert.equal(p.rows, 2, 'Back, state and Publish above; the tools below')
  assert.equal(p.toolsScroll, 'auto')
  assert.ok(p.toolsOverflow > 0, 'the strip holds more than fits')
  const moved = await phone.evaluate(() => {
    const tools = document.getElementById('editorTools')
    tools.scrollLeft = tools.scrollWidth
    return { strip: tools.scrollLeft, page: window.scrollX }
  })
  assert.ok(moved.strip > 0)
  assert.equal(moved.page, 0)
  assert.equal((await box(phone, '#editorPublishBtn')).right <= 390, true, 'Publish stays in reach')
  await shot(phone, [390, 844], 'editor-phone')
  await phone.close()
})

test('the plus of "Add block" and "Start a new post" is the icon, and the palette hint names the keys of the system', async t => {
  const page = await editorAt([1200, 820])
  for (const [sel, label] of [['#addBlockBtn', 'Add block'], ['#newPostStart', 'Start a new post']]) {
    const b = await page.$eval(sel, el => ({ text: el.textContent.trim(), icon: el.querySelector('svg.tico use')?.getAttribute('href') }))
    assert.deepEqual(b, { text: label, icon: '/icons-ui.svg#ti-plus' }, sel)
  }
  // No full-width plus, which the bundled fonts do not draw, anywhere in the page's own text.
  assert.equal(await page.evaluate(() => document.body.innerText.includes('\uff0b')), false)
  await page.close()

  const cases = [
    { title: 'Linux', init: null, hint: 'Ctrl+K' },
    {
      title: 'a Mac',
      init: () => {
        Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' })
        Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => ({ platform: 'macOS' }) })
      },
      hint: '⌘K'
    }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      const p = await editorAt([1200, 820], c.init)
      assert.equal(await p.textContent('#cmdkBtn'), c.hint)
      assert.equal(await p.getAttribute('#cmdkBtn', 'aria-label'), 'Command palette')
      await p.close()
    })
  }
})
