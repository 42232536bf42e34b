// The sanitisers where authors meet them: DOMPurify as bundled into /studio.js
// and published as window.__studioSanitise, and the outputs of both gates put
// into a real Chromium document, where no script may run.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser, openStudio } from './harness.js'
import { HTML_VECTORS, SVG_VECTORS } from '../fixtures/sanitise-vectors.js'
import { regexStripFallback } from '../../src/core/sanitise-html.js'
import { sanitise } from '../../src/core/sanitise-svg.js'

// A bare page without a policy: a sink that is laxer than the blog can only
// make the detector fire more easily.
const SINK = '/__sink.html'
const sinkPage = '<!doctype html><meta charset="utf-8"><title>sink</title><body><script>' +
  'window.render = (html, click) => new Promise(resolve => {' +
  '  const f = document.createElement("iframe");' +
  '  f.onload = () => {' +
  '    if (click) for (const el of f.contentDocument.querySelectorAll("a, button, area"))' +
  '      el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));' +
  '    resolve();' +
  '  };' +
  '  f.srcdoc = "<!doctype html><body>" + html;' +
  '  document.body.append(f);' +
  '});</script></body>'

let b, studio

before(async () => {
  b = await startBrowser({
    route (req, res) {
      if (!req.url.startsWith(SINK)) return false
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(sinkPage)
      return true
    }
  })
  studio = await openStudio(b)
})
after(async () => { await b?.close() })

// A fresh sink per test, so a late dialog of one test never lands in another.
async function openSink () {
  const page = await b.newPage()
  const dialogs = []
  // Nothing leaves the machine: a clicked outside link is refused, not followed.
  await page.route(url => !String(url).startsWith(b.url), route => route.abort())
  page.on('dialog', d => { dialogs.push(d.message()); d.dismiss().catch(() => {}) })
  await page.goto(b.url + SINK)
  const render = (html, click = true) => page.evaluate(([h, c]) => window.render(h, c), [html, click])
  // Renders `html` and resolves with the first dialog's message, or rejects.
  async function firesWith (html, click) {
    const dialog = page.waitForEvent('dialog', { timeout: 10000 })
    await render(html, click)
    return (await dialog).message()
  }
  return { dialogs, render, firesWith }
}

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
  const { firesWith } = await openSink()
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
  const { dialogs, render, firesWith } = await openSink()
  for (const html of cleaned) await render(html)
  // A live sentinel last: its dialog proves the detector was still listening
  // after every queued navigation and load of the outputs above.
  assert.equal(await firesWith('<a href="javascript:alert(\'sentinel\')">s</a>', true), 'sentinel')
  assert.deepEqual(dialogs.filter(m => m !== 'sentinel'), [])
})
