// The session over the real route table and a real IndexedDB, with timers the
// test moves: what is written where, the save-state texts at each step, the
// provisional slot between two tabs, recovery and switching posts.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeDevice, makeTab } from '../fixtures/session/session-rig.js'
import { makeWriteQueue } from '../../app/editor/session/write-queue.js'

const text = (id, html) => ({ id, type: 'text', html })
const type = (tab, html) => {
  tab.editor.state.doc.blocks[0].html = html
  tab.session.markDirty()
}
const drafts = async device => (await device.storage.all('blockdrafts')).map(d => d.id)

test('a pristine new post writes nothing; typing without a title keeps it in the untitled slot', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.startNewPost()
  assert.equal(tab.lastState(), 'idle: New post')
  await tab.session.autosaveDraft()
  assert.equal(tab.lastState(), 'idle: New post')
  assert.deepEqual(await drafts(device), [])

  type(tab, 'Body first')
  assert.equal(tab.lastState(), 'dirty: Unsaved changes')
  tab.timers.advance(1199)
  assert.equal(tab.session.autosavePending(), true)
  tab.timers.advance(1)
  await tab.session.saveSettled()
  assert.ok(tab.screen.states.includes('saving: Saving…'))
  assert.equal(tab.lastState(), 'saved: Unsaved title · draft kept')
  assert.equal(tab.session.ownsProvisional(), true)
  assert.deepEqual(await drafts(device), ['__untitled__'])
  assert.equal((await device.storage.get('blockdrafts', '__untitled__')).doc.blocks[0].html, 'Body first')
  assert.equal(tab.screen.untitledCard.kept, 'just now')
})

test('typing during an in-flight save leaves the post dirty, and one more save follows', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.openBlockEditor('trip')
  type(tab, 'one')
  tab.timers.advance(1200)
  type(tab, 'one two')
  await tab.session.saveSettled()
  assert.equal(tab.lastState(), 'dirty: Unsaved changes', 'the landed save carried an older text')
  assert.equal((await device.storage.get('blockdrafts', 'trip')).doc.blocks[0].html, 'one', 'the payload was taken when the save started')
  tab.timers.advance(1200)
  await tab.session.saveSettled()
  assert.equal(tab.lastState(), 'saved: Draft · saved')
  assert.equal((await device.storage.get('blockdrafts', 'trip')).doc.blocks[0].html, 'one two')
})

test('a title reserves a slug after 900 ms and the untitled draft moves to it', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.startNewPost()
  type(tab, 'Body first')
  await tab.session.flushAutosaveNow()
  tab.session.onTitleInput('A')
  tab.timers.advance(900)
  assert.equal(tab.editor.slug(), null, 'one character never reserves')
  tab.session.onTitleInput('A walk')
  tab.timers.advance(899)
  assert.equal(tab.editor.slug(), null)
  await tab.session.onTitleBlur()
  assert.equal(tab.editor.slug(), 'a-walk')
  assert.equal(tab.session.ownsProvisional(), false)
  assert.deepEqual(await drafts(device), ['a-walk'])
  assert.equal(tab.screen.untitledCard, null)
  tab.timers.advance(2000)
  await tab.session.saveSettled()
  assert.equal(tab.lastState(), 'saved: Draft · saved')
})

test('the fold keeps the untitled draft when the slug already has a local draft', async () => {
  const device = makeDevice()
  await device.api('/posts/a-walk/blocks', { method: 'PUT', body: { doc: { version: 1, blocks: [text('x', 'older')] }, meta: {} } })
  const tab = makeTab(device)
  await tab.session.startNewPost()
  type(tab, 'Body')
  await tab.session.flushAutosaveNow()
  tab.session.onTitleInput('A walk')
  await tab.session.onTitleBlur()
  assert.deepEqual((await drafts(device)).sort(), ['__untitled__', 'a-walk'])
  assert.equal(tab.session.ownsProvisional(), false)
  assert.ok(tab.screen.untitledCard, 'the untitled draft stays recoverable')
})

test('a second tab with its own untitled work never overwrites the first tab’s draft', async () => {
  const device = makeDevice()
  const queue = makeWriteQueue()
  const first = makeTab(device, { queue })
  const second = makeTab(device, { queue: makeWriteQueue() })
  await first.session.startNewPost()
  type(first, 'First tab')
  await first.session.flushAutosaveNow()
  await second.session.startNewPost()
  type(second, 'Second tab')
  await second.session.flushAutosaveNow()
  assert.equal(second.lastState(), 'dirty: Unsaved · add a title to save')
  assert.equal(second.session.hasUncapturedWork(), true, 'the unload guard warns')
  assert.equal((await device.storage.get('blockdrafts', '__untitled__')).doc.blocks[0].html, 'First tab')

  // Leaving asks before dropping the work; Stay keeps it on screen.
  second.screen.answers.confirm.push(false)
  assert.equal(await second.session.back(), false)
  assert.deepEqual(second.screen.confirms, ['Leave without keeping this post?'])
  assert.equal(await second.session.openBlockEditor('trip'), false)
  assert.equal(second.editor.state.doc.blocks[0].html, 'Second tab')
  // A title saves it under its own slug.
  second.session.onTitleInput('Second thoughts')
  await second.session.flushAutosaveNow()
  assert.equal(second.lastState(), 'saved: Draft · saved')
  assert.equal((await device.storage.get('blockdrafts', 'second-thoughts')).doc.blocks[0].html, 'Second tab')
})

