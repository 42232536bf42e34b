// Work a page could not finish writing as it closed: kept synchronously in
// the page's key-value store, and stored where it belongs by the next page to
// start, over the real route table and a real IndexedDB.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeDevice, makeTab } from '../fixtures/session/session-rig.js'
import { makeRescueStore, RESCUE_PREFIX } from '../../app/editor/session/rescue.js'
import { makeFakeLocalStorage } from '../fakes/local-storage.js'

const type = (tab, html) => {
  tab.editor.state.doc.blocks[0].html = html
  tab.session.markDirty()
}
const html = async (device, id) => (await device.storage.get('blockdrafts', id))?.doc.blocks[0].html ?? null

// A page closes: its page-hide runs, and the database write it starts never finishes.
function closeWithoutFinishing (device, tab) {
  const { put, update } = device.storage
  device.storage.put = device.storage.update = () => new Promise(() => {})
  tab.session.onPageHide()
  return () => Object.assign(device.storage, { put, update })
}

test('the next page stores what a closed page could not, where it belongs', async () => {
  const cases = [
    { title: 'a titled post', setup: async tab => { await tab.session.openBlockEditor('trip'); type(tab, 'trip words') }, id: 'trip', expect: 'trip words' },
    { title: 'an untitled post before its first save', setup: async tab => { await tab.session.startNewPost(); type(tab, 'first words') }, id: '__untitled__', expect: 'first words' },
    {
      title: 'a titled post whose slug had not come back, with another post in the untitled slot',
      before: async device => device.api('/posts/__untitled__/blocks', { method: 'PUT', body: { doc: { version: 1, blocks: [{ id: 'x', type: 'text', html: 'other post' }] }, meta: {}, stamp: { tab: 'other', edits: 1, at: 0 } } }),
      setup: async tab => { await tab.session.startNewPost(); tab.editor.state.meta.title = 'Late slug'; type(tab, 'late words') },
      id: 'late-slug', expect: 'late words', untouched: ['__untitled__', 'other post']
    }
  ]
  for (const c of cases) {
    const device = makeDevice()
    const store = makeFakeLocalStorage()
    await c.before?.(device)
    const closing = makeTab(device, { rescue: makeRescueStore(store), tabId: 'closing' })
    await c.setup(closing)
    const restore = closeWithoutFinishing(device, closing)
    restore()
    assert.equal(await html(device, c.id), null, `${c.title}: the close wrote nothing itself`)
    assert.equal(store.length, 1)

    const next = makeTab(device, { rescue: makeRescueStore(store), tabId: 'next' })
    await next.session.rescueSettled()
    assert.equal(await html(device, c.id), c.expect, c.title)
    if (c.untouched) assert.equal(await html(device, c.untouched[0]), c.untouched[1], `${c.title}: the other post keeps the slot`)
    assert.equal(store.length, 0, `${c.title}: nothing is left to replay`)
  }
})

test('a rescued copy never replaces work saved after it, and a page that lived on drops its copy', async () => {
  const device = makeDevice()
  const store = makeFakeLocalStorage()
  const first = makeTab(device, { rescue: makeRescueStore(store), tabId: 'first' })
  await first.session.openBlockEditor('trip')
  type(first, 'rescued then outdone')
  closeWithoutFinishing(device, first)()
  // Another page saves newer work before any page starts again.
  const other = makeTab(device, { tabId: 'other' })
  await other.session.openBlockEditor('trip')
  type(other, 'newer work')
  await other.session.flushAutosaveNow()
  await makeTab(device, { rescue: makeRescueStore(store), tabId: 'third' }).session.rescueSettled()
  assert.equal(await html(device, 'trip'), 'newer work')

  // A page hide whose write lands (the page was only hidden) leaves no copy behind.
  const hidden = makeTab(device, { rescue: makeRescueStore(store), tabId: 'hidden' })
  await hidden.session.openBlockEditor('notes')
  type(hidden, 'hidden only')
  hidden.session.onPageHide()
  assert.ok(store.getItem(RESCUE_PREFIX + 'hidden'), 'kept before the write')
  await hidden.session.saveSettled()
  await new Promise(resolve => setImmediate(resolve))
  assert.equal(store.getItem(RESCUE_PREFIX + 'hidden'), null)
  assert.equal(await html(device, 'notes'), 'hidden only')
})
