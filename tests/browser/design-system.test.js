// The studio page's design system and surfaces in real Chromium: the colour
// scheme and its stored keys, the popup behaviours, the phone keyboard band,
// and the gallery screenshots a person can look at in test-artifacts/.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import path from 'node:path'
import { startBrowser, openStudio, answerStudioPage, DIST } from './harness.js'
import { contentSecurityPolicy } from '../../scripts/policy.mjs'

const FIXTURES = path.resolve(new URL('../fixtures/design', import.meta.url).pathname)
const ARTIFACTS = path.resolve(new URL('../../test-artifacts', import.meta.url).pathname)

// /design/<name>.html is the built studio page with a fixture's markup added
// at the end of its body, served under the same policy as the page itself.
// The page is an unconfigured studio, so the start dispatch opens onboarding
// over it; a module after the page's own takes that overlay away again, so
// the fixture's surfaces are the ones on top.
const WITHOUT_ONBOARDING = '<script type="module">document.getElementById(\'byok-overlay\')?.remove()</script>'
async function route (req, res) {
  const m = /^\/design\/([a-z-]+)\.html$/.exec(new URL(req.url, 'http://x').pathname)
  if (!m) return false
  const headers = { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': contentSecurityPolicy() }
  if (m[1] === 'blank') {
    res.writeHead(200, headers).end('<!doctype html><title>blank</title>')
    return true
  }
  const fragment = await fs.readFile(path.join(FIXTURES, `${m[1]}.html`), 'utf8')
  return answerStudioPage(res, { append: `${fragment}\n${WITHOUT_ONBOARDING}` })
}

let b
let page
before(async () => {
  b = await startBrowser({ route })
  page = await b.newPage()
})
after(async () => { await b?.close() })

const openGallery = () => openStudio(b, '/design/gallery.html')

async function withStorage (entries) {
  await page.goto(b.url + '/design/blank.html')
  await page.evaluate(e => { localStorage.clear(); for (const [k, v] of Object.entries(e)) localStorage.setItem(k, v) }, entries)
}

const schemeShown = p => p.evaluate(() => ({
  theme: document.documentElement.dataset.theme,
  meta: document.querySelector('meta[name="theme-color"]').content,
  icon: document.querySelector('#themeToggleMain use')?.getAttribute('href'),
  stored: { ...localStorage }
}))

const LIGHT = { theme: 'light', meta: '#eef1f6', icon: '/icons-ui.svg#ti-sun' }
const DARK = { theme: '', meta: '#04060c', icon: '/icons-ui.svg#ti-moon' }
const MIGRATED = { 'brix-theme-v2': '1', 'brix-theme-v3': '1' }

test('the colour scheme at load runs each migration once and never consults the system', async t => {
  const cases = [
    { title: 'a first visit opens light and stores only the migration flags', stored: {}, shows: LIGHT, after: MIGRATED },
    { title: 'a choice stored before the first migration is cleared', stored: { 'brix-theme': 'light' }, shows: LIGHT, after: MIGRATED },
    { title: 'a "dark" kept from before the second migration opens light once', stored: { 'brix-theme-v2': '1', 'brix-theme': 'dark' }, shows: LIGHT, after: MIGRATED },
    { title: 'a "dark" chosen after both migrations stays', stored: { ...MIGRATED, 'brix-theme': 'dark' }, shows: DARK, after: { ...MIGRATED, 'brix-theme': 'dark' } },
    { title: 'a "light" chosen after both migrations stays', stored: { ...MIGRATED, 'brix-theme': 'light' }, shows: LIGHT, after: { ...MIGRATED, 'brix-theme': 'light' } }
  ]
  await page.emulateMedia({ colorScheme: 'dark' })
  for (const c of cases) {
    await t.test(c.title, async () => {
      await withStorage(c.stored)
      await page.goto(b.url + '/app/index.html')
      await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
      assert.deepEqual(await schemeShown(page), { ...c.shows, stored: c.after })
    })
  }
  await page.emulateMedia({ colorScheme: null })
})

test('the theme button stores the other scheme and a reload restores it', async () => {
  await withStorage({})
  const p = await openGallery()
  await p.click('#themeToggleMain')
  assert.deepEqual(await schemeShown(p), { ...DARK, stored: { ...MIGRATED, 'brix-theme': 'dark' } })
  // Every theme button on the page shows the same icon.
  assert.equal(await p.getAttribute('#themeToggleSettings use', 'href'), DARK.icon)
  await p.reload()
  await p.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  assert.deepEqual(await schemeShown(p), { ...DARK, stored: { ...MIGRATED, 'brix-theme': 'dark' } })
  await p.click('#themeToggleSettings')
  await p.reload()
  await p.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  assert.deepEqual(await schemeShown(p), { ...LIGHT, stored: { ...MIGRATED, 'brix-theme': 'light' } })
  assert.deepEqual(p.errors, [])
  await p.close()
})

const SHEETS = ['pickerSheet', 'glyphSheet', 'mdImportSheet', 'cropSheet']
const sheetStates = p => p.evaluate(ids => Object.fromEntries(ids.map(id => {
  const s = document.getElementById(id)
  return [id, { open: s.classList.contains('open'), inert: s.inert, ariaHidden: s.getAttribute('aria-hidden') }]
})), SHEETS)
const closedSheet = { open: false, inert: true, ariaHidden: 'true' }
const openSheet = { open: true, inert: false, ariaHidden: 'false' }
const activeId = p => p.evaluate(() => document.activeElement?.id || document.activeElement?.tagName)

test('closed sheets are inert and hidden, and Tab never reaches their controls', async () => {
  const p = await openGallery()
  assert.deepEqual(await sheetStates(p), Object.fromEntries(SHEETS.map(id => [id, closedSheet])))
  await p.click('#openPicker')
  await p.waitForFunction(() => document.getElementById('pickerSheet').contains(document.activeElement))
  assert.deepEqual(await sheetStates(p), { pickerSheet: openSheet, glyphSheet: closedSheet, mdImportSheet: closedSheet, cropSheet: closedSheet })
  const reached = []
  for (let i = 0; i < 10; i++) {
    await p.keyboard.press('Tab')
    reached.push(await p.evaluate(() => document.activeElement.closest('.picker-sheet')?.id ?? 'outside'))
  }
  assert.deepEqual([...new Set(reached)], ['pickerSheet'])
  await p.click('#pickerDone')
  await p.waitForFunction(() => document.getElementById('pickerSheet').inert)
  assert.deepEqual((await sheetStates(p)).pickerSheet, closedSheet)
  await p.close()
})

test('Tab and Shift+Tab wrap inside an open dialog and pull focus in from outside', async t => {
  const p = await openGallery()
  await p.click('#openModal')
  await p.waitForFunction(() => document.activeElement.id === 'demoX')
  const cases = [
    { title: 'Tab on the last control moves to the first', from: 'demoOk', key: 'Tab', to: 'demoX' },
    { title: 'Shift+Tab on the first control moves to the last on screen', from: 'demoX', key: 'Shift+Tab', to: 'demoOk' },
    { title: 'Tab in the middle moves on as usual', from: 'demoInput', key: 'Tab', to: 'demoCancel' },
    { title: 'Tab from outside the dialog moves to its first control', from: null, key: 'Tab', to: 'demoX' },
    { title: 'Shift+Tab from outside the dialog moves to its last control', from: null, key: 'Shift+Tab', to: 'demoOk' }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      await p.evaluate(id => id ? document.getElementById(id).focus() : document.activeElement.blur(), c.from)
      await p.keyboard.press(c.key)
      assert.equal(await activeId(p), c.to)
    })
  }
  await p.close()
})

