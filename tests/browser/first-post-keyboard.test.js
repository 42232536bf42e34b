// A new author's whole road with the keyboard alone, in the real page over
// the fake GitHub: setup with a token, Home, the New-post view, the Blank
// template, a title and a paragraph, the pre-publish check and the commit.
// Only keys are pressed; what GitHub holds afterwards is read with js-yaml
// and markdown-it.
import { test, before, after } from 'node:test'
import fs from 'node:fs/promises'
import path from 'node:path'
import assert from 'node:assert/strict'
import { load as loadYaml } from 'js-yaml'
import MarkdownIt from 'markdown-it'
import { startBrowser } from './harness.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

const ARTIFACTS = path.resolve(new URL('../../test-artifacts/road', import.meta.url).pathname)
let b, fake
before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', name: 'Ada', token: 'tok-ada' })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  b = await startBrowser()
  await fake.routeContext(b.context)
  await fs.mkdir(ARTIFACTS, { recursive: true })
})
after(async () => { await b?.close() })

const active = page => page.evaluate(() => {
  const a = document.activeElement
  return { id: a?.id || '', cls: typeof a?.className === 'string' ? a.className : '', text: (a?.textContent || '').trim() }
})

// Tab (or Shift+Tab) until `want(focused)` holds; fails after `limit` presses.
async function tabTo (page, want, { back = false, limit = 40 } = {}) {
  for (let i = 0; i < limit; i++) {
    const now = await active(page)
    if (want(now)) return now
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab')
  }
  throw new Error(`never reached the control; stopped on ${JSON.stringify(await active(page))}`)
}

test('from setup to a published post with the keyboard alone', async () => {
  const page = await b.newPage()
  let step = 0
  const shot = name => page.screenshot({ path: path.join(ARTIFACTS, `${++step}-${name}.png`) })
  await page.setViewportSize({ width: 1200, height: 820 })
  await page.goto(b.url + '/app/index.html')
  await page.waitForSelector('#byok-overlay')

  // Setup: owner, repo, branch, token, then Save & start.
  assert.equal((await active(page)).id, 'byok-owner')
  await page.keyboard.type('ada')
  await page.keyboard.press('Tab')
  await page.keyboard.type('blog')
  await tabTo(page, a => a.id === 'byok-token')
  await page.keyboard.type('tok-ada')
  await tabTo(page, a => a.id === 'byok-save')
  await shot('setup')
  const reloaded = page.waitForEvent('domcontentloaded')
  await page.keyboard.press('Enter')
  await reloaded
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1' && document.getElementById('v-getting-started')?.classList.contains('on'))

  // Home → Write a post → the New-post view's start button → the Blank template.
  await tabTo(page, a => a.text.startsWith('Write a post'))
  await shot('home')
  await page.keyboard.press('Enter')
  assert.equal((await active(page)).id, 'newPostStart')
  await shot('new-post')
  await page.keyboard.press('Enter')
  await page.waitForSelector('#tplPickerList .tp-card')
  await tabTo(page, a => a.cls.includes('tp-card') && a.text.startsWith('Blank'))
  await shot('templates')
  await page.keyboard.press('Enter')
  await page.waitForFunction(() => document.activeElement?.id === 'editorTitle')

  // The title, then the first paragraph.
  await page.keyboard.type('Harbour lights')
  await tabTo(page, a => a.cls.includes('be-ce'))
  await page.keyboard.type('Boats & gulls at <dusk>.')

  // Back up to Publish, run the check, and publish from its panel.
  await tabTo(page, a => a.id === 'editorPublishBtn', { back: true })
  await page.keyboard.press('Enter')
  await page.waitForSelector('#prepublishPanel:not([hidden]) #ppPublish:not([hidden])')
  await tabTo(page, a => a.id === 'ppPublish')
  await shot('check')
  const commits = fake.commitsOf('ada', 'blog').length
  await page.keyboard.press('Enter')
  await page.waitForFunction(() => /^(Published live|Saved as draft)$/.test(document.getElementById('editorStatusText').textContent))

  await shot('published')
  assert.equal(fake.commitsOf('ada', 'blog').length, commits + 1, 'one commit')
  const file = fake.readFile('ada', 'blog', 'src/content/blog/harbour-lights.md')
  assert.ok(file, 'the post file is in the repository')
  const [, front, body] = /^---\n([\s\S]*?)\n---\n([\s\S]*)$/.exec(file)
  const data = loadYaml(front)
  assert.equal(data.title, 'Harbour lights')
  assert.equal(new MarkdownIt({ html: true }).render(body).trim(), '<p>Boats &amp; gulls at &lt;dusk&gt;.</p>')
  assert.deepEqual(page.errors.filter(e => !/status of 404/.test(e)), [])
  await page.close()
})
