// The block picker, slash menu, command palette and focus mode on the real
// studio page in Chromium, over the real core's route table, the real prose
// editors and the real editor session, wired as the page wires them.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import path from 'node:path'
import * as esbuild from 'esbuild'
import { startBrowser, DIST } from './harness.js'
import { contentSecurityPolicy } from '../../scripts/policy.mjs'
import { READY_SETTINGS } from './studio-probe.js'
import { HOSTILE } from '../fixtures/body/serialise-cases.js'

const HERE = path.dirname(new URL(import.meta.url).pathname)
const PAGE = '/app/picker-probe.html'
const PROBE = '/__test/picker-probe.js'
const PROBE_SOURCE = `
import '../../app/main.js'
import * as editor from '../../app/editor/index.js'
import { installTextEditors } from '../../app/editor/text/install-text-editors.js'
import { installEditorSession } from '../../app/editor/session/session-page.js'
import { sessionEditor } from '../../app/editor/editor-access.js'
import { mintPostSession } from '../../app/views/post-token.js'
import * as pf from '../../app/page-functions.js'
// Wired as the page module wires them, unless it already has.
if (typeof window.sanitiseHtml !== 'function') installTextEditors(window)
if (typeof window.startNewPost !== 'function') {
  const page = { api: pf.api, toast: pf.toast, showError: pf.showError, brixConfirm: pf.brixConfirm, go: pf.go, setEditorSection: pf.setEditorSection, mintPostSession }
  installEditorSession({ win: window, editor: sessionEditor, page, hooks: { updateWordCount: () => window.updateWordCount() } })
}
editor.renderBlocks()
window.__editor = editor
window.__session = true
`

let b, bundle

function route (req, res) {
  const p = new URL(req.url, 'http://x').pathname
  if (p === PROBE) {
    bundle ??= esbuild.build({ stdin: { contents: PROBE_SOURCE, resolveDir: HERE, loader: 'js' }, bundle: true, format: 'esm', target: 'es2022', write: false, logLevel: 'error' })
      .then(out => out.outputFiles[0].text)
    return bundle.then(text => { res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(text); return true })
  }
  if (p !== PAGE) return false
  return fs.readFile(path.join(DIST, 'app/index.html'), 'utf8').then(html => {
    if (!html.includes('src="/app/main.js"')) throw new Error('the studio page no longer loads /app/main.js')
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': contentSecurityPolicy() })
      .end(html.replace('src="/app/main.js"', `src="${PROBE}"`))
    return true
  })
}

before(async () => { b = await startBrowser({ route }) })
after(async () => { await b?.close() })

/** The page with a new post open in the editor; `clock` pauses page time. */
async function openEditor ({ clock = false } = {}) {
  const page = await b.newPage()
  // Nothing leaves the machine.
  await page.route(url => !String(url).startsWith(b.url), r => r.abort())
  await page.addInitScript(s => { localStorage.setItem('brix.studio.config.v1', JSON.stringify(s)) }, READY_SETTINGS)
  if (clock) await page.clock.install()
  await page.goto(b.url + PAGE)
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1' && window.__session)
  await page.evaluate(() => window.startNewPost())
  await page.waitForFunction(() => document.body.classList.contains('editor-open') && document.querySelector('#blockList .be-ce'))
  if (clock) await page.clock.pauseAt(Date.now() + 60000)
  return page
}

const types = page => page.evaluate(() => window.__editor.editor.doc.blocks.map(b => b.type))
const menuLabels = page => page.$$eval('#slashMenu:not([hidden]) .slash-item', els => els.map(e => e.textContent))

