// Typed words against a GitHub that answers slowly or not at all, in Chromium
// on the real editor over the real core, Chromium's IndexedDB and the fake
// GitHub: typing while a post opens, during a publish, on Back while a slug is
// looked up, and as the page closes. The fake holds the request a case is
// about until the test lets it go; nothing here waits for time to pass.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { editorProbeRoute, openEditorPage, indicator, storedDraft, READY_SETTINGS } from './real-editor.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

const POSTS = 'src/content/blog'
const CONTENTS = `/repos/ada/blog/contents/${POSTS}`
let b, fake

before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  fake.addRepo({ owner: 'ada', name: 'blog', files: { ...blogFiles(), [`${POSTS}/_blocks/notes.json`]: JSON.stringify({ version: 1, blocks: [{ id: 'n1', type: 'text', html: 'Notes.' }] }) } })
  b = await startBrowser({ route: editorProbeRoute() })
  await fake.routeContext(b.context)
})
after(async () => { await b?.close() })

const inPage = (page, fn, arg) => page.evaluate(fn, arg)
const until = (page, fn, arg) => page.waitForFunction(fn, arg)
const statusIs = (page, text) => until(page, text => document.getElementById('editorStatusText').textContent === text, text)
// What the author sees of the post: the title field and the text of the canvas's editable blocks.
const onScreen = page => inPage(page, () => ({
  title: document.getElementById('editorTitle').value,
  text: [...document.querySelectorAll('#blockList [contenteditable]')].map(e => e.textContent).join(' | ')
}))
// The draft of `id` as stored: {source, text of every block, title}.
const stored = (page, id) => inPage(page, async id => {
  try {
    const a = await window.__studioApi(`/posts/${id}/blocks`)
    return { source: a.source, text: a.doc.blocks.map(x => x.html ?? x.text ?? '').join(' | '), title: a.data?.title }
  } catch (err) {
    return { status: err.status }
  }
}, id)

async function typeInText (page, text, at = -1) {
  const blocks = page.locator('#blockList .be-ce')
  await (at < 0 ? blocks.last() : blocks.nth(at)).click()
  await page.keyboard.press('End')
  await page.keyboard.type(text)
}

async function typeTitle (page, text) {
  await page.click('#editorTitle')
  await page.keyboard.press('End')
  await page.keyboard.type(text)
}

test('while a post opens, and after its load failed, the canvas shows the empty document and takes no typing', async () => {
  const page = await openEditorPage(b)
  assert.equal(await inPage(page, () => window.openBlockEditor('trip')), true)
  // The caret is in the first post's text when the second is asked for.
  await typeInText(page, '')
  for (const outcome of ['loads', 'fails']) {
    const held = fake.hold({ method: 'GET', path: `${CONTENTS}/notes.md` })
    const opening = inPage(page, () => window.openBlockEditor('notes'))
    await statusIs(page, 'Loading…')
    await held.arrived
    assert.deepEqual(await onScreen(page), { title: '', text: '' }, `${outcome}: the first post left the screen`)
    await page.keyboard.type('Typed while loading')
    assert.deepEqual(await onScreen(page), { title: '', text: '' }, `${outcome}: nothing was taken`)
    if (outcome === 'loads') {
      held.release()
      assert.equal(await opening, true)
      assert.deepEqual(await onScreen(page), { title: 'Notes', text: 'Notes.' })
      await typeInText(page, ' Mine.')
      assert.equal((await onScreen(page)).text, 'Notes. Mine.', 'editable once loaded')
      await page.clock.runFor(1200)
      await statusIs(page, 'Draft · saved')
      assert.equal((await stored(page, 'notes')).text, 'Notes. Mine.')
      // Without a local draft the next read goes to GitHub again.
      await inPage(page, () => window.__studioApi('/posts/notes/blocks', { method: 'DELETE' }))
    } else {
      held.release({ status: 500 })
      assert.equal(await opening, false)
      await page.locator('#errOverlay').waitFor({ state: 'visible' })
      assert.equal(await page.textContent('#errTitle'), 'Couldn’t open the post')
      await page.click('#errClose')
      assert.deepEqual(await indicator(page), { save: 'error', text: 'Couldn’t load' })
      await page.keyboard.type('Typed after the failure')
      assert.deepEqual(await onScreen(page), { title: '', text: '' })
    }
  }
  // No post holds the words typed where no post was.
  for (const id of ['trip', 'notes']) assert.doesNotMatch(JSON.stringify(await stored(page, id)), /Typed/, id)
  await page.close()
})

