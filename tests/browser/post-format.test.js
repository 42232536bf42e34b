// The post format where the author meets it: the real editor page over the
// real core, Chromium's IndexedDB and the fake GitHub. Lines typed with Enter
// reach the committed body as paragraphs (read with markdown-it), and a second
// new post with the same title never takes the first one's slug and local
// draft, nor fetches the whole repository tree on a title pause.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import MarkdownIt from 'markdown-it'
import { JSDOM } from 'jsdom'
import { startBrowser } from './harness.js'
import { editorProbeRoute, openEditorPage, storedDraft, READY_SETTINGS } from './real-editor.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

const POSTS = 'src/content/blog'
let b, fake

before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  b = await startBrowser({ route: editorProbeRoute() })
  await fake.routeContext(b.context)
})
after(async () => { await b?.close() })

const slugOf = page => page.evaluate(() => window.__editor.editor.currentSlug)
// GitHub answers 404 for files a new post does not have yet; nothing else may fail.
const realErrors = page => page.errors.filter(e => !/status of 404/.test(e))
const paragraphs = html => [...new JSDOM(html).window.document.querySelectorAll('p')].map(p => p.innerHTML)

async function newPost (page, title) {
  assert.equal(await page.evaluate(() => window.startNewPost()), true)
  await page.click('#editorTitle')
  await page.keyboard.type(title)
}

test('lines typed with Enter and Shift+Enter are published as paragraphs and breaks', async () => {
  const page = await openEditorPage(b)
  await newPost(page, 'Two lines')
  await page.click('#blockList .be-ce')
  await page.keyboard.type('A')
  await page.keyboard.press('Enter')
  await page.keyboard.type('B')
  await page.keyboard.press('Shift+Enter')
  await page.keyboard.type('C # not a heading')
  await page.keyboard.press('Enter')
  await page.keyboard.type('1. plain *text*')
  // What the preview would show: the editor's own lines.
  const shown = await page.locator('#blockList .be-ce').first().innerText()
  assert.deepEqual(shown.split('\n').filter(Boolean), ['A', 'B', 'C # not a heading', '1. plain *text*'])

  await page.click('#editorPublishBtn')
  await page.locator('#prepublishPanel').waitFor({ state: 'visible' })
  await page.click('#ppPublish')
  await page.waitForFunction(() => window.__log.some(l => /^status: (Saved as draft|Published live)$/.test(l)))
  const slug = await slugOf(page)
  const file = fake.readFile('ada', 'blog', `${POSTS}/${slug}.md`)
  const body = file.slice(file.indexOf('\n---\n') + 5)
  const html = new MarkdownIt({ html: true }).render(body)
  assert.deepEqual(paragraphs(html), ['A', 'B<br>\nC # not a heading', '1. plain *text*'], html)
  assert.doesNotMatch(html, /<(?:h\d|ol|em)\b/)

  // Reopened from the sidecar, the post shows the same lines.
  assert.equal(await page.evaluate(slug => window.openBlockEditor(slug), slug), true)
  const reopened = await page.locator('#blockList .be-ce').first().innerText()
  assert.deepEqual(reopened.split('\n').filter(Boolean), ['A', 'B', 'C # not a heading', '1. plain *text*'])
  assert.deepEqual(realErrors(page), [])
  await page.close()
})

test('a second unpublished post with the same title gets its own slug and keeps the first draft', async () => {
  const page = await openEditorPage(b)
  await newPost(page, 'Harbour walk')
  await page.click('#blockList .be-ce')
  await page.keyboard.type('First post, only on this device.')
  await page.clock.runFor(1200)
  await page.waitForFunction(() => document.getElementById('editorStatusText').textContent === 'Draft · saved')
  assert.equal(await slugOf(page), 'harbour-walk')
  assert.equal(fake.readFile('ada', 'blog', `${POSTS}/harbour-walk.md`), null, 'nothing published')

  fake.clearRequests()
  await newPost(page, 'Harbour walk')
  // The title pause reserves the slug.
  await page.clock.runFor(900)
  await page.waitForFunction(() => window.__editor.editor.currentSlug !== null)
  assert.equal(await slugOf(page), 'harbour-walk-2')
  await page.click('#blockList .be-ce')
  await page.keyboard.type('Second post.')
  await page.clock.runFor(1200)
  await page.waitForFunction(() => document.getElementById('editorStatusText').textContent === 'Draft · saved')

  assert.deepEqual(await storedDraft(page, 'harbour-walk'), { source: 'draft', html: 'First post, only on this device.' })
  assert.deepEqual(await storedDraft(page, 'harbour-walk-2'), { source: 'draft', html: 'Second post.' })
  // The free-slug look-up listed folders; it never asked for the whole tree.
  const trees = fake.requests.filter(r => /\/git\/trees\//.test(r.route))
  assert.deepEqual(trees.map(r => r.path), [])
  assert.ok(fake.requests.some(r => r.method === 'GET' && /\/contents\/src\/content\/blog$/.test(r.route)), 'the post folder was listed')
  assert.deepEqual(realErrors(page), [])
  await page.close()
})