test('the slash menu: "/tab" then Enter puts a table in the empty block\'s place', async () => {
  const page = await openEditor()
  const ce = page.locator('#blockList .be-ce').first()
  await ce.click()
  await page.keyboard.type('/')
  assert.equal(await ce.textContent(), '/')
  assert.ok((await menuLabels(page)).includes('Heading'))
  await page.keyboard.type('tab')
  const shown = await menuLabels(page)
  assert.ok(shown.includes('Table'), shown.join())
  assert.ok(!shown.includes('Heading'), shown.join())
  await page.keyboard.press('Enter')
  assert.deepEqual(await types(page), ['table'])
  assert.equal(await page.locator('#slashMenu').isHidden(), true)
  // The outside requests this page may try are refused above; nothing else may fail.
  assert.deepEqual(page.errors.filter(e => !e.startsWith('Failed to load resource')), [])
  await page.close()
})

test('slash-Heading in the third block makes it a heading; a block with text types a plain slash; Backspace closes the menu', async () => {
  const page = await openEditor()
  await page.evaluate(() => {
    const E = window.__editor
    E.editor.doc.blocks = [
      { id: 'x1', type: 'text', html: 'One' },
      { id: 'x2', type: 'text', html: 'Two' },
      { id: 'x3', type: 'text', html: '' }
    ]
    E.renderBlocks()
  })
  const second = page.locator('.block[data-id="x2"] .be-ce')
  await second.click()
  await page.keyboard.press('End')
  await page.keyboard.type('/')
  assert.equal(await second.textContent(), 'Two/')
  assert.equal(await page.locator('#slashMenu:not([hidden])').count(), 0)

  const third = page.locator('.block[data-id="x3"] .be-ce')
  await third.click()
  await page.keyboard.type('/')
  assert.ok((await menuLabels(page)).length > 0)
  await page.keyboard.press('Backspace')
  assert.equal(await page.locator('#slashMenu').isHidden(), true)

  await page.keyboard.type('/head')
  assert.deepEqual(await page.$$eval('#slashMenu .slash-item.on', els => els.map(e => e.textContent)), ['Heading'])
  await page.keyboard.press('Enter')
  const after = await page.evaluate(() => window.__editor.editor.doc.blocks.map(b => [b.type, b.html ?? b.text]))
  assert.deepEqual(after, [['text', 'One'], ['text', 'Two/'], ['heading', '']])
  assert.equal(await page.evaluate(() => window.__editor.editor.doc.blocks.some(b => b.id === 'x3')), false)
  await page.close()
})

test('the slash menu\'s arrows wrap, and a query with no match says so', async () => {
  const page = await openEditor()
  await page.locator('#blockList .be-ce').first().click()
  await page.keyboard.type('/')
  const all = await menuLabels(page)
  await page.keyboard.press('ArrowUp')
  assert.deepEqual(await page.$$eval('#slashMenu .slash-item.on', els => els.map(e => e.textContent)), [all[all.length - 1]])
  await page.keyboard.press('ArrowDown')
  assert.deepEqual(await page.$$eval('#slashMenu .slash-item.on', els => els.map(e => e.textContent)), [all[0]])
  await page.keyboard.type('qqq')
  assert.equal(await page.locator('#slashMenu .slash-none').textContent(), 'No matching block')
  // Entries of features not on the page yet are not offered.
  for (const later of ['Video', 'Interactive block', 'Figure']) assert.ok(!all.includes(later), later)
  await page.close()
})

