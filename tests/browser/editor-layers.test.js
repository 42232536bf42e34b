// Keys and layers in the real editor over the fake GitHub: one Escape
// closes one layer (the link popover, then the format bar, then focus mode),
// the palette never opens over a dialog and closes alone above one, focus
// mode and its meter end when the author leaves the editor, and turning a
// formatted paragraph into a heading by typing "## " can be undone.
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

async function studio ({ settings = READY_SETTINGS } = {}) {
  const page = await b.newPage()
  await page.setViewportSize({ width: 1200, height: 820 })
  await page.addInitScript(s => {
    localStorage.clear()
    if (s) localStorage.setItem('brix.studio.config.v1', JSON.stringify(s))
  }, settings)
  await page.goto(b.url + '/app/index.html')
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  return page
}

async function editor (opts) {
  const page = await studio(opts)
  await page.waitForFunction(() => document.getElementById('v-getting-started').classList.contains('on'))
  await page.evaluate(() => window.startNewPost())
  await page.waitForFunction(() => document.body.classList.contains('editor-open') && document.querySelector('#blockList .be-ce'))
  return page
}

const layers = page => page.evaluate(() => ({
  link: Boolean(document.querySelector('.link-pop')),
  formatBar: document.getElementById('selFmt')?.hidden === false,
  focusMode: document.body.classList.contains('focus-mode'),
  palette: document.getElementById('cmdkScrim')?.hidden === false,
  error: !document.getElementById('errOverlay').hidden
}))

test('Escape in the link popover closes only it; the next closes the format bar, the next focus mode', async () => {
  const page = await editor()
  await page.click('#blockList .be-ce')
  await page.keyboard.type('Read the manual first')
  await page.keyboard.press('Control+Shift+F')
  // Select "manual".
  await page.keyboard.press('End')
  for (let i = 0; i < ' first'.length; i++) await page.keyboard.press('ArrowLeft')
  for (let i = 0; i < 'manual'.length; i++) await page.keyboard.press('Shift+ArrowLeft')
  await page.waitForSelector('#selFmt:not([hidden])')
  await page.dispatchEvent('#selFmt [data-fmt="link"]', 'mousedown')
  await page.waitForFunction(() => document.activeElement?.classList.contains('lp-input'))
  assert.deepEqual(await layers(page), { link: true, formatBar: true, focusMode: true, palette: false, error: false })

  await page.keyboard.press('Escape')
  assert.deepEqual(await layers(page), { link: false, formatBar: true, focusMode: true, palette: false, error: false })
  // The selection is back in the text, so the bar still has its words.
  assert.equal(await page.evaluate(() => window.getSelection().toString()), 'manual')
  await page.waitForTimeout(300)
  assert.equal((await layers(page)).formatBar, true, 'the bar stays over the selection')

  await page.keyboard.press('Escape')
  assert.deepEqual(await layers(page), { link: false, formatBar: false, focusMode: true, palette: false, error: false })
  await page.keyboard.press('Escape')
  assert.deepEqual(await layers(page), { link: false, formatBar: false, focusMode: false, palette: false, error: false })
  await page.close()
})

test('Ctrl+K never opens the palette over a dialog, and Escape closes only the top layer', async t => {
  await t.test('over the setup card', async () => {
    const page = await studio({ settings: null })
    await page.waitForSelector('#byok-overlay')
    await page.keyboard.press('Control+k')
    assert.equal(await page.evaluate(() => document.getElementById('cmdkScrim')?.hidden === false), false)
    await page.close()
  })
  const page = await editor()
  await t.test('over the error dialog', async () => {
    await page.evaluate(() => window.showError(new Error('Something broke')))
    await page.keyboard.press('Control+k')
    assert.deepEqual(await layers(page), { link: false, formatBar: false, focusMode: false, palette: false, error: true })
    await page.keyboard.press('Escape')
    assert.equal((await layers(page)).error, false)
  })
  await t.test('a dialog that opens under the open palette stays when Escape closes the palette', async () => {
    await page.keyboard.press('Control+k')
    await page.waitForFunction(() => document.activeElement?.id === 'cmdkInput')
    await page.evaluate(() => window.showError(new Error('Late failure')))
    await page.keyboard.press('Escape')
    assert.deepEqual(await layers(page), { link: false, formatBar: false, focusMode: false, palette: false, error: true })
    await page.keyboard.press('Escape')
    assert.equal((await layers(page)).error, false)
  })
  await page.close()
})

