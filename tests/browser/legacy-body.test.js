// A legacy post opens as one raw block and is published again. In the page the
// DOM sanitiser is live, so this is where rewriting Markdown would show.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import MarkdownIt from 'markdown-it'
import { JSDOM } from 'jsdom'
import { startBrowser, openStudio } from './harness.js'
import { KEPT_BODIES, HOSTILE_BODIES } from '../fixtures/body/legacy-bodies.js'

// A bare page that shows HTML in a fresh frame; script that runs there says
// so through a dialog.
const SINK = '/__sink.html'
const sinkPage = '<!doctype html><meta charset="utf-8"><title>sink</title><body><script>' +
  'window.render = html => new Promise(resolve => {' +
  '  const f = document.createElement("iframe");' +
  '  f.onload = () => resolve();' +
  '  f.srcdoc = "<!doctype html><body>" + html;' +
  '  document.body.append(f);' +
  '});</script></body>'

let b
before(async () => {
  b = await startBrowser({
    route (req, res) {
      if (!req.url.startsWith(SINK)) return false
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(sinkPage)
      return true
    },
    modules: {
      '/__test/markdown-import.js': 'src/core/post/markdown-import.js',
      '/__test/body.js': 'src/core/post/body.js'
    }
  })
})
after(async () => { await b?.close() })

// In the page: reopen each body as a raw document, then write the body again.
async function roundTrip (page, bodies) {
  return page.evaluate(async bodies => {
    const { rawDocFromMarkdown } = await import('/__test/markdown-import.js')
    const { serialiseBlocks } = await import('/__test/body.js')
    return {
      // Only the DOM sanitiser removes style elements; the fallback keeps them.
      domSanitiser: rawDocFromMarkdown('<style>p{}</style>').blocks[0].content === '',
      results: bodies.map(body => {
        const doc = rawDocFromMarkdown(body)
        return { doc, republished: serialiseBlocks(doc.blocks, { slug: 'legacy' }) }
      })
    }
  }, bodies)
}

function liveMarkup (markdown) {
  const { document } = new JSDOM(new MarkdownIt({ html: true }).render(markdown)).window
  const handlers = [...document.querySelectorAll('*')].flatMap(el => [...el.attributes].filter(a => /^on/i.test(a.name) || /^\s*javascript:/i.test(a.value)))
  return document.querySelectorAll('script, iframe').length + handlers.length
}

test('legacy Markdown survives reopening and republishing byte for byte', async () => {
  const page = await openStudio(b)
  const { domSanitiser, results } = await roundTrip(page, KEPT_BODIES.map(c => c.body))
  assert.equal(domSanitiser, true)
  KEPT_BODIES.forEach((c, i) => {
    assert.deepEqual(results[i].doc, { version: 1, blocks: [{ id: 'legacy', type: 'raw', content: c.body }] }, c.title)
    // The body always ends in one line feed; CRLF bodies keep their own ends.
    assert.equal(results[i].republished, c.body.replace(/\n+$/, '') + '\n', c.title)
  })
  assert.deepEqual(page.errors, [])
})

test('in the page, dangerous HTML goes and the Markdown around it stays', async () => {
  for (const c of HOSTILE_BODIES) assert.ok(liveMarkup(c.body) > 0, `detector self-test: ${c.title}`)
  const page = await openStudio(b)
  const { results } = await roundTrip(page, HOSTILE_BODIES.map(c => c.body))
  HOSTILE_BODIES.forEach((c, i) => {
    const { content } = results[i].doc.blocks[0]
    assert.equal(liveMarkup(results[i].republished), 0, `${c.title}: ${content}`)
    for (const kept of c.keeps) assert.ok(content.includes(kept), `${c.title}: ${JSON.stringify(kept)} in ${JSON.stringify(content)}`)
  })
  assert.deepEqual(page.errors, [])
})

async function openSink () {
  const page = await b.newPage()
  const dialogs = []
  await page.route(url => !String(url).startsWith(b.url), route => route.abort())
  page.on('dialog', d => { dialogs.push(d.message()); d.dismiss().catch(() => {}) })
  await page.goto(b.url + SINK)
  const render = html => page.evaluate(h => window.render(h), html)
  return { page, dialogs, render }
}

test('no hostile legacy body runs script once reopened and republished, as the renderer shows it', async () => {
  const markdown = new MarkdownIt({ html: true })
  // The detector first: every raw body runs its script in the sink.
  const { dialogs: rawDialogs, render: renderRaw, page: rawPage } = await openSink()
  const live = HOSTILE_BODIES.filter(c => c.fires)
  const silent = []
  for (const c of live) {
    const before = rawDialogs.length
    const fired = rawPage.waitForEvent('dialog', { timeout: 10000 }).then(() => true, () => false)
    await renderRaw(markdown.render(c.body))
    if (!await fired && rawDialogs.length === before) silent.push(c.title)
  }
  assert.deepEqual(silent, [], 'raw bodies whose script did not run')

  const studio = await openStudio(b)
  const { results } = await roundTrip(studio, live.map(c => c.body))
  const { dialogs, render, page } = await openSink()
  for (const result of results) await render(markdown.render(result.republished))
  // A live sentinel last proves the detector was still listening.
  const sentinel = page.waitForEvent('dialog', { timeout: 10000 })
  await render('<img src=x onerror="alert(\'sentinel\')">')
  assert.equal((await sentinel).message(), 'sentinel')
  assert.deepEqual(dialogs.filter(m => m !== 'sentinel'), [], 'republished bodies ran script')
  assert.deepEqual(studio.errors, [])
})