test('the palette: a combobox over options named by active-descendant, decorative group headings, keys that wrap', async () => {
  const page = await openEditor()
  await page.evaluate(() => { window._posts = [{ slug: 'trip', title: 'A trip', draft: false }, { slug: 'notes', title: '', draft: true }] })
  const title = page.locator('#editorTitle')
  await title.focus()
  await page.keyboard.press('Control+k')
  await page.waitForFunction(() => document.activeElement?.id === 'cmdkInput')
  const input = page.locator('#cmdkInput')
  assert.equal(await input.getAttribute('placeholder'), 'Search posts and actions…')
  const facts = await page.evaluate(() => {
    const opts = [...document.querySelectorAll('#cmdkList [role="option"]')]
    return {
      ids: opts.slice(0, 3).map(o => o.id),
      headings: [...document.querySelectorAll('#cmdkList .cmdk-group')].map(h => [h.textContent, h.getAttribute('aria-hidden')]),
      active: document.getElementById('cmdkInput').getAttribute('aria-activedescendant'),
      labels: opts.map(o => o.querySelector('.cmdk-label').textContent),
      tags: opts.filter(o => o.querySelector('.cmdk-tag')).map(o => `${o.querySelector('.cmdk-label').textContent}:${o.querySelector('.cmdk-tag').textContent}`)
    }
  })
  assert.deepEqual(facts.ids, ['cmdk-opt-0', 'cmdk-opt-1', 'cmdk-opt-2'])
  assert.equal(facts.active, 'cmdk-opt-0')
  assert.deepEqual(facts.headings.map(h => h[0]), ['Actions', 'Navigate', 'Editor', 'Jump to post'])
  assert.ok(facts.headings.every(h => h[1] === 'true'))
  assert.equal(facts.labels.filter(l => l.startsWith('Go to ')).length, 16)
  assert.ok(facts.labels.includes('Insert block') && facts.labels.includes('Toggle focus mode') && facts.labels.includes('Live preview'))
  assert.deepEqual(facts.tags, ['A trip:live', 'notes:draft'])

  const activeId = () => input.getAttribute('aria-activedescendant')
  await page.keyboard.press('ArrowUp')
  assert.equal(await activeId(), `cmdk-opt-${facts.labels.length - 1}`)
  await page.keyboard.press('Tab')
  assert.equal(await activeId(), 'cmdk-opt-0')
  await page.keyboard.press('Tab')
  await page.keyboard.press('Shift+Tab')
  assert.equal(await activeId(), 'cmdk-opt-0')
  assert.equal(await page.evaluate(() => document.activeElement.id), 'cmdkInput')

  await page.keyboard.type('zzzzq')
  assert.equal(await page.locator('#cmdkList').textContent(), 'No matches')
  await page.keyboard.press('Escape')
  assert.equal(await page.locator('#cmdkScrim').isHidden(), true)
  assert.equal(await input.getAttribute('aria-activedescendant'), null)
  assert.equal(await page.evaluate(() => document.activeElement.id), 'editorTitle')
  await page.close()
})

test('post titles in the palette are shown as typed and never become markup', async () => {
  const page = await openEditor()
  const dialogs = []
  page.on('dialog', d => { dialogs.push(d.message()); d.dismiss().catch(() => {}) })
  const titles = [HOSTILE, '<img src=x onerror="window.hit++">Cat', '" onmouseover="window.hit++" x="', 'Fish & <chips> \'n\' 🐟']
  await page.evaluate(titles => {
    window.hit = 0
    window._posts = titles.map((title, i) => ({ slug: `p${i}`, title, draft: i % 2 === 0 }))
  }, titles)
  await page.locator('#editorTitle').focus()
  await page.keyboard.press('Control+k')
  await page.waitForFunction(() => document.activeElement?.id === 'cmdkInput')
  const list = page.locator('#cmdkList')
  const shown = await list.evaluate(l => ({
    labels: [...l.querySelectorAll('.cmdk-opt .cmdk-label')].map(e => e.textContent),
    foreign: l.querySelectorAll('img, script, b, chips').length,
    handlers: [...l.querySelectorAll('*')].flatMap(e => [...e.attributes].map(a => a.name)).filter(n => n.startsWith('on'))
  }))
  for (const t of titles) assert.ok(shown.labels.includes(t), `title shown as typed: ${t}`)
  assert.equal(shown.foreign, 0)
  assert.deepEqual(shown.handlers, [])
  await list.locator('.cmdk-opt', { hasText: 'Cat' }).hover()
  await page.screenshot({ path: 'test-artifacts/palette-hostile-titles.png' })
  assert.equal(await page.evaluate(() => window.hit), 0)
  assert.deepEqual(dialogs, [])
  await page.close()
})