test('opening a surface hands focus in, and closing it gives focus back to its opener', async t => {
  const p = await openGallery()
  const cases = [
    { title: 'a dialog focuses its first control', opener: 'openModal', inside: 'demoX', close: '#demoCancel' },
    { title: 'a dialog that places focus itself keeps that focus', opener: 'openFocusModal', inside: 'focusModalInput', close: '#focusX' },
    { title: 'a converted dialog focuses its close button', opener: 'openSurfaceModal', inside: 'surfaceModalX', close: '#surfaceModalCancel' },
    { title: 'a bottom sheet focuses its first control', opener: 'openPicker', inside: 'pickerX', close: '#pickerDone' }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      await p.focus(`#${c.opener}`)
      await p.keyboard.press('Enter')
      await p.waitForFunction(id => document.activeElement.id === id, c.inside)
      await p.click(c.close)
      await p.waitForFunction(id => document.activeElement.id === id, c.opener)
    })
  }
  await p.close()
})

test('Escape closes only the top surface', async t => {
  const p = await openGallery()
  const shown = () => p.evaluate(() => ({
    picker: document.getElementById('pickerSheet').classList.contains('open'),
    glyph: document.getElementById('glyphSheet').classList.contains('open'),
    dialog: !document.getElementById('demoModal').hidden,
    search: !document.getElementById('focusModal').hidden
  }))
  const none = { picker: false, glyph: false, dialog: false, search: false }
  const cases = [
    { title: 'an open sheet closes, even past a close function that throws', open: ['#openGlyph'], after: [none] },
    {
      title: 'a dialog with its own Escape closes first, then the sheet under it',
      open: ['#openPicker', '#openFocusModal'],
      after: [{ ...none, picker: true }, none]
    },
    {
      title: 'a dialog without Escape handling keeps the sheet under it open',
      open: ['#openPicker', '#openModal'],
      after: [{ ...none, picker: true, dialog: true }],
      cleanup: ['#demoCancel', '#pickerDone']
    },
    {
      title: 'an Escape used by a control inside the sheet closes nothing',
      open: ['#openPicker'],
      before: async () => { await p.fill('#pickerSearch', 'ima') },
      after: [{ ...none, picker: true }, none],
      field: { id: 'pickerSearch', value: '' }
    }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      for (const sel of c.open) {
        await p.evaluate(s => document.querySelector(s).click(), sel)
      }
      await c.before?.()
      for (const expected of c.after) {
        await p.keyboard.press('Escape')
        assert.deepEqual(await shown(), expected)
      }
      if (c.field) assert.equal(await p.inputValue(`#${c.field.id}`), c.field.value)
      for (const sel of c.cleanup ?? []) await p.evaluate(s => document.querySelector(s).click(), sel)
      assert.deepEqual(await shown(), none)
    })
  }
  // The broken close function is a fault of its sheet: it is logged, never swallowed, and nothing else is.
  assert.ok(p.errors.length > 0, 'the broken close function is logged')
  assert.deepEqual(p.errors.filter(e => !/^Closing a sheet \(closeAiDraft\) failed:/.test(e)), [])
  await p.close()
})