test('opening another post inside the debounce window saves the outgoing one first', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.openBlockEditor('trip')
  type(tab, 'edited trip')
  assert.equal(tab.session.autosavePending(), true)
  assert.equal(await tab.session.openBlockEditor('notes'), true)
  assert.equal((await device.storage.get('blockdrafts', 'trip')).doc.blocks[0].html, 'edited trip')
  assert.equal(tab.editor.slug(), 'notes')
  assert.equal(tab.session.autosavePending(), false)
  tab.timers.advance(5000)
  assert.deepEqual(await drafts(device), ['trip'], 'nothing is written for the opened post')

  await tab.session.startNewPost()
  await tab.session.openBlockEditor('trip')
  assert.equal(tab.editor.state.doc.blocks[0].html, 'edited trip')
})

test('the recovery question: keep, dismiss and discard', async t => {
  const savedDraft = async device => device.api('/posts/trip/blocks', { method: 'PUT', body: { doc: { version: 1, blocks: [text('b9', 'local words')] }, meta: { title: 'Trip, edited' } } })
  for (const [choice, expect] of [
    ['keep', { html: 'local words', state: 'dirty: Unsaved changes', drafts: ['trip'], snapshots: 0 }],
    ['dismiss', { html: 'local words', state: 'saved: Draft · saved', drafts: ['trip'], snapshots: 0 }],
    ['discard', { html: 'By the sea.', state: 'saved: Draft · saved', drafts: [], snapshots: 1 }]
  ]) {
    await t.test(choice, async () => {
      const device = makeDevice()
      await savedDraft(device)
      const tab = makeTab(device)
      tab.screen.answers.recovery.push(choice)
      assert.equal(await tab.session.openBlockEditor('trip'), true)
      assert.equal(tab.screen.recovery.title, 'You have unsaved changes from just now.')
      assert.equal(tab.editor.state.doc.blocks.at(-1).html, expect.html)
      assert.equal(tab.lastState(), expect.state)
      assert.deepEqual(await drafts(device), expect.drafts)
      const { versions } = await device.api('/posts/trip/versions')
      assert.equal(versions.length, expect.snapshots)
      if (expect.snapshots) assert.equal(versions[0].doc.blocks[0].html, 'local words', 'the discarded draft is restorable')
      assert.equal(tab.session.isDirty(), choice === 'keep')
    })
  }
})

test('a load that fails shows “Couldn’t load” and nothing is ever written under that slug', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  device.blog.fake.failNext({ status: 500 })
  assert.equal(await tab.session.openBlockEditor('trip'), false)
  assert.equal(tab.lastState(), 'error: Couldn’t load')
  assert.deepEqual(tab.screen.errors.map(e => [e.title, e.retry]), [['Couldn’t open the post', true]])
  tab.session.markDirty()
  await tab.session.flushAutosaveNow()
  await tab.session.back()
  tab.session.onPageHide()
  await tab.session.saveSettled()
  assert.deepEqual(await drafts(device), [])
})

test('Ctrl+S says “Draft saved ✓” only when the document was written', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.openBlockEditor('trip')
  type(tab, 'saved by hand')
  await tab.session.saveNow()
  assert.deepEqual(tab.screen.toasts, ['Draft saved ✓'])
  const storage = device.storage
  const { put, update } = storage
  storage.put = storage.update = async () => { throw new Error('The disk is full') }
  type(tab, 'again')
  await tab.session.saveNow()
  Object.assign(storage, { put, update })
  assert.equal(tab.lastState(), 'error: Save failed')
  assert.deepEqual(tab.screen.toasts, ['Draft saved ✓', 'Autosave failed — The disk is full'])
  assert.equal(tab.session.hasUncapturedWork(), true)
  assert.equal(tab.session.autosavePending(), false, 'a failure does not retry by itself')
  type(tab, 'again and again')
  assert.equal(tab.session.autosavePending(), true, 'the next edit re-arms the timer')
})

test('Back saves a dirty post before it leaves and clears the dirty flag', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.openBlockEditor('trip')
  type(tab, 'before leaving')
  assert.equal(await tab.session.back(), true)
  assert.equal(tab.session.isDirty(), false)
  assert.equal(tab.screen.views.at(-1), 'posts')
  await tab.session.saveSettled()
  assert.equal((await device.storage.get('blockdrafts', 'trip')).doc.blocks[0].html, 'before leaving')
})

test('discarding the untitled draft asks, deletes it and drops ownership', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.startNewPost()
  type(tab, 'to throw away')
  await tab.session.flushAutosaveNow()
  assert.equal(await tab.session.discardUntitledDraft(), false, 'Cancel keeps it')
  assert.deepEqual(await drafts(device), ['__untitled__'])
  tab.screen.answers.confirm.push(true)
  assert.equal(await tab.session.discardUntitledDraft(), true)
  assert.deepEqual(tab.screen.toasts.at(-1), 'Untitled draft discarded')
  assert.deepEqual(await drafts(device), [])
  assert.equal(tab.session.ownsProvisional(), false)
  assert.equal(tab.screen.untitledCard, null)
})

test('a second untitled post of the same tab never takes the first one’s slot', async () => {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.startNewPost()
  type(tab, 'first post')
  await tab.session.flushAutosaveNow()
  await tab.session.startNewPost()
  type(tab, 'second post')
  await tab.session.flushAutosaveNow()
  assert.equal(tab.lastState(), 'dirty: Unsaved · add a title to save')
  assert.equal((await device.storage.get('blockdrafts', '__untitled__')).doc.blocks[0].html, 'first post')
})
