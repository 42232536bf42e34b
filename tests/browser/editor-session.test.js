// The editor session in Chromium on the real editor, over the real core,
// Chromium's IndexedDB and the fake GitHub: what the author types in the
// title field and the text blocks is kept, recovered, moved between posts and
// shared safely between two tabs. Playwright's clock moves the debounce, so
// nothing here waits for time to pass.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { editorProbeRoute, openEditorPage, waitReady, indicator, storedDraft, READY_SETTINGS } from './real-editor.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

let b

before(async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  fake.addRepo({ owner: 'ada', name: 'blog', files: { ...blogFiles(), 'src/content/blog/_blocks/notes.json': JSON.stringify({ version: 1, blocks: [{ id: 'n1', type: 'text', html: 'Notes.' }] }) } })
  b = await startBrowser({ route: editorProbeRoute() })
  await fake.routeContext(b.context)
})
after(async () => { await b?.close() })

const open = (page, slug) => page.evaluate(slug => window.openBlockEditor(slug), slug)
const log = page => page.evaluate(() => window.__log.splice(0))
// GitHub answers 404 for files a post does not have; nothing else may fail.
const realErrors = page => page.errors.filter(e => !/status of 404/.test(e))

// Type at the end of the text block of the open post (the first one, or `at`).
async function typeInText (page, text, at = 0) {
  await page.locator('#blockList .be-ce').nth(at).click()
  await page.keyboard.press('End')
  await page.keyboard.type(text)
}

test('the save states as the author writes a new post: untitled work is kept, a title moves it to its slug', async () => {
  const page = await openEditorPage(b)
  assert.equal(await page.evaluate(() => window.startNewPost()), true)
  assert.deepEqual(await indicator(page), { save: 'idle', text: 'New post' })
  await log(page)
  await typeInText(page, 'Body first.')
  await page.clock.runFor(1200)
  await page.waitForFunction(() => document.getElementById('editorStatusText').textContent === 'Unsaved title · draft kept')
  // One label per keystroke, then the save.
  const states = (await log(page)).filter((l, i, all) => l.startsWith('status') && l !== all[i - 1])
  assert.deepEqual(states, ['status: Unsaved changes', 'status: Saving…', 'status: Unsaved title · draft kept'])
  assert.deepEqual(await storedDraft(page, '__untitled__'), { source: 'draft', html: 'Body first.' })

  // One character reserves nothing; leaving the field with two reserves at once.
  await page.click('#editorTitle')
  await page.keyboard.type('T')
  await page.click('#blockList .be-ce')
  assert.equal(await page.evaluate(() => window.__editor.editor.currentSlug), null)
  await page.click('#editorTitle')
  await page.keyboard.type('ide pools')
  await page.click('#blockList .be-ce')
  await page.waitForFunction(() => window.__editor.editor.currentSlug === 'tide-pools')
  // The fold follows the reservation: read until the untitled slot is empty.
  while ((await storedDraft(page, '__untitled__')).source === 'draft');
  assert.deepEqual(await storedDraft(page, 'tide-pools'), { source: 'draft', html: 'Body first.' }, 'the untitled work moved to the slug')
  assert.deepEqual(await storedDraft(page, '__untitled__'), { status: 404 })
  await page.clock.runFor(1200)
  await page.waitForFunction(() => document.getElementById('editorStatusText').textContent === 'Draft · saved')
  // Ctrl+S saves at once, without the clock, and says so.
  await typeInText(page, ' More.')
  await page.keyboard.press('Control+s')
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Draft saved ✓')
  assert.deepEqual(await storedDraft(page, 'tide-pools'), { source: 'draft', html: 'Body first. More.' })
  assert.deepEqual(await indicator(page), { save: 'saved', text: 'Draft · saved' })
  assert.deepEqual(await realErrors(page), [])
  await page.close()
})

test('typed text is kept after the debounce and recovered after a reload', async () => {
  const page = await openEditorPage(b)
  assert.equal(await open(page, 'trip'), true)
  assert.deepEqual(await indicator(page), { save: 'saved', text: 'Draft · saved' })
  await typeInText(page, ' Typed in Chromium.')
  await page.clock.runFor(1199)
  assert.deepEqual(await indicator(page), { save: 'dirty', text: 'Unsaved changes' })
  await page.clock.runFor(1)
  await page.waitForFunction(() => document.getElementById('editorStatusText').textContent === 'Draft · saved')

  await page.reload()
  await waitReady(page)
  const opening = open(page, 'trip')
  await page.locator('#recoverDlg').waitFor({ state: 'visible' })
  assert.equal(await page.textContent('#recoverTitle'), 'You have unsaved changes from just now.')
  await page.click('#recoverKeep')
  assert.equal(await opening, true)
  assert.equal(await page.textContent('#blockList .be-ce'), 'By the sea. Typed in Chromium.')
  assert.deepEqual(await indicator(page), { save: 'dirty', text: 'Unsaved changes' }, 'Keep marks the kept work dirty')
  await page.close()
})

