import { test } from 'node:test'
import assert from 'node:assert/strict'
import { buildPaletteEntries, paletteRows, NAV_TARGETS } from '../../app/editor/palette/palette-entries.js'

function ctx (over = {}) {
  const log = []
  const fns = over.fns || {}
  return {
    log,
    c: {
      editorShown: false,
      focusOn: false,
      posts: [],
      fn: name => fns[name] || null,
      go: v => log.push(`go ${v}`),
      runLoader: name => { log.push(`load ${name}`); return fns.loader?.(name) },
      toast: t => log.push(`toast ${t}`),
      openTemplatePicker: () => log.push('templates'),
      openPicker: (i, a) => log.push(`picker ${i} ${a}`),
      toggleFocusMode: () => log.push('focus'),
      openPost: slug => log.push(`open ${slug}`),
      close: () => log.push('close'),
      saveDraft: null,
      prepublishCheck: null,
      ...over
    }
  }
}
const labels = entries => entries.map(e => e.label)

test('outside the editor: the actions, the sixteen targets, then the posts with their tags', () => {
  const { c } = ctx({ posts: [{ slug: 'a-trip', title: 'A trip', draft: false }, { slug: 'notes', title: '', draft: true }, { title: 'no slug' }] })
  const entries = buildPaletteEntries(c)
  assert.equal(NAV_TARGETS.length, 16)
  assert.deepEqual(labels(entries), ['New post', ...NAV_TARGETS.map(t => `Go to ${t.label}`), 'A trip', 'notes'])
  assert.deepEqual(entries.slice(-2).map(e => [e.group, e.tag, e.words]), [['Jump to post', 'live', 'A trip a-trip'], ['Jump to post', 'draft', ' notes']])
  assert.ok(!labels(entries).includes('Insert block'))
})

test('features not on the page give no entries; present ones do', () => {
  const editorOn = { editorShown: true }
  const bare = labels(buildPaletteEntries(ctx(editorOn).c))
  for (const absent of ['Goblin mode', 'Save draft', 'Pre-publish check', 'Editor pass', 'References', 'Share preview', 'Live preview', 'Version history', 'Sync now']) {
    assert.ok(!bare.includes(absent), absent)
  }
  assert.ok(bare.includes('Insert block') && bare.includes('Toggle focus mode'))
  const f = () => {}
  const full = buildPaletteEntries(ctx({
    ...editorOn,
    focusOn: true,
    saveDraft: f,
    prepublishCheck: f,
    fns: { openGoblin: f, runEditorPass: f, openRefsManager: f, openSharePreview: f, doPreview: f, openHistory: f, loadPosts: f }
  }).c)
  assert.deepEqual(full.filter(e => e.group === 'Editor').map(e => e.label), [
    'Insert block', 'Save draft', 'Pre-publish check', 'Editor pass', 'References', 'Share preview', 'Live preview', 'Version history', 'Exit focus mode'
  ])
  assert.equal(full[full.length - 1].label, 'Sync now')
})

test('a "Go to" entry shows its view and then runs its loader; a failing loader is ignored', async () => {
  const { c, log } = ctx({ fns: { loader: () => Promise.reject(new Error('down')) } })
  const entries = buildPaletteEntries(c)
  entries.find(e => e.label === 'Go to Posts').run()
  entries.find(e => e.label === 'Go to Home').run()
  await new Promise(resolve => setImmediate(resolve))
  assert.deepEqual(log, ['go posts', 'load loadPosts', 'go getting-started'])
})

test('"Sync now" says "Synced ✓" only after the posts list reloaded', async () => {
  for (const [loader, expected] of [[() => Promise.resolve(), ['go posts', 'load loadPosts', 'toast Synced ✓']], [() => Promise.reject(new Error('x')), ['go posts', 'load loadPosts']]]) {
    const { c, log } = ctx({ fns: { loadPosts: () => {}, loader } })
    await buildPaletteEntries(c).find(e => e.label === 'Sync now').run()
    assert.deepEqual(log, expected)
  }
})

test('rows: matches in order, a heading wherever the group changes, entries without a group under Actions', () => {
  const { c } = ctx({ editorShown: true, posts: [{ slug: 'post-one', title: 'Post one', draft: true }] })
  const entries = buildPaletteEntries(c)
  const { entries: shown, rows } = paletteRows(entries, 'post')
  const headings = rows.filter(r => r.heading).map(r => r.heading)
  assert.deepEqual(headings, [...new Set(shown.map(e => e.group || 'Actions'))])
  assert.deepEqual(rows.filter(r => r.entry).map(r => r.index), shown.map((_, i) => i))
  assert.deepEqual(paletteRows(entries, 'zzzzq'), { entries: [], rows: [] })
})
