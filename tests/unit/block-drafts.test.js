// The block-draft routes decide stamped writes against the stored draft: a
// late write never replaces later work of the same page, a claim respects
// another writer's untitled draft, replayed work yields to anything saved
// since, and a publish removes only the draft its commit covers.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { IDBFactory } from 'fake-indexeddb'
import { makeIdbStorage } from '../../src/core/local/storage.js'
import { makeBlockDrafts } from '../../src/router/block-drafts.js'

const doc = html => ({ version: 1, blocks: [{ id: 'b1', type: 'text', html }] })
const at = ms => new Date(Date.UTC(2030, 0, 1) + ms)
const T0 = at(0).getTime()

function rig ({ publishBlocks = async slug => ({ slug, url: `/blog/${slug}/`, commit: 'c1' }) } = {}) {
  const storage = makeIdbStorage(new IDBFactory())
  let clock = 0
  const drafts = makeBlockDrafts({ storage, posts: { publishBlocks, getPost: async () => null, getPostBlocks: async () => null }, now: () => at(clock) })
  const stored = async slug => (await storage.get('blockdrafts', slug))?.doc.blocks[0].html ?? null
  return { drafts, storage, stored, tick: ms => { clock += ms } }
}

test('stamped saves: which write is kept', async () => {
  const cases = [
    {
      title: 'an older write of the same page landing late is refused',
      writes: [[{ tab: 'a', edits: 5 }, 'newer'], [{ tab: 'a', edits: 3 }, 'older']],
      answers: [true, false], kept: 'newer'
    },
    { title: 'the same page’s later write replaces its earlier one', writes: [[{ tab: 'a', edits: 3 }, 'one'], [{ tab: 'a', edits: 4 }, 'two']], answers: [true, true], kept: 'two' },
    { title: 'another page’s ordinary write replaces the draft', writes: [[{ tab: 'a', edits: 9 }, 'a'], [{ tab: 'b', edits: 1 }, 'b']], answers: [true, true], kept: 'b' },
    { title: 'a claim takes a free slot', writes: [[{ tab: 'a', post: 'a1', edits: 1 }, 'mine', { ifFree: true }]], answers: [true], kept: 'mine' },
    { title: 'a claim never takes another page’s draft', writes: [[{ tab: 'a', post: 'a1', edits: 1 }, 'first'], [{ tab: 'b', post: 'b1', edits: 7 }, 'second', { ifFree: true }]], answers: [true, false], kept: 'first' },
    { title: 'a claim never takes another post’s draft of the same page', writes: [[{ tab: 'a', post: 'a1', edits: 1 }, 'first post'], [{ tab: 'a', post: 'a2', edits: 5 }, 'second post', { ifFree: true }]], answers: [true, false], kept: 'first post' },
    { title: 'a claim over the post’s own draft writes', writes: [[{ tab: 'a', post: 'a1', edits: 1 }, 'one', { ifFree: true }], [{ tab: 'a', post: 'a1', edits: 2 }, 'two', { ifFree: true }]], answers: [true, true], kept: 'two' },
    { title: 'a late claim of the post’s own older work is refused as older', writes: [[{ tab: 'a', post: 'a1', edits: 4 }, 'newer'], [{ tab: 'a', post: 'a1', edits: 2 }, 'older', { ifFree: true }]], answers: [true, false], kept: 'newer' },
    {
      title: 'replayed work yields to a draft another page saved after it was taken',
      writes: [[{ tab: 'b', edits: 1 }, 'saved later'], [{ tab: 'a', edits: 4, at: T0 - 1 }, 'replayed', { rescue: true }]],
      answers: [true, false], kept: 'saved later'
    },
    { title: 'replayed work replaces a draft saved before it was taken', writes: [[{ tab: 'b', edits: 1 }, 'older'], [{ tab: 'a', edits: 4, at: T0 + 1 }, 'replayed', { rescue: true }]], answers: [true, true], kept: 'replayed' },
    { title: 'replayed work with as many edits as the landed save writes the same work again', writes: [[{ tab: 'a', edits: 6 }, 'landed'], [{ tab: 'a', edits: 6, at: T0 + 9 }, 'replayed', { rescue: true }]], answers: [true, true], kept: 'replayed' },
    { title: 'replayed work older than the page’s landed save is refused', writes: [[{ tab: 'a', edits: 7 }, 'landed'], [{ tab: 'a', edits: 6, at: T0 + 9 }, 'replayed', { rescue: true }]], answers: [true, false], kept: 'landed' }
  ]
  for (const c of cases) {
    const { drafts, stored } = rig()
    const answers = []
    for (const [stamp, html, extra] of c.writes) {
      answers.push((await drafts.save('p', { doc: doc(html), meta: {}, stamp, ...extra })).saved)
    }
    assert.deepEqual(answers, c.answers, c.title)
    assert.equal(await stored('p'), c.kept, c.title)
  }
})

test('a publish removes only the draft its commit covers', async () => {
  const cases = [
    { title: 'the page’s draft from before the commit', during: null, before: [{ tab: 'a', edits: 2 }, 'old'], commit: { tab: 'a', edits: 3 }, kept: null },
    { title: 'a draft of work typed while the commit ran stays', during: [{ tab: 'a', edits: 4 }, 'typed mid-publish'], commit: { tab: 'a', edits: 3 }, kept: 'typed mid-publish' },
    { title: 'a late autosave of older work is covered and goes', during: [{ tab: 'a', edits: 2 }, 'late but older'], commit: { tab: 'a', edits: 3 }, kept: null },
    { title: 'another page’s draft saved while the commit ran stays', during: [{ tab: 'b', edits: 1 }, 'other tab'], commit: { tab: 'a', edits: 3 }, kept: 'other tab' },
    { title: 'an unstamped draft saved while the commit ran stays', during: [null, 'unstamped'], commit: null, kept: 'unstamped' },
    { title: 'an unstamped draft from before the commit goes', before: [null, 'unstamped old'], commit: null, kept: null }
  ]
  for (const c of cases) {
    let r = null
    const during = c.during
    r = rig({
      publishBlocks: async slug => {
        r.tick(500)
        if (during) await r.drafts.save(slug, { doc: doc(during[1]), meta: {}, ...(during[0] ? { stamp: during[0] } : {}) })
        return { slug, url: `/blog/${slug}/`, commit: 'c1' }
      }
    })
    if (c.before) {
      await r.drafts.save('p', { doc: doc(c.before[1]), meta: {}, ...(c.before[0] ? { stamp: c.before[0] } : {}) })
      r.tick(10)
    }
    const result = await r.drafts.publish('p', { doc: doc('committed'), meta: {}, ...(c.commit ? { stamp: c.commit } : {}) })
    assert.equal(result.commit, 'c1', c.title)
    assert.equal(await r.stored('p'), c.kept, c.title)
  }
})

test('the untitled slot never reaches the post operations', async () => {
  const asked = []
  const storage = makeIdbStorage(new IDBFactory())
  const posts = { getPost: async s => { asked.push(s); return null }, getPostBlocks: async s => { asked.push(s); return null } }
  const drafts = makeBlockDrafts({ storage, posts, now: () => at(0) })
  await assert.rejects(drafts.read('__untitled__'), { status: 404 })
  await drafts.save('__untitled__', { doc: doc('kept'), meta: {} })
  assert.equal((await drafts.read('__untitled__')).publishedAt, null)
  assert.deepEqual(asked, [])
})
