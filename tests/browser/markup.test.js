// The markup builder in Chromium: it gives the same markup as in node, the
// browser parses every hostile text back as that text, and nothing it writes
// runs script in a real document.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { sinkRoute, openSink } from './script-sink.js'
import { MARKUP_TEXTS, markupCases } from '../fixtures/markup/hostile-texts.js'
import { HOSTILE } from '../fixtures/body/serialise-cases.js'

const CASES_MODULE = '/__test/markup-cases.js'
const SURFACE_MODULE = '/__test/surface-texts.js'
let b, sink, cases

before(async () => {
  b = await startBrowser({ route: sinkRoute, modules: { [CASES_MODULE]: 'tests/fixtures/markup/hostile-texts.js', [SURFACE_MODULE]: 'tests/fixtures/markup/surface-texts.js' } })
  sink = await openSink(b)
  cases = markupCases()
})
after(async () => { await b?.close() })

test('the builder gives the same markup in Chromium, and Chromium reads each text back as typed', async () => {
  const got = await sink.page.evaluate(async url => {
    const { markupCases, describeParsed } = await import(url)
    const built = markupCases()
    return { htmls: built.map(c => c.html), parsed: describeParsed(built.map(c => c.html)) }
  }, CASES_MODULE)
  assert.deepEqual(got.htmls, cases.map(c => c.html))
  const wrong = cases.filter((c, i) => JSON.stringify(got.parsed[i]) !== JSON.stringify(c.expected))
  assert.deepEqual(wrong.map(c => c.title), [], 'texts Chromium did not read back as typed')
  assert.deepEqual(sink.page.errors, [])
})

test('the overlays’ and sheets’ texts from the author and the network read back as typed in Chromium', async () => {
  const got = await sink.page.evaluate(async url => {
    const { checkSurfaceTexts } = await import(url)
    return checkSurfaceTexts()
  }, SURFACE_MODULE)
  assert.deepEqual(got, { wrong: [], live: 0 })
  assert.deepEqual(sink.page.errors, [])
})

test('the detector fires on a hostile text written into an attribute by hand', async () => {
  assert.equal(await sink.firesWith(`<div title="${HOSTILE}">x</div>`, false), '1')
})

test('no builder output runs script in a real document, clicked or not', async () => {
  const { dialogs, render, firesWith } = await openSink(b)
  // One document per text: everything the builder made of it, side by side.
  const perText = new Map(MARKUP_TEXTS.map(({ title }) => [title, []]))
  for (const c of cases) perText.get(c.source).push(c.html)
  for (const htmls of perText.values()) await render(htmls.join(''))
  // A live sentinel last: its dialog proves the detector still listened
  // after every queued load above.
  assert.equal(await firesWith('<a href="javascript:alert(\'sentinel\')">s</a>', true), 'sentinel')
  assert.deepEqual(dialogs.filter(m => m !== 'sentinel'), [])
})