test('the recovery question: Escape and ✕ keep the draft, Discard snapshots it and loads the published post', async () => {
  const page = await openEditorPage(b)
  await page.evaluate(() => window.__studioApi('/posts/trip/blocks', { method: 'PUT', body: { doc: { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'local' }] }, meta: { title: 'Trip' } } }))
  for (const dismiss of [() => page.keyboard.press('Escape'), () => page.click('#recoverX')]) {
    const opening = open(page, 'trip')
    await page.locator('#recoverDlg').waitFor({ state: 'visible' })
    await dismiss()
    assert.equal(await opening, true)
    assert.equal(await page.locator('#recoverDlg').isVisible(), false)
    assert.deepEqual(await storedDraft(page, 'trip'), { source: 'draft', html: 'local' })
    assert.equal(await page.textContent('#blockList .be-ce'), 'local')
  }
  const opening = open(page, 'trip')
  await page.locator('#recoverDlg').waitFor({ state: 'visible' })
  await page.click('#recoverDiscard')
  await opening
  await page.waitForFunction(() => window.__editor.editor.doc.blocks.length === 2)
  const after = await page.evaluate(async () => ({
    read: (await window.__studioApi('/posts/trip/blocks')).source,
    kept: (await window.__studioApi('/posts/trip/versions')).versions[0].doc.blocks[0].html,
    title: document.getElementById('editorTitle').value
  }))
  assert.deepEqual(after, { read: 'sidecar', kept: 'local', title: 'Trip' })
  assert.equal(await page.textContent('#blockList .be-ce'), 'By the sea.')
  assert.deepEqual(await indicator(page), { save: 'saved', text: 'Draft · saved' })
  assert.deepEqual(realErrors(page), [])
  await page.close()
})

test('opening another post inside the debounce window keeps what was typed in the first', async () => {
  const page = await openEditorPage(b)
  assert.equal(await open(page, 'trip'), true)
  await typeInText(page, ' Switched away.')
  assert.equal(await open(page, 'notes'), true, 'nothing moved the clock: the switch itself saved')
  assert.equal(await page.textContent('#blockList .be-ce'), 'Notes.')
  assert.deepEqual(await storedDraft(page, 'trip', 1), { source: 'draft', html: 'By the sea. Switched away.' })
  // Back to the first post: its draft is the open document, with the recovery question first.
  const opening = open(page, 'trip')
  await page.locator('#recoverDlg').waitFor({ state: 'visible' })
  await page.click('#recoverKeep')
  await opening
  assert.equal(await page.locator('#blockList .be-ce').textContent(), 'By the sea. Switched away.')
  await page.close()
})

test('a page closed mid-edit without unload loses at most the last debounce window', async () => {
  const page = await openEditorPage(b)
  assert.equal(await open(page, 'notes'), true)
  await typeInText(page, ' First window.')
  await page.clock.runFor(1200)
  await page.waitForFunction(() => document.getElementById('editorStatusText').textContent === 'Draft · saved')
  await typeInText(page, ' Lost in the crash.')
  // The renderer dies: no unload, no page hide.
  const cdp = await page.context().newCDPSession(page)
  const crashed = page.waitForEvent('crash')
  cdp.send('Page.crash').catch(() => {})
  await crashed
  await page.close()

  const next = await openEditorPage(b)
  assert.deepEqual(await storedDraft(next, 'notes'), { source: 'draft', html: 'Notes. First window.' })
  await next.close()
})

test('two tabs and the untitled slot: the second tab never writes over the first and never drops its work silently', async () => {
  const first = await openEditorPage(b)
  const second = await openEditorPage(b)
  for (const [page, text, label] of [[first, 'First tab body.', 'Unsaved title · draft kept'], [second, 'Second tab body.', 'Unsaved · add a title to save']]) {
    assert.equal(await page.evaluate(() => window.startNewPost()), true)
    await typeInText(page, text)
    await page.clock.runFor(1200)
    await page.waitForFunction(label => document.getElementById('editorStatusText').textContent === label, label)
  }
  assert.deepEqual(await indicator(first), { save: 'saved', text: 'Unsaved title · draft kept' })
  assert.deepEqual(await indicator(second), { save: 'dirty', text: 'Unsaved · add a title to save' })
  assert.deepEqual(await storedDraft(second, '__untitled__'), { source: 'draft', html: 'First tab body.' })

  // Back from the second tab asks; Stay keeps the work on screen.
  await second.click('#editorBackBtn')
  await second.locator('#brixDlg').waitFor({ state: 'visible' })
  assert.equal(await second.textContent('#hdTitle'), 'Leave without keeping this post?')
  await second.click('#hdCancel')
  assert.equal(await second.evaluate(() => document.body.classList.contains('editor-open')), true)
  // Opening another post asks the same; Stay again.
  const opening = open(second, 'trip')
  await second.locator('#brixDlg').waitFor({ state: 'visible' })
  await second.click('#hdCancel')
  assert.equal(await opening, false)
  assert.equal(await second.textContent('#blockList .be-ce'), 'Second tab body.')

  // A title gives the second tab's work a slot of its own.
  await second.click('#editorTitle')
  await second.keyboard.type('Second thoughts')
  await second.click('#blockList .be-ce')
  await second.waitForFunction(() => window.__editor.editor.currentSlug === 'second-thoughts')
  await second.clock.runFor(1200)
  await second.waitForFunction(() => document.getElementById('editorStatusText').textContent === 'Draft · saved')
  assert.deepEqual(await storedDraft(second, 'second-thoughts'), { source: 'draft', html: 'Second tab body.' })
  assert.deepEqual(await storedDraft(first, '__untitled__'), { source: 'draft', html: 'First tab body.' })
  await first.close()
  await second.close()
})
