// The theme picker in real Chromium: a radio group with one tab stop that the
// arrow keys, Home, End, Space and Enter move, and network text shown as text.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { contentSecurityPolicy } from '../../scripts/policy.mjs'

const PAGE = `<!doctype html><meta charset="utf-8"><title>picker</title><link rel="icon" href="data:,"><link rel="stylesheet" href="/app/main.css">
<button id="before">before</button><div id="host"></div><div style="height:4000px"></div>
<script type="module">
import * as themes from '/__test/themes.js'
window.themes = themes
window.picks = []
window.prevented = []
document.addEventListener('keydown', e => window.prevented.push([e.key, e.defaultPrevented]))
window.mount = (catalogue, selected) => {
  window.picks = []
  window.picker = themes.mountThemePicker(document.getElementById('host'), { catalogue, selected, onSelect: id => window.picks.push(id) })
  return window.picker.value
}
document.documentElement.dataset.ready = '1'
</script>`

let b, page
before(async () => {
  b = await startBrowser({
    modules: { '/__test/themes.js': 'src/core/onboarding/themes.js' },
    route: (req, res) => {
      if (new URL(req.url, 'http://x').pathname !== '/__test/picker.html') return false
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': contentSecurityPolicy() }).end(PAGE)
      return true
    }
  })
  page = await b.newPage()
  await page.goto(b.url + '/__test/picker.html')
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1')
})
after(async () => { await b?.close() })

const state = () => page.evaluate(() => {
  const cards = [...document.querySelectorAll('#host .thpk-card')]
  return {
    focused: document.activeElement?.dataset?.theme ?? null,
    selected: cards.filter(c => c.getAttribute('aria-checked') === 'true').map(c => c.dataset.theme),
    sel: cards.filter(c => c.classList.contains('sel')).map(c => c.dataset.theme),
    stops: cards.filter(c => c.tabIndex === 0).map(c => c.dataset.theme),
    value: window.picker.value,
    picks: window.picks.slice()
  }
})

test('the built-in catalogue mounts as one labelled radio group with five categories, styled by the page stylesheet', async () => {
  const out = await page.evaluate(() => {
    window.mount(null, 'nope')
    window.mount(undefined, 'ledger')
    const host = document.getElementById('host')
    return {
      role: host.getAttribute('role'),
      label: host.getAttribute('aria-label'),
      cls: host.className,
      groups: [...host.querySelectorAll('.thpk-cat-h')].map(h => h.textContent),
      cards: host.querySelectorAll('.thpk-card[role="radio"][type="button"]').length,
      // The page stylesheet carries the picker's rules; mounting adds no style element of its own.
      styles: [document.querySelectorAll('style').length, getComputedStyle(host.querySelector('.thpk-grid')).display, getComputedStyle(host.querySelector('.thpk-sw')).width],
      swatchHidden: host.querySelector('.thpk-sw').getAttribute('aria-hidden'),
      first: host.querySelector('.thpk-card .thpk-nm').textContent
    }
  })
  assert.deepEqual(out, {
    role: 'radiogroup',
    label: 'Blog theme',
    cls: 'thpk',
    groups: ['Clean & Simple', 'Editorial', 'Creative & Fun', 'First Blogs (ages 10–15)', 'Photo & Portfolio'],
    cards: 20,
    styles: [0, 'grid', '44px'],
    swatchHidden: 'true',
    first: 'Observatory'
  })
  const s = await state()
  assert.deepEqual([s.value, s.selected, s.sel, s.stops, s.picks], ['ledger', ['ledger'], ['ledger'], ['ledger'], ['ledger']])
})

test('an unknown selection falls back to observatory, or to the first theme without it', async () => {
  const t = (id, category) => ({ id, name: id, category, description: '', preview: { bg: '#000', ink: '#fff', accent: '#0ff' } })
  assert.equal(await page.evaluate(() => window.mount(undefined, 'missing')), 'observatory')
  assert.equal(await page.evaluate(c => window.mount(c, 'missing'), { categories: [], themes: [t('zeta', 'x'), t('alpha', 'y')] }), 'zeta')
  assert.deepEqual(await page.evaluate(() => window.picks), ['zeta'])
  const groups = await page.evaluate(() => [...document.querySelectorAll('#host .thpk-cat-h')].map(h => h.textContent))
  assert.deepEqual(groups, ['More'])
})

