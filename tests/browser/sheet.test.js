// The overlay and sheet builder on the real studio page in Chromium: its
// frames, the close routes, focus going back, and Escape reaching only the
// surface on top, whichever builder or markup made the ones under it.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { probeRoute, openProbe, seedFakeGithub } from './studio-probe.js'
import { makeFakeGithub } from '../fakes/github.js'

let b
before(async () => {
  b = await startBrowser({ route: probeRoute(), modules: { '/test/probe.js': 'tests/fixtures/app/sheet-probe.js' } })
  await seedFakeGithub(makeFakeGithub()).routeContext(b.context)
})
after(async () => { await b?.close() })

// One sheet and two overlays made by the builder, and an opener button for
// each on the page. The sheet holds a field that uses Escape itself.
function buildSurfaces () {
  const { makeOverlay, makeSheet, h, fragment } = window.__probe
  window.__closed = []
  const log = name => reason => window.__closed.push(`${name}:${reason}`)
  const sheet = makeSheet({
    id: 'demo',
    title: 'Demo <sheet> & "more"',
    body: {
      id: 'demoBody',
      className: 'pp-body',
      content: fragment(
        h('button', { id: 'demoToOverlay', type: 'button' }, 'Open the overlay'),
        h('input', { id: 'demoField', type: 'text' }))
    },
    onClose: log('sheet')
  })
  // Stands in for a control that answers Escape (a canvas tool, an inline editor).
  document.getElementById('demoField').addEventListener('keydown', e => { if (e.key === 'Escape') e.preventDefault() })
  const overlay = makeOverlay({
    id: 'demoOverlay',
    title: 'Demo overlay',
    titleId: 'demoOverlayTitle',
    closeId: 'demoOverlayX',
    body: { id: 'demoOverlayBody', content: h('button', { id: 'demoAsk', type: 'button' }, 'Ask') },
    foot: h('button', { id: 'demoDone', class: 'btn', type: 'button' }, 'Done'),
    onClose: log('overlay')
  })
  const quiet = makeOverlay({
    id: 'quietOverlay',
    title: 'Buttons only',
    titleId: 'quietTitle',
    closeId: 'quietX',
    escape: false,
    onClose: log('quiet')
  })
  document.getElementById('demoToOverlay').addEventListener('click', () => overlay.open())
  document.getElementById('demoDone').addEventListener('click', () => overlay.close('done'))
  for (const [id, surface] of [['openDemoSheet', sheet], ['openDemoOverlay', overlay], ['openQuiet', quiet]]) {
    const btn = document.createElement('button')
    btn.id = id
    btn.type = 'button'
    btn.textContent = id
    btn.addEventListener('click', () => surface.open())
    document.getElementById('app').before(btn)
  }
  window.__ask = () => { window.__answer = window.__probe.brixConfirm({ title: 'Sure?' }) }
}

const state = p => p.evaluate(() => ({
  sheet: document.getElementById('demoSheet').classList.contains('open'),
  overlay: !document.getElementById('demoOverlay').hidden,
  quiet: !document.getElementById('quietOverlay').hidden,
  listSheet: document.getElementById('testSheet').classList.contains('open'),
  dialog: !document.getElementById('brixDlg').hidden
}))
const NONE = { sheet: false, overlay: false, quiet: false, listSheet: false, dialog: false }
const focused = p => p.evaluate(() => document.activeElement?.id || document.activeElement?.tagName)
const waitFocus = (p, id) => p.waitForFunction(i => document.activeElement?.id === i, id)
const closed = p => p.evaluate(() => window.__closed.splice(0))

async function openPage () {
  const p = await openProbe(b)
  await p.evaluate(buildSurfaces)
  return p
}

test('the frames carry the surface classes, roles and labels, and text goes in as text', async () => {
  const p = await openPage()
  const frames = await p.evaluate(() => {
    const $ = id => document.getElementById(id)
    const attrs = el => Object.fromEntries([...el.attributes].map(a => [a.name, a.value]))
    return {
      sheet: attrs($('demoSheet')),
      scrim: $('demoSheet').previousElementSibling.id,
      sheetTitle: $('demoTitle').textContent,
      sheetClose: attrs($('demoClose')),
      overlay: attrs($('demoOverlay')),
      card: attrs($('demoOverlay').firstElementChild),
      parts: [...$('demoOverlay').firstElementChild.children].map(c => c.className),
      quietParts: [...$('quietOverlay').firstElementChild.children].map(c => c.className)
    }
  })
  assert.deepEqual(frames, {
    sheet: { id: 'demoSheet', class: 'picker-sheet', role: 'dialog', 'aria-labelledby': 'demoTitle', 'data-scrim': 'demoScrim', inert: '', 'aria-hidden': 'true' },
    scrim: 'demoScrim',
    sheetTitle: 'Demo <sheet> & "more"',
    sheetClose: { id: 'demoClose', class: 'pp-x', type: 'button', 'aria-label': 'Close' },
    overlay: { id: 'demoOverlay', class: 'pp-overlay', hidden: '' },
    card: { class: 'pp-card', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'demoOverlayTitle' },
    parts: ['pp-head', 'pp-body', 'pp-foot'],
    quietParts: ['pp-head', 'pp-body']
  })
  assert.deepEqual(p.errors, [])
  await p.close()
})

