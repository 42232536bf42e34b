// The design system's pure helpers: the colour-scheme migrations, the
// keyboard band's arithmetic and the icon markup.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { schemeAtLoad } from '../../app/ui/theme.js'
import { keyboardHeight, caretScrollDelta } from '../../app/ui/keyboard-band.js'
import { tico, esc } from '../../app/ui/markup.js'
import { makeFakeLocalStorage, makeBlockedLocalStorage } from '../fakes/local-storage.js'


test('the scheme at load migrates each old choice once', async t => {
  const done = { 'brix-theme-v2': '1', 'brix-theme-v3': '1' }
  const cases = [
    { title: 'nothing stored', stored: {}, scheme: 'light', after: done },
    { title: 'a "dark" from before both migrations', stored: { 'brix-theme': 'dark' }, scheme: 'light', after: done },
    { title: 'a "light" from before the first migration', stored: { 'brix-theme': 'light' }, scheme: 'light', after: done },
    { title: 'a "dark" stored between the migrations', stored: { 'brix-theme-v2': '1', 'brix-theme': 'dark' }, scheme: 'light', after: done },
    { title: 'a "light" stored between the migrations survives the second', stored: { 'brix-theme-v2': '1', 'brix-theme': 'light' }, scheme: 'light', after: { ...done, 'brix-theme': 'light' } },
    { title: 'a "dark" stored after both', stored: { ...done, 'brix-theme': 'dark' }, scheme: 'dark', after: { ...done, 'brix-theme': 'dark' } },
    { title: 'an unknown stored value reads as light and is kept', stored: { ...done, 'brix-theme': 'sepia' }, scheme: 'light', after: { ...done, 'brix-theme': 'sepia' } }
  ]
  for (const c of cases) {
    await t.test(c.title, () => {
      const s = makeFakeLocalStorage(c.stored)
      assert.equal(schemeAtLoad(s), c.scheme)
      assert.deepEqual(s.dump(), c.after)
      // Running again (the next load) changes nothing.
      assert.equal(schemeAtLoad(s), c.scheme)
      assert.deepEqual(s.dump(), c.after)
    })
  }
})

test('blocked storage still gives the default scheme', () => {
  assert.equal(schemeAtLoad(makeBlockedLocalStorage()), 'light')
  assert.equal(schemeAtLoad(null), 'light')
})

test('the keyboard height is what the visual viewport loses at the bottom', () => {
  const cases = [
    { innerHeight: 800, vvHeight: 800, vvOffsetTop: 0, want: 0 },
    { innerHeight: 800, vvHeight: 500, vvOffsetTop: 0, want: 300 },
    { innerHeight: 800, vvHeight: 500, vvOffsetTop: 40, want: 260 },
    // Pinch-zoomed and panned past the bottom: never negative.
    { innerHeight: 800, vvHeight: 400, vvOffsetTop: 450, want: 0 }
  ]
  for (const { want, ...input } of cases) assert.equal(keyboardHeight(input), want, JSON.stringify(input))
})

test('the caret is scrolled into the band between the bar and the keyboard', () => {
  const vv = { vvTop: 0, vvHeight: 500, barBottom: 56 }
  const cases = [
    { title: 'inside the band: no move', caretTop: 200, caretBottom: 220, want: 0 },
    { title: 'under the keyboard: down by the overlap', caretTop: 600, caretBottom: 620, want: 620 - 480 },
    { title: 'behind the bar: up by the overlap', caretTop: 50, caretBottom: 70, want: 50 - 76 },
    { title: 'a 1px overlap is not worth a scroll', caretTop: 461, caretBottom: 481, want: 0 },
    { title: 'a viewport scrolled inside the page moves the band with it', caretTop: 600, caretBottom: 620, vvTop: 100, want: 620 - 580 }
  ]
  for (const c of cases) assert.equal(caretScrollDelta({ ...vv, ...c }), c.want, c.title)
})

test('icon markup points into the sprite, and anything else stays text', () => {
  const cases = [
    { args: ['sun'], want: '<svg class="tico" aria-hidden="true"><use href="/icons-ui.svg#ti-sun"></use></svg>' },
    { args: ['arrow-left', 'big'], want: '<svg class="tico big" aria-hidden="true"><use href="/icons-ui.svg#ti-arrow-left"></use></svg>' },
    { args: ['¶'], want: '<span class="ic">¶</span>' },
    { args: ['"><img src=x onerror=alert(1)>'], want: '<span class="ic">"&gt;&lt;img src=x onerror=alert(1)&gt;</span>' },
    { args: ['Sun'], want: '<span class="ic">Sun</span>' },
    { args: ['x', '" onload="alert(1)'], want: '<svg class="tico &quot; onload=&quot;alert(1)" aria-hidden="true"><use href="/icons-ui.svg#ti-x"></use></svg>' },
    { args: [undefined], want: '<span class="ic"></span>' }
  ]
  for (const c of cases) assert.equal(tico(...c.args), c.want, String(c.args[0]))
  assert.equal(esc(`a & b < c > d "e" 'f'`), `a &amp; b &lt; c &gt; d &quot;e&quot; 'f'`)
})