test('leaving the editor ends focus mode and stops its meter', async () => {
  const page = await editor()
  // Titled, so Back leaves at once (an untitled post may ask first).
  await page.click('#editorTitle')
  await page.keyboard.type('Meter')
  await page.click('#blockList .be-ce')
  await page.keyboard.type('Four words of prose')
  await page.keyboard.press('Control+Shift+F')
  const shown = await page.textContent('#focusMeter .fm-words')
  await page.click('#editorBackBtn')
  await page.waitForFunction(() => !document.body.classList.contains('editor-open'))
  const after = await page.evaluate(() => ({ focusMode: document.body.classList.contains('focus-mode'), meter: document.getElementById('focusMeter').hidden }))
  assert.deepEqual(after, { focusMode: false, meter: true })
  // A running meter would refill from the readability figures every 1.5 s.
  await page.evaluate(() => { window.computeReadability = () => ({ wordCount: 999, readMins: 5 }) })
  await page.waitForTimeout(2 * 1500 + 200)
  assert.equal(await page.textContent('#focusMeter .fm-words'), shown)
  await page.close()
})

test('the focus meter counts the words of the post being written', async () => {
  const page = await editor()
  await page.click('#blockList .be-ce')
  await page.keyboard.type('Four words of prose')
  await page.keyboard.press('Control+Shift+F')
  assert.equal(await page.textContent('#focusMeter'), '4 words·1 min read')
  await page.close()
})

test('"## " at the start of a paragraph that begins in bold makes a heading that one undo turns back', async () => {
  const page = await editor()
  await page.click('#blockList .be-ce')
  await page.keyboard.press('Control+b')
  await page.keyboard.type('Bold')
  await page.keyboard.press('Control+b')
  await page.keyboard.type(' start')
  assert.equal(await page.$eval('#blockList .be-ce', el => el.querySelector('b, strong')?.textContent), 'Bold')
  await page.keyboard.press('Home')
  await page.keyboard.type('## ')
  await page.waitForSelector('#blockList .be-h-text')
  assert.equal(await page.inputValue('#blockList .be-h-text'), 'Bold start')
  // Undo belongs to the canvas once the field is left.
  await page.evaluate(() => document.activeElement.blur())
  await page.keyboard.press('Control+z')
  await page.waitForSelector('#blockList .be-ce')
  const back = await page.$eval('#blockList .be-ce', el => ({ bold: el.querySelector('b, strong')?.textContent ?? null, text: el.textContent }))
  assert.equal(back.bold?.replace(/^#+/, ''), 'Bold')
  assert.match(back.text, /Bold\sstart$/)
  assert.equal(await page.locator('#blockList .be-h-text').count(), 0)
  await page.close()
})

test('a confirmation shows its buttons and no answer field', async () => {
  const page = await studio()
  await page.waitForFunction(() => document.getElementById('v-getting-started').classList.contains('on'))
  await page.evaluate(() => window.__studioApi('/posts/__untitled__/blocks', {
    method: 'PUT',
    body: JSON.stringify({ doc: { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'Elsewhere' }] }, meta: { title: '' } })
  }))
  await page.click('#nav [data-section="write"]')
  await page.waitForFunction(() => !document.getElementById('untitledRecovery').hidden)
  await page.click('#untitledRecovery >> text=Discard')
  await page.waitForSelector('#brixDlg:not([hidden])')
  assert.equal(await page.textContent('#hdTitle'), 'Discard the untitled draft?')
  assert.equal(await page.locator('#hdInput').isVisible(), false)
  assert.deepEqual([await page.locator('#hdCancel').isVisible(), await page.locator('#hdOk').isVisible()], [true, true])
  await page.keyboard.press('Escape')
  await page.close()
})