test('arrow keys, Home and End move one tab stop and the selection through every card, wrapping', async () => {
  await page.evaluate(() => window.mount(undefined, 'observatory'))
  await page.focus('#before')
  await page.keyboard.press('Tab')
  let s = await state()
  assert.equal(s.focused, 'observatory', 'Tab enters the group on the selected card')

  const steps = [
    ['ArrowRight', 'ledger'], ['ArrowDown', 'air'], ['ArrowUp', 'ledger'], ['ArrowLeft', 'observatory'],
    ['ArrowLeft', 'polaroid'], ['ArrowRight', 'observatory'], ['End', 'polaroid'], ['Home', 'observatory'],
    ['ArrowLeft', 'polaroid'], ['ArrowUp', 'contact-sheet']
  ]
  const picks = []
  for (const [key, expected] of steps) {
    await page.keyboard.press(key)
    s = await state()
    picks.push(expected)
    assert.deepEqual([s.focused, s.selected, s.sel, s.stops, s.value], [expected, [expected], [expected], [expected], expected], key)
  }
  assert.deepEqual(s.picks.slice(1), picks)
  // From the last card of the last category, Right goes to the first card of the first.
  await page.keyboard.press('End')
  await page.keyboard.press('ArrowRight')
  assert.equal((await state()).focused, 'observatory')
})

test('Space and Enter select the focused card once, other keys are left alone, and handled keys do not scroll', async () => {
  await page.evaluate(() => window.mount(undefined, 'air'))
  await page.focus('#host .thpk-card[data-theme="neon"]')
  await page.evaluate(() => { window.picks = []; window.prevented = [] })
  await page.keyboard.press('Space')
  let s = await state()
  assert.deepEqual([s.selected, s.stops, s.picks], [['neon'], ['neon'], ['neon']])
  await page.focus('#host .thpk-card[data-theme="zine"]')
  await page.keyboard.press('Enter')
  s = await state()
  assert.deepEqual([s.selected, s.picks], [['zine'], ['neon', 'zine']])
  await page.keyboard.press('a')
  await page.keyboard.press('PageDown')
  s = await state()
  assert.deepEqual([s.selected, s.picks], [['zine'], ['neon', 'zine']])
  await page.keyboard.press('ArrowDown')
  const prevented = await page.evaluate(() => window.prevented)
  assert.deepEqual(prevented, [[' ', true], ['Enter', true], ['a', false], ['PageDown', false], ['ArrowDown', true]])
})

test('clicks and set() select, set() ignores unknown ids, and a second mount replaces the first one', async () => {
  await page.evaluate(() => window.mount(undefined, 'air'))
  await page.click('#host .thpk-card[data-theme="rocket"]')
  await page.evaluate(() => { window.picker.set('no-such-theme'); window.picker.set('air') })
  let s = await state()
  assert.deepEqual([s.value, s.picks], ['air', ['air', 'rocket', 'air']])

  const live = { categories: [{ id: 'clean', name: 'Clean' }], themes: [{ id: 'one', name: 'One', category: 'clean', description: '', preview: {} }, { id: 'two', name: 'Two', category: 'clean', description: '', preview: {} }] }
  await page.evaluate(c => window.mount(c, 'two'), live)
  await page.click('#host .thpk-card[data-theme="one"]')
  s = await state()
  assert.deepEqual([s.value, s.picks], ['one', ['two', 'one']], 'one handler per click after mounting again')
})

test('catalogue text is shown as text and unsafe colours as transparent swatches', async () => {
  const out = await page.evaluate(() => {
    window.hit = 0
    const hostile = {
      categories: [{ id: 'c', name: '<img src=x onerror="window.hit++">Cat' }],
      themes: [{ id: 'bad', name: '<img src=x onerror="window.hit++">', category: 'c', description: '<b>bold</b> & "it\'s"', preview: { bg: 'red', ink: 'url(javascript:alert(1))', accent: '#0ff;' } }]
    }
    window.mount(window.themes.parseCatalogue(JSON.stringify(hostile)), 'bad')
    const host = document.getElementById('host')
    const sw = host.querySelector('.thpk-sw')
    return {
      imgs: host.querySelectorAll('img, b').length,
      name: host.querySelector('.thpk-nm').textContent,
      desc: host.querySelector('.thpk-ds').textContent,
      heading: host.querySelector('.thpk-cat-h').textContent,
      colours: [sw, sw.querySelector('.thpk-dot'), sw.querySelector('.thpk-bar')].map(n => getComputedStyle(n).backgroundColor),
      hit: window.hit
    }
  })
  assert.deepEqual(out, {
    imgs: 0,
    name: '<img src=x onerror="window.hit++">',
    desc: '<b>bold</b> & "it\'s"',
    heading: '<img src=x onerror="window.hit++">Cat',
    colours: ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)'],
    hit: 0
  })
  assert.deepEqual(page.errors, [])
})