// The on-screen keyboard cannot be opened in a headless browser: the page gets
// a visual viewport whose height and offset the test sets, as a phone's would.
const FAKE_VIEWPORT = () => {
  const events = new EventTarget()
  let height = window.innerHeight
  let offsetTop = 0
  const vv = {
    get height () { return height },
    get width () { return window.innerWidth },
    get offsetTop () { return offsetTop },
    offsetLeft: 0,
    scale: 1,
    addEventListener: events.addEventListener.bind(events),
    removeEventListener: events.removeEventListener.bind(events)
  }
  Object.defineProperty(window, 'visualViewport', { configurable: true, get: () => vv })
  window.__keyboard = (px, top = 0) => {
    height = window.innerHeight - px - top
    offsetTop = top
    events.dispatchEvent(new Event('resize'))
  }
}

test('the phone keyboard band keeps the edited line above the keyboard and puts the page back', async () => {
  const p = await b.newPage()
  await p.setViewportSize({ width: 390, height: 700 })
  await p.emulateMedia({ reducedMotion: 'reduce' })
  await p.addInitScript(FAKE_VIEWPORT)
  await p.goto(b.url + '/design/editor.html')
  await p.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
  const band = () => p.evaluate(() => ({
    kb: document.documentElement.style.getPropertyValue('--kb'),
    open: document.body.classList.contains('kb-open'),
    bar: document.querySelector('.ed-bar').style.transform,
    scrollY: Math.round(window.scrollY)
  }))

  await p.evaluate(() => window.scrollTo(0, 300))
  // A paragraph whose line sits near the bottom of the screen, under where the keyboard will be.
  const id = await p.evaluate(() => [...document.querySelectorAll('.be-ce')]
    .find(el => el.getBoundingClientRect().bottom > window.innerHeight - 120 && el.getBoundingClientRect().bottom < window.innerHeight).id)
  await p.evaluate(() => window.__keyboard(300))
  assert.deepEqual(await band(), { kb: '300px', open: true, bar: '', scrollY: 300 })

  await p.evaluate(pid => {
    const el = document.getElementById(pid)
    el.focus()
    const text = el.firstChild
    const r = document.createRange()
    r.setStart(text, text.length)
    getSelection().removeAllRanges()
    getSelection().addRange(r)
  }, id)
  // The caret's line ends just above the keyboard: the visible band's bottom is 400 - 20.
  await p.waitForFunction(pid => {
    const r = getSelection().getRangeAt(0).getClientRects()[0]
    return r && Math.abs(r.bottom - 380) <= 1.5 && document.activeElement.id === pid
  }, id)

  // A viewport scrolled down inside the page pins the bar to the visible top.
  await p.evaluate(() => window.__keyboard(300, 40))
  assert.equal((await band()).bar, 'translateY(40px)')

  await p.evaluate(() => window.__keyboard(0))
  assert.deepEqual(await band(), { kb: '0px', open: false, bar: '', scrollY: 300 })

  // Leaving the fields resets the band even when the keyboard never reported closing.
  await p.evaluate(() => window.__keyboard(280))
  await p.evaluate(() => document.activeElement.blur())
  await p.waitForFunction(() => !document.body.classList.contains('kb-open'))
  assert.equal((await band()).kb, '0px')

  // A raw text area grows to its content as it is typed in.
  const before = await p.evaluate(() => document.getElementById('raw').offsetHeight)
  await p.focus('#raw')
  await p.keyboard.type('one\ntwo\nthree\nfour\nfive')
  assert.ok(await p.evaluate(() => document.getElementById('raw').offsetHeight) > before)
  assert.deepEqual(p.errors, [])
  await p.close()
})

