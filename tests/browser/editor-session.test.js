// The session in Chromium over the real core, Chromium's IndexedDB and the
// fake GitHub: typed text survives a reload and a page closed mid-edit, and
// the recovery question's answers act on the stored draft. Playwright's clock
// moves the debounce, so nothing here waits for time to pass.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

const RIG = '/__test/session-rig.js'
let b, fake

before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: 'ghp_ada' })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  b = await startBrowser({ modules: { [RIG]: 'tests/fixtures/session/page-rig.js' } })
  await fake.routeContext(b.context)
})
after(async () => { await b?.close() })

async function openRig (clock = true) {
  const page = await b.newPage()
  if (clock) await page.clock.install()
  await page.addInitScript(() => {
    localStorage.setItem('brix.studio.config.v1', JSON.stringify({ mode: 'byok', ghOwner: 'ada', ghRepo: 'blog', ghBranch: 'main', ghToken: 'ghp_ada' }))
  })
  await page.goto(b.url + '/app/index.html')
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1' && typeof window.__studioApi === 'function')
  await page.evaluate(async rig => {
    const { startRig } = await import(rig)
    window.__rig = startRig()
  }, RIG)
  // Installed, the clock still runs; paused, it moves only when a test moves it.
  if (clock) await page.clock.pauseAt(Date.now() + 60000)
  return page
}

const inPage = (page, fn, arg) => page.evaluate(fn, arg)

test('typed text is kept after the debounce and recovered after a reload', async () => {
  const page = await openRig()
  const opened = await inPage(page, async () => [await window.__rig.session.openBlockEditor('trip'), window.__rig.states.join(' | ')])
  assert.equal(opened[0], true, opened[1])
  await inPage(page, () => window.__rig.type('Typed in Chromium'))
  await page.clock.runFor(1199)
  assert.equal(await inPage(page, () => window.__rig.session.autosavePending()), true)
  await page.clock.runFor(1)
  await inPage(page, () => window.__rig.session.saveSettled())
  assert.deepEqual(await inPage(page, () => window.__rig.states.slice(-2)), ['saving: Saving…', 'saved: Draft · saved'])

  await page.reload()
  await page.waitForFunction(() => typeof window.__studioApi === 'function')
  await inPage(page, async rig => { window.__rig = (await import(rig)).startRig(); window.__answers.recovery.push('keep') }, RIG)
  assert.equal(await inPage(page, () => window.__rig.session.openBlockEditor('trip')), true)
  const out = await inPage(page, () => ({ html: window.__rig.state.doc.blocks[0].html, states: window.__rig.states }))
  assert.equal(out.html, 'Typed in Chromium')
  assert.ok(out.states.includes('asked: You have unsaved changes from just now.'), out.states.join('\n'))
  assert.equal(out.states.at(-1), 'dirty: Unsaved changes', 'Keep marks the kept work dirty')
  await page.close()
})

test('a page closed mid-edit without unload loses at most the last debounce window', async () => {
  const page = await openRig()
  await inPage(page, () => window.__rig.session.openBlockEditor('notes'))
  await inPage(page, () => window.__rig.type('first window'))
  await page.clock.runFor(1200)
  await inPage(page, () => window.__rig.session.saveSettled())
  await inPage(page, () => window.__rig.type('lost in the crash'))
  await page.close({ runBeforeUnload: false })

  const next = await openRig(false)
  const stored = await inPage(next, () => window.__studioApi('/posts/notes/blocks'))
  assert.equal(stored.source, 'draft')
  assert.equal(stored.doc.blocks[0].html, 'first window')
  await next.close()
})

test('the recovery question in the page: dismiss keeps the draft, Discard snapshots it and loads the published post', async () => {
  const page = await openRig(false)
  await inPage(page, () => window.__studioApi('/posts/trip/blocks', { method: 'PUT', body: { doc: { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'local' }] }, meta: { title: 'Trip' } } }))
  await inPage(page, () => window.__answers.recovery.push('dismiss', 'discard'))
  await inPage(page, () => window.__rig.session.openBlockEditor('trip'))
  assert.equal((await inPage(page, () => window.__studioApi('/posts/trip/blocks'))).source, 'draft')
  await inPage(page, () => window.__rig.session.openBlockEditor('trip'))
  const after = await inPage(page, async () => ({
    read: await window.__studioApi('/posts/trip/blocks'),
    versions: await window.__studioApi('/posts/trip/versions'),
    html: window.__rig.state.doc.blocks.map(x => x.html || x.text)
  }))
  assert.equal(after.read.source, 'sidecar')
  assert.deepEqual(after.html, ['Day one', 'By the sea.'])
  assert.equal(after.versions.versions[0].doc.blocks[0].html, 'local')
  // GitHub answers 404 for files a post does not have; nothing else may fail.
  assert.deepEqual(page.errors.filter(e => !/status of 404/.test(e)), [])
  await page.close()
})
