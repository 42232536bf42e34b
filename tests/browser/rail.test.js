// The settings rail and version history in Chromium on the studio page, over
// the real route table and IndexedDB.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

const MODULES = {
  '/__t/settings-rail.js': 'app/editor/rail/settings-rail.js',
  '/__t/version-history.js': 'app/editor/rail/version-history.js',
  '/__t/draft-rules.js': 'app/editor/session/draft-rules.js',
  '/__t/rel-time.js': 'app/editor/session/rel-time.js'
}

let b, page

before(async () => {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: 'ghp_ada' })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  b = await startBrowser({ modules: MODULES })
  await fake.routeContext(b.context)
  page = await b.newPage()
  await page.addInitScript(() => {
    localStorage.setItem('brix.studio.config.v1', JSON.stringify({ mode: 'byok', ghOwner: 'ada', ghRepo: 'blog', ghBranch: 'main', ghToken: 'ghp_ada' }))
  })
  await page.goto(b.url + '/app/index.html')
  await page.waitForFunction(() => document.documentElement.dataset.pageReady === '1' && typeof window.__studioApi === 'function')
  await page.evaluate(async () => {
    const { makeSettingsRail } = await import('/__t/settings-rail.js')
    const { makeVersionHistory } = await import('/__t/version-history.js')
    const { metaFromData } = await import('/__t/draft-rules.js')
    const { relTime } = await import('/__t/rel-time.js')
    const t = window.__t = { dirty: 0, toasts: [], renders: 0, failSafety: false, confirm: true }
    const editor = t.editor = {
      doc: { version: 1, blocks: [{ id: 'b1', type: 'text', html: '<p>now</p>' }] },
      meta: metaFromData({ title: 'Tides', date: '2024-03-01', draft: false }, 'tides'),
      currentSlug: 'tides',
      selectedId: null
    }
    const realApi = (path, opts) => window.__studioApi(path, opts)
    // The device's store refusing one write: the safety snapshot of a restore.
    const api = (path, opts) => (t.failSafety && opts?.method === 'POST' && opts.body?.label === 'Before restore'
      ? Promise.reject(Object.assign(new Error('The device storage is full.'), { status: 507 }))
      : realApi(path, opts))
    t.api = realApi
    t.rail = makeSettingsRail({ win: window, editor, api, markDirty: () => { t.dirty += 1 } })
    t.history = makeVersionHistory({
      win: window,
      editor,
      api,
      toast: text => t.toasts.push(text),
      showError: err => t.toasts.push(`error: ${err.message}`),
      brixConfirm: async () => t.confirm,
      brixPrompt: async () => '',
      setBusy: () => {},
      relTime,
      metaFromData,
      markDirty: () => { t.dirty += 1 },
      renderBlocks: () => { t.renders += 1 },
      reserveSlug: async () => null,
      loadEditorSettings: () => t.rail.loadEditorSettings()
    })
    // The editor view the rail mounts beside.
    const view = document.getElementById('v-editor')
    if (!view.querySelector('#editorBar')) view.insertAdjacentHTML('afterbegin', '<div id="editorBar"></div>')
    await t.rail.loadEditorSettings()
    window.go('editor')
  })
  await page.waitForSelector('#editorRail [data-tpl="parchment"]', { state: 'visible' })
})
after(async () => { await b?.close() })

const meta = () => page.evaluate(() => ({ ...window.__t.editor.meta }))

test('series fields: the typed name keeps its spaces, the stored one is trimmed, parts are whole numbers above 0', async () => {
  await page.setViewportSize({ width: 1280, height: 900 })
  await page.click('#seriesName')
  await page.keyboard.type('Deep Sea ')
  assert.equal(await page.inputValue('#seriesName'), 'Deep Sea ')
  assert.equal(await page.inputValue('#mSeriesName'), 'Deep Sea', 'the twin in the sheet mirrors the trimmed name')
  assert.equal((await meta()).series, 'Deep Sea')
  assert.equal(await page.textContent('#seriesHint'), 'In “Deep Sea” — ordered by date (no part #).')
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
    const t = window.__t
    for (let i = 1; i <= 21; i++) await t.history.snapshotCurrent(`Take ${i}`, { silent: true })
    const { versions } = await t.api('/posts/tides/versions')
    await t.history.openHistory()
    const rows = [...document.querySelectorAll('#historyList .hist-row .hist-label')].map(el => el.textContent)
    t.history.closeHistory()
    return { count: versions.length, seqs: versions.map(v => v.seq), rows }
  })
  assert.equal(got.count, 20)
  assert.deepEqual(got.seqs, Array.from({ length: 20 }, (_, i) => 21 - i))
  assert.equal(got.rows[0], 'Take 21')
  assert.equal(got.rows.at(-1), 'Take 2', 'Take 1 is gone')
})

test('a failed safety snapshot blocks the restore; a stored one restores and keeps the post\'s date', async () => {
  const blocked = await page.evaluate(async () => {
    const t = window.__t
    const { versions } = await t.api('/posts/tides/versions')
    const oldest = versions.at(-1)
    t.editor.doc = { version: 1, blocks: [{ id: 'b9', type: 'text', html: '<p>current</p>' }] }
    t.editor.meta.title = 'Tides today'
    t.failSafety = true
    t.toasts.length = 0
    const before = JSON.stringify([t.editor.doc, t.editor.meta])
    const renders = t.renders
    const done = await t.history.restoreSnapshot(oldest)
    return { done, same: JSON.stringify([t.editor.doc, t.editor.meta]) === before, renders: t.renders - renders, toasts: [...t.toasts] }
  })
  assert.deepEqual(blocked, {
    done: false,
    same: true,
    renders: 0,
    toasts: ['Restore cancelled — couldn’t save the safety snapshot of your current state, so nothing was changed.']
  })

  const restored = await page.evaluate(async () => {
    const t = window.__t
    t.failSafety = false
    t.toasts.length = 0
    // A snapshot stored without the date, as older snapshots were.
    const old = await t.api('/posts/tides/versions', { method: 'POST', body: { label: 'Old', doc: { version: 1, blocks: [{ id: 'b5', type: 'text', html: '<p>then</p>' }] }, meta: { title: 'Tides then', draft: false } } })
    t.editor.meta.date = '2024-03-01'
    const dirty = t.dirty
    const done = await t.history.restoreSnapshot(old)
    const { versions } = await t.api('/posts/tides/versions')
    return { done, html: t.editor.doc.blocks[0].html, title: t.editor.meta.title, date: t.editor.meta.date, dirty: t.dirty > dirty, toasts: [...t.toasts], newest: versions[0].label, safetyDate: versions[0].meta.date }
  })
  assert.deepEqual(restored, {
    done: true,
    html: '<p>then</p>',
    title: 'Tides then',
    date: '2024-03-01',
    dirty: true,
    toasts: ['Restored — saving…'],
    newest: 'Before restore',
    safetyDate: '2024-03-01'
  })
})
