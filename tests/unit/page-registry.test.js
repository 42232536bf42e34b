// The page registry: every name the page's lists call by name is one the
// registry knows, a misspelt name throws, and the window copy is the registry.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_NAMES, WINDOW_FUNCTIONS, PAGE_SLOTS, WINDOW_ALIASES, makePageRegistry } from '../../app/page-registry.js'
import { publishWindowFunctions } from '../../app/window-functions.js'
import { SECTIONS, DARKROOM_LOADER } from '../../app/views/sections.js'
import { NAV_TARGETS, PREPUBLISH_STEPS, buildPaletteEntries } from '../../app/editor/palette/palette-entries.js'
import { INSERT_ROWS, PICKER_TILES } from '../../app/editor/picker/insert-actions.js'
import { ESCAPE_CLOSERS, runEscapeClosers, registerEscapeCloser } from '../../app/ui/escape-list.js'

// Every name the palette asks for while it builds its entries, with the editor shown.
function paletteNames () {
  const asked = new Set()
  const noop = () => {}
  buildPaletteEntries({
    editorShown: true,
    focusOn: false,
    posts: [],
    fn: name => { asked.add(name); return noop },
    go: noop,
    runLoader: noop,
    toast: noop,
    openTemplatePicker: noop,
    openPicker: noop,
    toggleFocusMode: noop,
    openPost: noop,
    close: noop,
    saveDraft: null,
    prepublishCheck: null
  })
  return [...asked]
}

const LISTS = [
  { title: 'view loaders of the sections', names: SECTIONS.flatMap(s => s.views.map(v => v.loader)).filter(Boolean) },
  { title: 'the photo uploader marker', names: [DARKROOM_LOADER] },
  { title: 'the palette\'s "Go to" loaders', names: NAV_TARGETS.map(t => t.loader).filter(Boolean) },
  { title: 'the insert rows', names: INSERT_ROWS.map(r => r.open).filter(Boolean) },
  { title: 'the picker tiles', names: PICKER_TILES.map(r => r.open).filter(Boolean) },
  { title: 'the Escape list', names: ESCAPE_CLOSERS },
  { title: 'the palette\'s page functions', names: paletteNames() },
  { title: 'the palette\'s pre-publish steps', names: PREPUBLISH_STEPS },
  { title: 'the window aliases', names: Object.values(WINDOW_ALIASES) }
]

test('every name a list calls by name is in the registry', async t => {
  for (const list of LISTS) {
    await t.test(list.title, () => {
      assert.ok(list.names.length > 0, 'the list is read')
      assert.deepEqual(list.names.filter(n => !PAGE_NAMES.includes(n)), [])
    })
  }
})

test('the names are listed once, and window names never collide with page-only ones', () => {
  const seen = new Set()
  const twice = PAGE_NAMES.filter(n => (seen.has(n) ? true : (seen.add(n), false)))
  assert.deepEqual(twice, [])
  assert.deepEqual(Object.keys(WINDOW_ALIASES).filter(n => PAGE_NAMES.includes(n)), [])
  assert.deepEqual(Object.values(WINDOW_ALIASES).filter(n => WINDOW_FUNCTIONS.includes(n)), [], 'an alias names a page-only function')
})

test('a misspelt name is refused wherever it is used', async t => {
  const registry = makePageRegistry()
  const cases = [
    { title: 'providing', run: () => registry.provide('openPicer', () => {}) },
    { title: 'providing several', run: () => registry.provideAll({ closePicker: () => {}, closePiker: () => {} }) },
    { title: 'looking up', run: () => registry.fnOf('loadPost') },
    { title: 'calling', run: () => registry.call('doPreveiw') },
    { title: 'making a caller, before any call', run: () => registry.caller('loadEditorSetings') },
    { title: 'a value', run: () => registry.provideValue('INSERT_ACTION', []) },
    { title: 'an Escape closer', run: () => registerEscapeCloser('closeFigLb') }
  ]
  for (const c of cases) {
    await t.test(c.title, () => assert.throws(c.run, RangeError))
  }
})