test('each way of closing closes only the top surface and gives focus back', async t => {
  const p = await openPage()
  const click = sel => p.click(sel)
  const key = k => () => p.keyboard.press(k)
  const cases = [
    {
      title: 'Escape over a sheet closes the overlay, then the sheet, each handing focus back',
      open: ['#openDemoSheet', '#demoToOverlay'],
      steps: [
        { act: key('Escape'), shows: { ...NONE, sheet: true }, focus: 'demoToOverlay', closed: ['overlay:escape'] },
        { act: key('Escape'), shows: NONE, focus: 'openDemoSheet', closed: ['sheet:escape'] }
      ]
    },
    {
      title: 'a sheet of the page\'s Escape list under a built sheet stays until the built one is gone',
      open: ['#openSheetBtn', '#openDemoSheet'],
      steps: [
        { act: key('Escape'), shows: { ...NONE, listSheet: true }, closed: ['sheet:escape'] },
        { act: key('Escape'), shows: NONE, closed: [] }
      ]
    },
    {
      title: 'Escape with focus on the page body still goes to the top surface',
      open: ['#openDemoSheet', '#demoToOverlay'],
      steps: [
        { act: () => p.evaluate(() => document.activeElement.blur()), shows: { ...NONE, sheet: true, overlay: true }, closed: [] },
        { act: key('Escape'), shows: { ...NONE, sheet: true }, closed: ['overlay:escape'] },
        { act: () => p.evaluate(() => document.activeElement.blur()), shows: { ...NONE, sheet: true }, closed: [] },
        { act: key('Escape'), shows: NONE, closed: ['sheet:escape'] }
      ]
    },
    {
      title: 'an Escape used by a control inside the sheet closes nothing',
      open: ['#openDemoSheet'],
      steps: [
        { act: () => p.click('#demoField'), shows: { ...NONE, sheet: true }, closed: [] },
        { act: key('Escape'), shows: { ...NONE, sheet: true }, focus: 'demoField', closed: [] },
        { act: () => click('#demoClose'), shows: NONE, focus: 'openDemoSheet', closed: ['sheet:close'] }
      ]
    },
    {
      title: 'the ✕, the backdrop and the caller\'s own button close the overlay with their reasons',
      open: ['#openDemoOverlay'],
      steps: [
        { act: () => click('#demoOverlayX'), shows: NONE, focus: 'openDemoOverlay', closed: ['overlay:close'] },
        { act: () => click('#openDemoOverlay'), shows: { ...NONE, overlay: true }, closed: [] },
        { act: () => p.mouse.click(5, 5), shows: NONE, focus: 'openDemoOverlay', closed: ['overlay:backdrop'] },
        { act: () => click('#openDemoOverlay'), shows: { ...NONE, overlay: true }, closed: [] },
        { act: () => click('#demoDone'), shows: NONE, focus: 'openDemoOverlay', closed: ['overlay:done'] }
      ]
    },
    {
      title: 'the scrim closes the sheet',
      open: ['#openDemoSheet'],
      steps: [{ act: () => p.mouse.click(5, 5), shows: NONE, focus: 'openDemoSheet', closed: ['sheet:backdrop'] }]
    },
    {
      title: 'an overlay built without Escape closes only by its buttons',
      open: ['#openQuiet'],
      steps: [
        { act: key('Escape'), shows: { ...NONE, quiet: true }, closed: [] },
        { act: () => click('#quietX'), shows: NONE, focus: 'openQuiet', closed: ['quiet:close'] }
      ]
    }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      for (const sel of c.open) {
        // Pressed from the keyboard: a scrim may cover the page's own buttons.
        await p.evaluate(s => { const el = document.querySelector(s); el.focus(); el.click() }, sel)
        // The focus hand-over places focus inside after the opening task.
        await p.waitForFunction(s => document.activeElement && document.activeElement !== document.querySelector(s), sel)
      }
      for (const step of c.steps) {
        await step.act()
        assert.deepEqual(await state(p), step.shows)
        if (step.focus) await waitFocus(p, step.focus)
        assert.deepEqual(await closed(p), step.closed)
      }
    })
  }
  assert.deepEqual(p.errors, [])
  await p.close()
})

test('the shared question asked over a built overlay owns Tab and Escape until it is answered', async () => {
  const p = await openPage()
  await p.click('#openDemoOverlay')
  await waitFocus(p, 'demoOverlayX')
  await p.click('#demoAsk')
  await p.evaluate(() => window.__ask())
  await waitFocus(p, 'hdOk')
  // Tab goes round the question's own controls, never to the overlay under it.
  const seen = []
  for (let i = 0; i < 4; i++) {
    await p.keyboard.press('Tab')
    seen.push(await p.evaluate(() => document.getElementById('brixDlg').contains(document.activeElement)))
  }
  assert.deepEqual(seen, [true, true, true, true])
  await p.keyboard.press('Escape')
  assert.equal(await p.evaluate(() => window.__answer), false)
  assert.deepEqual(await state(p), { ...NONE, overlay: true })
  await waitFocus(p, 'demoAsk')
  assert.deepEqual(await closed(p), [])
  await p.keyboard.press('Escape')
  assert.deepEqual(await state(p), NONE)
  await waitFocus(p, 'openDemoOverlay')
  assert.deepEqual(p.errors, [])
  await p.close()
})
