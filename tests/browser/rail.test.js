// The settings rail and version history in Chromium on the real editor: a
// post opened through the editor session over the real core, its route table,
// Chromium's IndexedDB and the fake GitHub.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { editorProbeRoute, openEditorPage, READY_SETTINGS } from './real-editor.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

let b, page

// The device's store refusing one write, the safety snapshot of a restore,
// while window.__failSafety is set. It wraps whatever the page publishes as
// its API, the screen recorder's wrapper included.
function refuseSafetySnapshot () {
  const recorded = Object.getOwnPropertyDescriptor(window, '__studioApi')
  Object.defineProperty(window, '__studioApi', {
    configurable: true,
    get: () => {
      const real = recorded.get()
      return real && ((path, opts) => (window.__failSafety && opts?.method === 'POST' && opts.body?.label === 'Before restore'
        ? Promise.reject(Object.assign(new Error('The device storage is full.'), { status: 507 }))
        : real(path, opts)))
    },
    set: recorded.set
  })
}

before(async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  b = await startBrowser({ route: editorProbeRoute() })
  await fake.routeContext(b.context)
  // The page's clock is paused: the autosave runs only when a test moves it,
  // so "Unsaved changes" can be read however busy the machine is.
  page = await openEditorPage(b, { init: refuseSafetySnapshot })
  assert.equal(await page.evaluate(() => window.openBlockEditor('trip')), true)
  await page.waitForSelector('#editorRail [data-tpl="parchment"]', { state: 'visible' })
})
after(async () => { await b?.close() })

const meta = () => page.evaluate(() => ({ ...window.__editor.editor.meta }))

test('series fields: the typed name keeps its spaces, the stored one is trimmed, parts are whole numbers above 0', async () => {
  assert.equal(await page.textContent('#editorStatusText'), 'Draft · saved')
  await page.click('#seriesName')
  await page.keyboard.type('Deep Sea ')
  assert.equal(await page.inputValue('#seriesName'), 'Deep Sea ')
  assert.equal(await page.inputValue('#mSeriesName'), 'Deep Sea', 'the twin in the sheet mirrors the trimmed name')
  assert.equal((await meta()).series, 'Deep Sea')
  assert.equal(await page.textContent('#seriesHint'), 'In “Deep Sea” — ordered by date (no part #).')
  assert.equal(await page.textContent('#editorStatusText'), 'Unsaved changes', 'a rail change marks the post dirty')
  const parts = [['0', null], ['-2', null], ['2.6', 3], ['', null], ['4', 4]]
  for (const [typed, stored] of parts) {
    await page.fill('#seriesPart', typed)
    assert.equal((await meta()).seriesPart, stored, `part ${JSON.stringify(typed)}`)
  }
  assert.equal(await page.textContent('#mSeriesHint'), 'Part 4 of “Deep Sea”')
  // Letters never make a part: a number field hands over nothing for them.
  await page.fill('#seriesPart', '')
  await page.click('#seriesPart')
  await page.keyboard.type('abc')
  assert.equal((await meta()).seriesPart, null)
  // Emptying the name clears the part too.
  await page.fill('#seriesPart', '2')
  await page.fill('#seriesName', '  ')
  const m = await meta()
  assert.deepEqual([m.series, m.seriesPart], ['', null])
  assert.equal(await page.textContent('#seriesHint'), 'Optional. Group related posts into a series.')
})