test('empty names read as absent, filled ones as their function', () => {
  const registry = makePageRegistry()
  const loaded = []
  const load = registry.caller('loadPosts')
  assert.equal(registry.fnOf('loadPosts'), null)
  assert.equal(load(), undefined)
  assert.equal(registry.call('isChatOn', [], false), false)
  registry.provide('loadPosts', (...args) => { loaded.push(args); return 'painted' })
  assert.equal(load('a', 1), 'painted')
  assert.deepEqual(loaded, [['a', 1]])
  registry.provide('loadPosts', null)
  assert.equal(registry.fnOf('loadPosts'), null)
  assert.throws(() => registry.provide('loadPosts', 'loadPosts'), TypeError)
})

test('the bulk image insert reads as absent until the image resizer is there', () => {
  const registry = makePageRegistry()
  const bulk = () => 2
  registry.provide('bulkAddImageBlocks', bulk)
  assert.equal(registry.fnOf('bulkAddImageBlocks'), null)
  registry.provide('resizeImage', async () => ({ base64: '' }))
  assert.equal(registry.fnOf('bulkAddImageBlocks'), bulk)
})

test('window carries the registry: reads follow it, and assigning on window fills it', () => {
  const registry = makePageRegistry()
  const earlier = () => 'set by a script before the page'
  const win = { closeIllusPicker: earlier }
  publishWindowFunctions(win, registry)

  assert.equal(registry.fnOf('closeIllusPicker'), earlier, 'a function already on window joins the registry')
  assert.equal(win.openTplLib, undefined)
  assert.equal(typeof win.openTplLib, 'undefined')

  const lib = at => at
  registry.provide('openTplLib', lib)
  assert.equal(win.openTplLib, lib)

  // A wrapper assigned on window (as the compose bar wraps renderBlocks) is what modules call.
  const paint = () => 'painted'
  registry.provide('renderBlocks', paint)
  const own = win.renderBlocks
  win.renderBlocks = () => `${own()} and decorated`
  assert.equal(registry.call('renderBlocks'), 'painted and decorated')

  win.openTplLib = undefined
  assert.equal(registry.fnOf('openTplLib'), null)

  // Page-only names stay off window; an alias reads the registry name it stands for.
  assert.equal(Object.hasOwn(win, 'sessionDirty'), false)
  const sweep = () => {}
  registry.provide('sweepOrphanUntitledThread', sweep)
  assert.equal(win.__sweepOrphanUntitledThread, sweep)
  assert.equal(Object.hasOwn(win, 'sweepOrphanUntitledThread'), false)

  const actions = [{ label: 'Text' }]
  registry.provideValue('INSERT_ACTIONS', actions)
  assert.equal(win.INSERT_ACTIONS, actions)
})

test('every window name is on window, every page-only name is not', () => {
  const win = {}
  publishWindowFunctions(win, makePageRegistry())
  assert.deepEqual(WINDOW_FUNCTIONS.filter(n => !(n in win)), [])
  assert.deepEqual(PAGE_SLOTS.filter(n => n in win), [])
})

test('Escape runs every filled closer in order; one that throws is logged and the rest still close', t => {
  const closed = []
  const fns = {
    closePicker: () => closed.push('picker'),
    closeAiDraft: () => { throw new Error('draft assist is broken') },
    closeFigLib: () => closed.push('figures')
  }
  const logged = t.mock.method(console, 'error', () => {})
  runEscapeClosers({ fnOf: name => fns[name] || null })
  assert.deepEqual(closed, ['picker', 'figures'])
  assert.equal(logged.mock.callCount(), 1)
  assert.match(String(logged.mock.calls[0].arguments[0]), /closeAiDraft/)
  assert.equal(logged.mock.calls[0].arguments[1].message, 'draft assist is broken')

  closed.length = 0
  runEscapeClosers({ fnOf: name => fns[name] || null, except: 'closePicker' })
  assert.deepEqual(closed, ['figures'], 'a sheet that opens leaves itself open')
})
