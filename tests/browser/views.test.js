// Views and navigation on the real page: which view shows, which tab is
// lit, which pills the top bar draws, which loaders run, and when the open
// post-session ends.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProbeBrowser, openProbe, seedFakeGithub } from './studio-probe.js'
import { makeFakeGithub } from '../fakes/github.js'

const LOADERS = ['loadHomeApps', 'enterNewPost', 'initPartner', 'loadInbox', 'loadPosts', 'initLibrary', 'initVideoLibrary',
  'initShareReview', 'loadQueue', 'loadSiteSettings', 'loadTopicsSettings', 'loadConnect', 'loadSettings']

// Every loader and the photo uploader's start record their calls in order.
function recordCalls (loaders) {
  window.__calls = []
  for (const name of loaders) {
    const own = window[name]
    window[name] = () => { window.__calls.push(name); if (own) own() }
  }
  window.__probeHooks = { initDarkroom: args => window.__calls.push(`initDarkroom:${Object.keys(args).sort().join(',')}`) }
}

let b
let page
before(async () => {
  b = await startProbeBrowser({ gh: seedFakeGithub(makeFakeGithub()) })
  page = await openProbe(b, { init: recordCalls, arg: LOADERS })
  await page.waitForFunction(() => !document.getElementById('nav').hidden && document.getElementById('v-getting-started').classList.contains('on'))
  // The page publishes Home's and the New-post view's loaders after the init script ran; record them
  // too, and start from a clean record once boot has landed on Home.
  await page.evaluate(() => {
    for (const name of ['loadHomeApps', 'enterNewPost']) {
      const own = window[name]
      window[name] = () => { window.__calls.push(name); own() }
    }
    window.__calls.length = 0
  })
})
after(async () => { await b?.close() })

const shown = p => p.evaluate(() => ({
  views: [...document.querySelectorAll('.view.on')].map(v => v.id),
  tabs: [...document.querySelectorAll('#nav button.on')].map(x => x.dataset.section),
  pills: [...document.querySelectorAll('#subnav button')].map(x => x.textContent + (x.classList.contains('on') ? ' *' : '')),
  topbar: !document.getElementById('topbar').hidden,
  app: !document.getElementById('app').hidden,
  editorOpen: document.body.classList.contains('editor-open')
}))
const calls = async p => p.evaluate(() => window.__calls.splice(0))
const token = p => p.evaluate(() => window.__probe.currentPostSession())

test('go shows one view, lights its section and draws its pills, and runs no loader', async t => {
  const SETTINGS_PILLS = ['Site', 'Topics', 'Connect', 'Keys']
  const cases = [
    { title: 'Home has one view and no pills', view: 'getting-started', expect: { views: ['v-getting-started'], tabs: ['home'], pills: [], topbar: true } },
    { title: 'Getting started lights Home and shows no pills', view: 'setup', expect: { views: ['v-setup'], tabs: ['home'], pills: [], topbar: true } },
    { title: 'a Settings view shows the four Settings pills with its own marked', view: 'site-settings', expect: { views: ['v-site-settings'], tabs: ['settings'], pills: SETTINGS_PILLS.map((l, i) => i === 0 ? `${l} *` : l), topbar: true } },
    { title: 'the Keys view is the last Settings pill', view: 'settings', expect: { views: ['v-settings'], tabs: ['settings'], pills: SETTINGS_PILLS.map((l, i) => i === 3 ? `${l} *` : l), topbar: true } },
    { title: 'the drafts view belongs to Posts', view: 'drafts', expect: { views: ['v-drafts'], tabs: ['posts'], pills: [], topbar: true } },
    { title: 'a view with a column of its own still lights its section', view: 'library', expect: { views: ['v-library'], tabs: ['media'], pills: ['Darkroom', 'Library *', 'Video'], topbar: true } },
    { title: 'the Share views carry the planner’s label', view: 'queue', expect: { views: ['v-queue'], tabs: ['share'], pills: ['Review', 'Social Planner *', 'Compose'], topbar: true } },
    { title: 'an unknown view leaves no section view showing and hides the top bar', view: 'no-such-view', expect: { views: [], tabs: [], pills: [], topbar: false } }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      await page.evaluate(v => window.go(v), c.view)
      assert.deepEqual(await shown(page), { ...c.expect, app: true, editorOpen: false })
      assert.deepEqual(await calls(page), [])
    })
  }
})

test('the editor lights the tab it came from and owns the viewport', async t => {
  const cases = [
    { title: 'opened on an existing post it lights Posts', section: 'posts', expect: ['posts'] },
    { title: 'opened for a new post it lights Write', section: 'write', expect: ['write'] },
    { title: 'an unknown editor section is refused', section: 'nowhere', expect: ['write'] }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      await page.evaluate(s => { window.__probe.setEditorSection(s); window.go('editor') }, c.section)
      const s = await shown(page)
      assert.deepEqual(s, { views: ['v-editor'], tabs: c.expect, pills: [], topbar: false, app: false, editorOpen: true })
    })
  }
  await page.evaluate(() => window.go('getting-started'))
})