test('reading templates set the legacy theme and mark the chip in rail and sheet', async () => {
  const cases = [['parchment', 'parchment', 'Parchment'], ['slate', 'dark', 'Slate'], ['observatory', 'dark', 'Observatory']]
  for (const [tpl, theme, label] of cases) {
    await page.click(`#editorRail [data-tpl="${tpl}"]`)
    const m = await meta()
    assert.deepEqual([m.template, m.theme], [tpl, theme], tpl)
    assert.equal(await page.textContent('#mTplHint'), `Reading surface: ${label}`)
    const on = await page.$$eval('[data-tpl].on', els => els.map(e => e.dataset.tpl))
    assert.deepEqual(on, [tpl, tpl])
  }
  // A post whose status is Draft offers Republish.
  await page.click('#editorRail [data-draft="true"]')
  assert.equal(await page.textContent('#editorRail [data-rail="takedown"]'), 'Republish')
  await page.click('#editorRail [data-draft="false"]')
  assert.equal(await page.textContent('#editorRail [data-rail="takedown"]'), 'Take down')
})

test('the 21st snapshot of a post evicts the oldest', async () => {
  const got = await page.evaluate(async () => {
    for (let i = 1; i <= 21; i++) await window.snapshotCurrent(`Take ${i}`, { silent: true })
    const { versions } = await window.__studioApi('/posts/trip/versions')
    await window.openHistory()
    const rows = [...document.querySelectorAll('#historyList .hist-row .hist-label')].map(el => el.textContent)
    window.closeHistory()
    return { count: versions.length, seqs: versions.map(v => v.seq), rows }
  })
  assert.equal(got.count, 20)
  assert.deepEqual(got.seqs, Array.from({ length: 20 }, (_, i) => 21 - i))
  assert.equal(got.rows[0], 'Take 21')
  assert.equal(got.rows.at(-1), 'Take 2', 'Take 1 is gone')
})

// Restore the snapshot labelled `label` from the history panel, answering the question with Restore.
async function restoreFromPanel (label) {
  await page.evaluate(() => window.openHistory())
  await page.locator('#historyList .hist-row', { hasText: label }).first().locator('button', { hasText: 'Restore' }).click()
  await page.click('#hdOk')
}

test('a failed safety snapshot blocks the restore; a stored one restores and keeps the post\'s date', async () => {
  await page.click('#blockList .be-ce')
  await page.keyboard.press('End')
  await page.keyboard.type(' Now.')
  const before = await page.evaluate(() => JSON.stringify([window.__editor.editor.doc, window.__editor.editor.meta]))
  await page.evaluate(() => { window.__failSafety = true })
  await restoreFromPanel('Take 2')
  await page.waitForFunction(() => /Restore cancelled/.test(document.getElementById('toast').textContent))
  assert.equal(await page.textContent('#toast'), 'Restore cancelled — couldn’t save the safety snapshot of your current state, so nothing was changed.')
  assert.equal(await page.evaluate(() => JSON.stringify([window.__editor.editor.doc, window.__editor.editor.meta])), before)
  assert.equal(await page.textContent('#blockList .be-ce'), 'By the sea. Now.', 'the canvas is unchanged')

  // A snapshot stored without the date, as older snapshots were.
  await page.evaluate(async () => {
    window.__failSafety = false
    window.closeHistory()
    await window.__studioApi('/posts/trip/versions', { method: 'POST', body: { label: 'Old', doc: { version: 1, blocks: [{ id: 'b5', type: 'text', html: 'then' }] }, meta: { title: 'Trip then', draft: false } } })
  })
  await restoreFromPanel('Old')
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Restored — saving…')
  const restored = await page.evaluate(async () => {
    const { editor } = window.__editor
    const { versions } = await window.__studioApi('/posts/trip/versions')
    return { html: editor.doc.blocks[0].html, title: editor.meta.title, date: editor.meta.date, newest: versions[0].label, safetyHtml: versions[0].doc.blocks[1].html }
  })
  assert.deepEqual(restored, { html: 'then', title: 'Trip then', date: '2024-03-01', newest: 'Before restore', safetyHtml: 'By the sea. Now.' })
  assert.equal(await page.inputValue('#editorTitle'), 'Trip then')
  assert.equal(await page.textContent('#blockList .be-ce'), 'then', 'the canvas shows the restored post')
  assert.equal(await page.textContent('#editorStatusText'), 'Unsaved changes', 'the restored state is the working draft')
})