test('no request leaves 127.0.0.1, and the local fonts and icons arrive', async () => {
  // The one page drawing from the built sprite itself; the others get its
  // subset. The studio draws from the interface sprite, the gallery from the full one.
  const p = await b.newPage({ fullSprite: true })
  const sprites = []
  p.on('response', r => {
    const at = new URL(r.url()).pathname
    if (at === '/icons-sprite.svg' || at === '/icons-ui.svg') sprites.push([at, r.body()])
  })
  const seen = []
  p.on('request', r => seen.push(r.url()))
  const failed = []
  p.on('requestfailed', r => failed.push(r.url()))
  p.on('response', r => { if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`) })
  for (const route of ['/app/index.html', '/design/gallery.html']) {
    // Every request of the page has its answer before the next page cancels any.
    await p.goto(b.url + route, { waitUntil: 'load' })
    await p.waitForFunction(() => document.documentElement.dataset.pageReady === '1')
    await p.evaluate(() => document.fonts.ready)
  }
  await p.waitForFunction(() => document.querySelector('#iconRow use').getBBox().width > 0)
  const outside = seen.filter(u => !/^(data|blob):/.test(u) && new URL(u).hostname !== '127.0.0.1')
  assert.deepEqual(outside, [])
  assert.deepEqual(failed, [])
  for (const asset of ['/app/main.css', '/icons-ui.svg', '/icons-sprite.svg', '/fonts/inter-500.woff2', '/fonts/space-grotesk-700.woff2']) {
    assert.ok(seen.some(u => new URL(u).pathname === asset), `${asset} was requested`)
  }
  assert.deepEqual([...new Set(sprites.map(([at]) => at))].sort(), ['/icons-sprite.svg', '/icons-ui.svg'])
  for (const [at, body] of sprites) assert.ok((await body).equals(await fs.readFile(path.join(DIST, at))), `the page got the built ${at}`)
  // Body text is weight 430, which the browser draws with the 500 face.
  assert.deepEqual(await p.evaluate(() => [
    document.fonts.check('430 16px Inter'),
    document.fonts.check('700 16px "Space Grotesk"')
  ]), [true, true])
  await p.close()
})

const rgb = hex => `rgb(${[1, 3, 5].map(i => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`

test('the gallery shows every shared class in both schemes, kept as screenshots', async t => {
  await fs.mkdir(ARTIFACTS, { recursive: true })
  const p = await openGallery()
  const style = (sel, prop) => p.evaluate(([s, pr]) => getComputedStyle(document.querySelector(s))[pr], [sel, prop])
  const looks = [
    { sel: 'body', prop: 'backgroundColor', light: rgb('#ffffff'), dark: rgb('#04060c') },
    { sel: 'body', prop: 'color', light: rgb('#0f1115'), dark: rgb('#f4f7fd') },
    { sel: '.chip.on', prop: 'backgroundColor', light: rgb('#0a6b69'), dark: rgb('#64c6d3') },
    { sel: '.btn:not(.ghost):not(.danger)', prop: 'color', light: rgb('#042018'), dark: rgb('#042018') },
    { sel: '.card', prop: 'borderTopWidth', light: '2px', dark: '1px' },
    { sel: '.set-row', prop: 'borderTopLeftRadius', light: '12px', dark: '12px' },
    { sel: '.msg#hiddenMsg', prop: 'display', light: 'none', dark: 'none' },
    { sel: 'h2', prop: 'fontFamily', light: /^"Space Grotesk"/, dark: /^"Space Grotesk"/ },
    { sel: 'body', prop: 'fontFamily', light: /^Inter/, dark: /^Inter/ },
    { sel: '.topbar', prop: 'zIndex', light: '30', dark: '30' },
    { sel: '.bnav', prop: 'zIndex', light: '50', dark: '50' },
    { sel: '.picker-scrim', prop: 'zIndex', light: '200', dark: '200' },
    { sel: '.picker-sheet', prop: 'zIndex', light: '201', dark: '201' },
    { sel: '.pp-overlay:not(#errOverlay):not(#brixDlg)', prop: 'zIndex', light: '300', dark: '300' },
    // Asked from other overlays, so above them.
    { sel: '#brixDlg', prop: 'zIndex', light: '301', dark: '301' },
    { sel: '#errOverlay', prop: 'zIndex', light: '301', dark: '301' }
  ]
  const layouts = [
    { title: 'desktop', width: 1200, height: 900, nav: { x: 0, width: 88 } },
    { title: 'phone', width: 390, height: 844, nav: { x: 0, width: 390 } }
  ]
  for (const scheme of ['light', 'dark']) {
    await t.test(`${scheme} scheme`, async () => {
      await p.evaluate(s => window.setTheme(s, false), scheme)
      // Scheme changes fade over 0.2 s: read the colours once they have settled.
      await p.waitForFunction(() => document.getAnimations().every(a => a.playState !== 'running'))
      for (const l of looks) {
        const got = await style(l.sel, l.prop)
        const want = l[scheme]
        if (want instanceof RegExp) assert.match(got, want, `${l.sel} ${l.prop}`)
        else assert.equal(got, want, `${l.sel} ${l.prop}`)
      }
      for (const l of layouts) {
        await p.setViewportSize({ width: l.width, height: l.height })
        const nav = await p.evaluate(() => { const r = document.getElementById('nav').getBoundingClientRect(); return { x: r.x, width: r.width, bottom: r.bottom } })
        assert.deepEqual({ x: nav.x, width: nav.width }, l.nav)
        if (l.title === 'phone') assert.equal(nav.bottom, l.height)
        await p.screenshot({ path: path.join(ARTIFACTS, `design-gallery-${l.title}-${scheme}.png`), fullPage: true })
      }
      await p.click('#openModal')
      await p.waitForFunction(() => document.querySelector('#demoModal .pp-card').getAnimations().every(a => a.playState === 'finished'))
      await p.screenshot({ path: path.join(ARTIFACTS, `design-dialog-phone-${scheme}.png`) })
      await p.click('#demoCancel')
      await p.click('#openPicker')
      // The sheet's slide-in has ended once the sheet's bottom edge meets the viewport's.
      await p.waitForFunction(() => Math.abs(document.getElementById('pickerSheet').getBoundingClientRect().bottom - window.innerHeight) < 1)
      await p.screenshot({ path: path.join(ARTIFACTS, `design-sheet-phone-${scheme}.png`) })
      await p.click('#pickerDone')
    })
  }
  assert.deepEqual(p.errors, [])
  await p.close()
})
