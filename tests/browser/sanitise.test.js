// The sanitisers where authors meet them: DOMPurify as bundled into /studio.js
// and published as window.__studioSanitise, and the outputs of both gates put
// into a real Chromium document, where no script may run.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser, openStudio } from './harness.js'
import { sinkRoute, openSink } from './script-sink.js'
import { HTML_VECTORS, SVG_VECTORS } from '../fixtures/sanitise-vectors.js'
import { regexStripFallback } from '../../src/core/sanitise/sanitise-html.js'
import { sanitise } from '../../src/core/sanitise/sanitise-svg.js'

let b, studio

before(async () => {
  b = await startBrowser({ route: sinkRoute })
  studio = await openStudio(b)
})
after(async () => { await b?.close() })

const expectedFor = expected => (typeof expected === 'string' ? [expected] : [expected.purify].flat())

test('HTML vectors through the page\'s own sanitiser in Chromium', async () => {
  const inputs = HTML_VECTORS.map(v => v.input ?? null)
  const outputs = await studio.evaluate(list => list.map(i => window.__studioSanitise(i ?? undefined)), inputs)
  HTML_VECTORS.forEach(({ title, expected }, i) => {
    assert.ok(expectedFor(expected).includes(outputs[i]), `${title}: got ${JSON.stringify(outputs[i])}`)
  })
  const again = await studio.evaluate(list => list.map(i => window.__studioSanitise(i)), outputs)
  assert.deepEqual(again, outputs, 'a second pass changes nothing')
  assert.deepEqual(studio.errors, [])
})

test('the detector fires on every raw vector marked as live', async () => {
  const live = [...HTML_VECTORS, ...SVG_VECTORS].filter(v => v.fires)
  assert.ok(live.length > 0)
  const { firesWith } = await openSink(b)
  const silent = []
  for (const { title, input, click } of live) {
    await firesWith(input, Boolean(click)).catch(() => silent.push(title))
  }
  assert.deepEqual(silent, [], 'raw vectors that did not run')
})

test('no sanitised output runs script in a real document', async () => {
  const outputs = await studio.evaluate(list => list.map(i => window.__studioSanitise(i ?? undefined)),
    HTML_VECTORS.map(v => v.input ?? null))
  const cleaned = [
    ...outputs,
    ...HTML_VECTORS.map(v => regexStripFallback(v.input)),
    ...SVG_VECTORS.map(v => sanitise(v.input)),
    // SVG figures sit inside the post's HTML, after other markup.
    ...SVG_VECTORS.map(v => '<p>before</p>' + sanitise(v.input) + '<p>after</p>')
  ]
  const { dialogs, render, firesWith } = await openSink(b)
  for (const html of cleaned) await render(html)
  // A live sentinel last: its dialog proves the detector was still listening
  // after every queued navigation and load of the outputs above.
  assert.equal(await firesWith('<a href="javascript:alert(\'sentinel\')">s</a>', true), 'sentinel')
  assert.deepEqual(dialogs.filter(m => m !== 'sentinel'), [])
})