test('the palette runs the highlighted entry: "Insert block" opens the picker, whose tile inserts at the end', async () => {
  const page = await openEditor()
  await page.keyboard.press('Control+k')
  await page.waitForFunction(() => document.activeElement?.id === 'cmdkInput')
  await page.keyboard.type('insert block')
  await page.keyboard.press('Enter')
  assert.equal(await page.locator('#cmdkScrim').isHidden(), true)
  await page.waitForSelector('#pickerSheet.open')
  assert.equal(await page.locator('#pickerTitle').textContent(), 'Add a block')
  assert.deepEqual(await page.$$eval('#pickerGrid .pk-tile', t => t.map(e => e.textContent)),
    ['Text', 'Heading', 'Image', 'Quote', 'Gallery', 'Embed (YouTube/Vimeo)', 'Table', 'Interactive code', 'Divider'])
  await page.locator('#pickerGrid .pk-tile', { hasText: 'Quote' }).click()
  assert.equal(await page.locator('#pickerSheet.open').count(), 0)
  assert.deepEqual(await types(page), ['text', 'quote'])
  await page.close()
})

test('a divider\'s "+" opens the picker beside it on a desktop and inserts at its place', async () => {
  const page = await openEditor()
  await page.setViewportSize({ width: 1280, height: 800 })
  await page.locator('#blockList .adddiv-btn').first().click()
  await page.waitForSelector('#pickerSheet.open.pk-pop')
  const box = await page.locator('#pickerSheet').boundingBox()
  assert.equal(Math.round(box.width), 560)
  await page.locator('#pickerGrid .pk-tile', { hasText: 'Divider' }).click()
  assert.deepEqual(await types(page), ['divider', 'text'])
  await page.close()
})

test('Escape closes the palette before focus mode, and then leaves focus mode', async () => {
  const page = await openEditor()
  await page.keyboard.press('Control+Shift+F')
  assert.equal(await page.evaluate(() => document.body.classList.contains('focus-mode')), true)
  await page.keyboard.press('Control+k')
  await page.waitForFunction(() => document.activeElement?.id === 'cmdkInput')
  assert.ok((await page.$$eval('#cmdkList .cmdk-label', l => l.map(e => e.textContent))).includes('Exit focus mode'))
  await page.keyboard.press('Escape')
  assert.equal(await page.locator('#cmdkScrim').isHidden(), true)
  assert.equal(await page.evaluate(() => document.body.classList.contains('focus-mode')), true)
  await page.keyboard.press('Escape')
  assert.equal(await page.evaluate(() => document.body.classList.contains('focus-mode')), false)
  assert.equal(await page.locator('#focusMeter').isHidden(), true)
  await page.close()
})

test('focus mode turns on only in the editor', async () => {
  const page = await openEditor()
  await page.evaluate(() => window.go('posts'))
  await page.evaluate(() => window.toggleFocusMode())
  assert.equal(await page.evaluate(() => document.body.classList.contains('focus-mode')), false)
  await page.close()
})