test('leaving the editor ends its post-session; moving between other views does not', async () => {
  await page.evaluate(() => window.go('posts'))
  const start = await token(page)
  await page.evaluate(() => window.go('site-settings'))
  assert.equal(await token(page), start)
  await page.evaluate(() => window.go('editor'))
  assert.equal(await token(page), start, 'entering the editor mints nothing here')
  // Any way out of the editor: here the tab bar.
  await page.click('#nav [data-section="home"]')
  assert.equal(await token(page), start + 1)
  assert.deepEqual((await shown(page)).views, ['v-getting-started'])
  await page.evaluate(() => window.go('posts'))
  assert.equal(await token(page), start + 1)
  await calls(page)
})

test('sections open their first view and run its loader, from the tab bar and from Home', async t => {
  const cases = [
    { title: 'the Posts tab', act: () => page.click('#nav [data-section="posts"]'), expect: { views: ['v-posts'], tabs: ['posts'] }, calls: ['loadPosts'] },
    { title: 'the Write tab', act: () => page.click('#nav [data-section="write"]'), expect: { views: ['v-newpost'], tabs: ['write'] }, calls: ['enterNewPost'] },
    { title: 'the Settings tab', act: () => page.click('#nav [data-section="settings"]'), expect: { views: ['v-site-settings'], tabs: ['settings'] }, calls: ['loadSiteSettings'] },
    { title: 'the Share tab', act: () => page.click('#nav [data-section="share"]'), expect: { views: ['v-review'], tabs: ['share'] }, calls: ['initShareReview'] },
    { title: 'the Home tab', act: () => page.click('#nav [data-section="home"]'), expect: { views: ['v-getting-started'], tabs: ['home'] }, calls: ['loadHomeApps'] },
    { title: 'the Media tab opens the photo uploader and starts it once', act: () => page.click('#nav [data-section="media"]'), expect: { views: ['v-darkroom'], tabs: ['media'] }, calls: ['initDarkroom:api,esc,gh,toast'] },
    { title: 'the Darkroom pill does the same', act: () => page.click('#subnav [data-subv="darkroom"]'), expect: { views: ['v-darkroom'], tabs: ['media'] }, calls: ['initDarkroom:api,esc,gh,toast'] },
    { title: 'the Video pill goes there and runs its loader', act: () => page.click('#subnav [data-subv="video"]'), expect: { views: ['v-video'], tabs: ['media'] }, calls: ['initVideoLibrary'] },
    { title: 'the Compose pill has no loader', act: () => page.evaluate(() => { window.go('review'); document.querySelector('#subnav [data-subv="compose"]').click() }), expect: { views: ['v-compose'], tabs: ['share'] }, calls: [] },
    { title: 'an unknown section does nothing', act: () => page.evaluate(() => window.goSection('elsewhere')), expect: { views: ['v-compose'], tabs: ['share'] }, calls: [] },
    { title: 'Home’s primary tile starts writing', act: async () => { await page.evaluate(() => window.go('getting-started')); await page.click('text=Write a post') }, expect: { views: ['v-newpost'], tabs: ['write'] }, calls: ['enterNewPost'] },
    { title: 'Home’s photo tile opens the uploader', act: async () => { await page.evaluate(() => window.go('getting-started')); await page.click('text=Add a photo') }, expect: { views: ['v-darkroom'], tabs: ['media'] }, calls: ['initDarkroom:api,esc,gh,toast'] },
    { title: 'Home’s Posts tile', act: async () => { await page.evaluate(() => window.go('getting-started')); await page.click('.lp-card >> text=Posts') }, expect: { views: ['v-posts'], tabs: ['posts'] }, calls: ['loadPosts'] },
    { title: 'Home’s Settings link', act: async () => { await page.evaluate(() => window.go('getting-started')); await page.click('.lp-links >> text=Settings') }, expect: { views: ['v-site-settings'], tabs: ['settings'] }, calls: ['loadSiteSettings'] },
    { title: 'Home’s Getting started link', act: async () => { await page.evaluate(() => window.go('getting-started')); await page.click('text=Getting started') }, expect: { views: ['v-setup'], tabs: ['home'] }, calls: [] }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      await c.act()
      const s = await shown(page)
      assert.deepEqual({ views: s.views, tabs: s.tabs }, c.expect)
      assert.deepEqual(await calls(page), c.calls)
    })
  }
  // The New-post view asks for a titleless draft, and GitHub answers 404 for a post file that is not there.
  assert.deepEqual(page.errors.filter(e => !/status of 404/.test(e)), [])
})