test('text typed during a publish is kept as a newer draft, and the indicator says “Publishing…” until the commit answers', async () => {
  const page = await openEditorPage(b)
  await inPage(page, () => window.startNewPost())
  await typeTitle(page, 'Slow tide')
  await typeInText(page, 'First version.')
  await until(page, () => window.__editor.editor.currentSlug === 'slow-tide')
  const held = fake.hold({ method: 'PATCH', path: /\/git\/refs\/heads\// })
  await page.click('#editorPublishBtn')
  await page.locator('#ppPublish').waitFor({ state: 'visible' })
  await page.click('#ppPublish')
  await held.arrived
  await typeInText(page, ' Typed mid-publish.')
  // The autosave keeps the new words on this device while the commit hangs.
  await page.clock.runFor(1200)
  await until(page, () => window.__studioApi('/posts/slow-tide/blocks').then(a => /mid-publish/.test(a.doc.blocks[0].html), () => false))
  assert.deepEqual(await indicator(page), { save: 'saving', text: 'Publishing…' })
  held.release()
  await until(page, () => window.__log.includes('toast: Saved as draft (not yet live on your site).'))
  const file = fake.readFile('ada', 'blog', `${POSTS}/slow-tide.md`)
  assert.match(file, /First version\./)
  assert.doesNotMatch(file, /mid-publish/, 'the commit holds what was sent')
  // The commit did not take the newer draft with it.
  assert.deepEqual(await storedDraft(page, 'slow-tide'), { source: 'draft', html: 'First version. Typed mid-publish.' })
  assert.deepEqual(await indicator(page), { save: 'saved', text: 'Draft · saved' })
  const labels = (await inPage(page, () => window.__log)).filter(l => l.startsWith('status'))
  assert.deepEqual(labels.slice(labels.indexOf('status: Publishing…')), ['status: Publishing…', 'status: Draft · saved'])
  await page.close()
})

test('Back, then a new post, while the slug look-up is still answering: the title and the last words stay with their post', async () => {
  const page = await openEditorPage(b)
  fake.clearRequests()
  await inPage(page, () => window.startNewPost())
  await typeInText(page, 'Body first.')
  await page.clock.runFor(1200)
  await statusIs(page, 'Unsaved title · draft kept')
  const held = fake.hold({ method: 'GET', path: /\/contents\/src\/content\/blog\/_blocks(\?|$)/ })
  await typeTitle(page, 'Harbour notes')
  await typeInText(page, ' After.')
  await held.arrived
  await page.click('#editorBackBtn')
  assert.equal(await inPage(page, () => window.startNewPost()), true)
  held.release()
  // Let the late answer reach the page before looking.
  while (fake.requests.some(r => /\/contents\/src\/content\/blog\/_blocks(\?|$)/.test(r.route) && r.status === null)) await new Promise(resolve => setTimeout(resolve, 10))
  await inPage(page, () => 0)
  assert.deepEqual(await stored(page, '__untitled__'), { source: 'draft', text: 'Body first. After.', title: 'Harbour notes' })
  assert.deepEqual(await stored(page, 'harbour-notes'), { status: 404 }, 'the late answer changed no post')
  assert.deepEqual(await onScreen(page), { title: '', text: '' }, 'the new post is untouched')
  // Reopened, the untitled draft has its title back and reserves its slug.
  assert.equal(await inPage(page, () => window.openUntitledDraft()), true)
  assert.deepEqual(await onScreen(page), { title: 'Harbour notes', text: 'Body first. After.' })
  await page.clock.runFor(900)
  await until(page, () => window.__editor.editor.currentSlug === 'harbour-notes')
  assert.deepEqual(fake.requests.filter(r => r.path.includes('__untitled__')).map(r => r.path), [], 'GitHub never hears of the untitled slot')
  await page.close()
})

test('closing the page keeps the last words of an untitled and of a titled post, with GitHub not answering', async () => {
  fake.clearRequests()
  const rounds = [1, 2, 3].flatMap(n => [
    { id: '__untitled__', words: `Untitled closing words ${n}.` },
    { id: 'trip', words: ` Trip closing words ${n}.` }
  ])
  for (const r of rounds) {
    const page = await openEditorPage(b)
    if (r.id === 'trip') {
      assert.equal(await inPage(page, () => window.openBlockEditor('trip')), true)
      await typeInText(page, r.words)
    } else {
      await inPage(page, () => window.startNewPost())
      await typeInText(page, r.words)
    }
    const held = fake.hold({})
    page.on('dialog', d => d.accept())
    const closed = page.waitForEvent('close')
    await page.close({ runBeforeUnload: true })
    await closed
    held.release()

    const next = await openEditorPage(b)
    // Opening the untitled card waits for what the closed page kept.
    await inPage(next, () => window.refreshUntitledRecovery())
    const kept = await stored(next, r.id)
    assert.equal(kept.source, 'draft', `${r.id}: ${JSON.stringify(kept)}`)
    assert.ok(kept.text.includes(r.words.trim()), `${r.id} keeps “${r.words.trim()}”: ${kept.text}`)
    assert.deepEqual(await inPage(next, () => Object.keys(localStorage).filter(k => k.includes('rescue'))), [], 'nothing is left to replay')
    await inPage(next, id => window.__studioApi(`/posts/${id}/blocks`, { method: 'DELETE' }), r.id)
    await next.close()
  }
  assert.deepEqual(fake.requests.filter(r => r.path.includes('__untitled__')).map(r => r.path), [])
})

test('a publish GitHub never answers fails after a minute with Retry, and Retry publishes', async () => {
  const page = await openEditorPage(b)
  await inPage(page, () => window.startNewPost())
  await typeTitle(page, 'Hung up')
  await typeInText(page, 'Patience.')
  await until(page, () => window.__editor.editor.currentSlug === 'hung-up')
  const held = fake.hold({ method: 'POST', path: /\/git\/trees$/ })
  await page.click('#editorPublishBtn')
  await page.locator('#ppPublish').waitFor({ state: 'visible' })
  await page.click('#ppPublish')
  await held.arrived
  await page.clock.runFor(59000)
  assert.deepEqual(await indicator(page), { save: 'saving', text: 'Publishing…' })
  await page.clock.runFor(1000)
  await page.locator('#errOverlay').waitFor({ state: 'visible' })
  const shown = await inPage(page, () => ({
    title: document.getElementById('errTitle').textContent,
    detail: document.getElementById('errDetail').textContent,
    retry: !document.getElementById('errRetry').hidden
  }))
  assert.deepEqual(shown, { title: 'Couldn’t publish', detail: 'GitHub didn’t answer within a minute — check your connection, then try again.', retry: true })
  assert.deepEqual(await indicator(page), { save: 'error', text: 'Publish failed' })
  assert.equal(await page.locator('#editorPublishBtn').isDisabled(), false)
  held.release()
  await page.click('#errRetry')
  await until(page, () => window.__log.includes('status: Saved as draft'))
  assert.match(fake.readFile('ada', 'blog', `${POSTS}/hung-up.md`), /Patience\./)
  await page.close()
})

test('Ctrl+Enter and the palette’s “Pre-publish check” open the check with its publish button', async () => {
  const page = await openEditorPage(b)
  assert.equal(await inPage(page, () => window.openBlockEditor('trip')), true)
  await typeInText(page, '')
  await page.keyboard.press('Control+Enter')
  await page.locator('#ppPublish').waitFor({ state: 'visible' })
  await page.keyboard.press('Escape')
  await page.locator('#prepublishPanel').waitFor({ state: 'hidden' })
  await page.keyboard.press('Control+k')
  await page.locator('#cmdkInput').waitFor({ state: 'visible' })
  // The palette focuses its input a moment after it opens.
  await page.clock.runFor(50)
  await page.keyboard.type('Pre-publish')
  assert.deepEqual(await page.locator('#cmdkList [role="option"]').allTextContents(), ['Pre-publish check'])
  await page.keyboard.press('Enter')
  await page.locator('#ppPublish').waitFor({ state: 'visible' })
  await page.close()
})
