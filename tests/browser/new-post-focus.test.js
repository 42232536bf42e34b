// Starting a post and adding blocks, as an author does it in the real page
// over the fake GitHub: Home's "Write a post" leads to the New-post view and
// its start button, the titleless-draft card waits there, choosing Blank
// puts the caret in the title, and a text, heading or quote block added from
// the block picker or the slash menu takes the caret, so what is typed next
// lands in it (and Space types a space instead of scrolling the page).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'
import { READY_SETTINGS } from './studio-probe.js'

let b
before(async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  b = await startBrowser()
  await fake.routeContext(b.context)
})
after(async () => { await b?.close() })

async function studio () {
  const page = await b.newPage()
  await page.setViewportSize({ width: 1200, height: 820 })
  await page.addInitScript(s => {
    if (sessionStorage.getItem('seeded')) return
    sessionStorage.setItem('seeded', '1')
    localStorage.clear()
    localStorage.setItem('brix.studio.config.v1', JSON.stringify(s))
  }, READY_SETTINGS)
  await page.goto(b.url + '/app/index.html')
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1' && document.getElementById('v-getting-started').classList.contains('on'))
  return page
}

const focused = page => page.evaluate(() => {
  const a = document.activeElement
  return { id: a.id, cls: a.className, text: (a.value ?? a.textContent).trim() }
})

// The template chooser as every new-post entry opens it, then Blank.
async function newBlankPost (page) {
  await page.evaluate(() => window.openNewPost())
  await page.locator('#tplPickerList .tp-card', { hasText: 'Blank' }).click()
  await page.waitForFunction(() => document.body.classList.contains('editor-open'))
}

test('Home’s "Write a post" opens the New-post view, whose start button offers the templates; Blank puts the caret in the title', async () => {
  const page = await studio()
  await page.click('text=Write a post')
  const view = await page.evaluate(() => ({
    on: document.getElementById('v-newpost').classList.contains('on'),
    heading: document.querySelector('#v-newpost h1')?.textContent,
    button: document.getElementById('newPostStart')?.textContent.trim(),
    card: document.getElementById('untitledRecovery')?.parentElement?.id
  }))
  assert.deepEqual(view, { on: true, heading: 'New post', button: 'Start a new post', card: 'v-newpost' })
  // The tile that was pressed is gone with Home; the keyboard lands on the view's first control.
  assert.equal((await focused(page)).id, 'newPostStart')
  await page.keyboard.press('Enter')
  await page.waitForSelector('#tplPickerList .tp-card')
  assert.equal(await page.textContent('#tplPickerTitle'), 'Start a new post')
  await page.locator('#tplPickerList .tp-card', { hasText: 'Blank' }).click()
  await page.waitForFunction(() => document.body.classList.contains('editor-open'))
  await page.waitForFunction(() => document.activeElement?.id === 'editorTitle')
  await page.keyboard.type('Lanterns')
  assert.equal(await page.inputValue('#editorTitle'), 'Lanterns')
  await page.close()
})

test('the titleless-draft card sits under the start button and reopens the draft', async () => {
  const page = await studio()
  await page.evaluate(() => window.__studioApi('/posts/__untitled__/blocks', {
    method: 'PUT',
    body: JSON.stringify({ doc: { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'Half a thought' }] }, meta: { title: '' } })
  }))
  await page.click('#nav [data-section="write"]')
  await page.waitForFunction(() => !document.getElementById('untitledRecovery').hidden)
  const card = await page.evaluate(() => {
    const c = document.getElementById('untitledRecovery')
    return {
      after: c.previousElementSibling?.id,
      chip: c.querySelector('.chip')?.textContent,
      buttons: [...c.querySelectorAll('button')].map(x => x.textContent)
    }
  })
  assert.deepEqual(card, { after: 'newPostStart', chip: 'Untitled draft', buttons: ['Open untitled draft', 'Discard'] })
  await page.click('text=Open untitled draft')
  await page.waitForFunction(() => document.body.classList.contains('editor-open'))
  assert.equal(await page.textContent('#blockList .be-ce'), 'Half a thought')
  await page.close()
})

test('a text, heading or quote block added from the picker or the slash menu takes the caret', async t => {
  const FIELDS = { Text: '.be-ce', Heading: '.be-h-text', Quote: '.be-quote-ce' }
  const page = await studio()
  await newBlankPost(page)
  await t.test('Blank puts the caret in the title', async () => {
    await page.waitForFunction(() => document.activeElement?.id === 'editorTitle', null, { timeout: 5000 })
  })
  // A long post, so Space on the page body would scroll it.
  await page.evaluate(() => {
    for (let i = 0; i < 12; i++) window.addBlock('divider', 0)
  })
  for (const label of Object.keys(FIELDS)) {
    await t.test(`the picker’s ${label} tile`, async () => {
      await page.click('#addBlockBtn')
      await page.locator('#pickerGrid .pk-tile', { hasText: new RegExp(`^${label}$`) }).click()
      const scrolled = await page.evaluate(() => window.scrollY)
      await page.keyboard.type(`New ${label.toLowerCase()} here`)
      const last = page.locator('#blockList > .block').last()
      const field = last.locator(FIELDS[label])
      const typed = label === 'Heading' ? await field.inputValue() : await field.textContent()
      assert.equal(typed, `New ${label.toLowerCase()} here`)
      assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'Space typed a space')
    })
  }
  for (const [query, label] of [['/quo', 'Quote'], ['/head', 'Heading'], ['/text', 'Text']]) {
    await t.test(`the slash menu’s ${label}`, async () => {
      await page.click('#addBlockBtn')
      await page.locator('#pickerGrid .pk-tile', { hasText: /^Text$/ }).click()
      await page.keyboard.type(query)
      await page.waitForSelector('#slashMenu:not([hidden])')
      await page.keyboard.press('Enter')
      await page.keyboard.type('Typed after the menu')
      const last = page.locator('#blockList > .block').last()
      const field = last.locator(FIELDS[label])
      const typed = label === 'Heading' ? await field.inputValue() : await field.textContent()
      assert.equal(typed, 'Typed after the menu')
    })
  }
  await page.close()
})