test('word texts: the chip says "1 words · 1 min", the meter "1 word", refilled every 1.5 s while on', async () => {
  const page = await openEditor({ clock: true })
  await page.evaluate(() => {
    const E = window.__editor
    E.editor.doc.blocks = [{ id: 'w1', type: 'text', html: 'Hello' }]
    window.updateWordCount()
  })
  assert.equal(await page.locator('#editorWords').textContent(), '1 words · 1 min')
  assert.equal(await page.locator('#editorWords').isVisible(), true)

  // Until the share preview's figures are on the page the meter counts the post itself.
  await page.evaluate(() => window.setFocusMode(true))
  assert.equal(await page.locator('#focusMeter').textContent(), '1 word·1 min read')
  await page.evaluate(() => window.setFocusMode(false))
  // Figures that cannot be computed read 0 words and 1 min.
  await page.evaluate(() => {
    window.computeReadability = () => { throw new Error('no body') }
    window.setFocusMode(true)
  })
  assert.equal(await page.locator('#focusMeter').textContent(), '0 words·1 min read')
  await page.evaluate(() => window.setFocusMode(false))

  await page.evaluate(() => {
    window.__figures = { wordCount: 1, readMins: 1 }
    window.computeReadability = () => window.__figures
    window.setFocusMode(true)
  })
  const words = () => page.locator('#focusMeter .fm-words').textContent()
  assert.equal(await words(), '1 word')
  assert.equal(await page.locator('#focusMeter .fm-read').textContent(), '1 min read')
  await page.evaluate(() => { window.__figures = { wordCount: 2400, readMins: 12 } })
  await page.clock.runFor(1499)
  assert.equal(await words(), '1 word')
  await page.clock.runFor(1)
  assert.equal(await words(), '2,400 words')
  await page.evaluate(() => { window.setFocusMode(false); window.__figures = { wordCount: 5, readMins: 1 } })
  await page.clock.runFor(3000)
  assert.equal(await words(), '2,400 words')

  await page.evaluate(() => { window.__editor.editor.doc.blocks = []; window.updateWordCount() })
  assert.equal(await page.locator('#editorWords').isHidden(), true)
  await page.close()
})

test('a template fills the new post with its guidance as placeholders', async () => {
  const page = await openEditor()
  await page.evaluate(() => window.openTemplatePicker())
  await page.waitForSelector('#tplPickerList .tp-card')
  assert.equal(await page.locator('#tplPickerTitle').textContent(), 'Start a new post')
  const names = await page.$$eval('#tplPickerList .tp-card strong', s => s.map(e => e.textContent))
  assert.equal(names[0], 'Blank')
  await page.locator('#tplPickerList .tp-card', { hasText: 'Essay / Long read' }).click()
  await page.waitForFunction(() => window.__editor.editor.doc.blocks.length === 8)
  const blocks = await page.evaluate(() => window.__editor.editor.doc.blocks)
  assert.deepEqual(blocks.map(b => b.type), ['heading', 'text', 'heading', 'text', 'heading', 'text', 'quote', 'text'])
  assert.ok(blocks.every(b => (b.html ?? b.text) === '' && b.ph), JSON.stringify(blocks))
  assert.ok(blocks.every(b => /^b\d+$/.test(b.id)))
  assert.equal(new Set(blocks.map(b => b.id)).size, 8)
  assert.equal(await page.locator('.block input.be-h-text').first().getAttribute('placeholder'), 'Working title')
  assert.equal(await page.locator('#tplPickerSheet.open').count(), 0)
  await page.close()
})

test('the Interactive template starts without its starter playground and opens the interactive library at its place', async () => {
  const page = await openEditor()
  await page.evaluate(() => { window.__libAt = []; window.openTplLib = at => window.__libAt.push(at) })
  await page.evaluate(() => window.openTemplatePicker())
  await page.waitForSelector('#tplPickerList .tp-card')
  await page.evaluate(() => window.chooseTemplate('interactive'))
  await page.waitForFunction(() => window.__libAt.length === 1)
  assert.deepEqual(await types(page), ['text', 'text'])
  assert.deepEqual(await page.evaluate(() => window.__libAt), [1])
  await page.close()
})

test('a failed template read starts a blank post at once', async () => {
  const page = await openEditor()
  await page.evaluate(() => {
    window.__editor.editor.doc.blocks = [{ id: 'old', type: 'divider' }]
    const real = window.__studioApi
    window.__studioApi = (p, o) => (p === '/templates' ? Promise.reject(new Error('offline')) : real(p, o))
  })
  await page.evaluate(() => window.openTemplatePicker())
  await page.waitForFunction(() => window.__editor.editor.doc.blocks.length === 1 && window.__editor.editor.doc.blocks[0].type === 'text')
  assert.equal(await page.locator('#tplPickerSheet.open').count(), 0)
  await page.close()
})
