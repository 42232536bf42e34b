// The router's own algorithms over a real IndexedDB (fake-indexeddb), the
// real settings accessor and, for the post routes, the real post operations
// over the fake GitHub.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { IDBFactory } from 'fake-indexeddb'
import { makeRouter } from '../../src/router/index.js'
import { makeIdbStorage } from '../../src/core/local/storage.js'
import { makeGithub } from '../../src/core/repo/github.js'
import { makePosts } from '../../src/core/repo/posts.js'
import { makeFakeGithub } from '../fakes/github.js'
import { makeRecordingDeps, configWith, PROFILE } from '../fixtures/router/fakes.js'
import { blogFiles, TRIP_DOC } from '../fixtures/router/blog.js'

const DOC = { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'Hello' }] }
const json = body => ({ method: 'POST', body: JSON.stringify(body) })

// A clock that moves one second per reading, so every record has its own time.
function ticking (start = Date.UTC(2025, 0, 1)) {
  let t = start
  return () => new Date((t += 1000))
}

function counter (prefix = 'u') {
  let n = 0
  return () => `${prefix}${String(++n).padStart(3, '0')}`
}

function localRouter ({ settings, now = ticking(), randomUUID = counter(), patch = () => {}, ...rest } = {}) {
  const storage = makeIdbStorage(new IDBFactory())
  const { deps, calls } = makeRecordingDeps({ storage, settings, ...rest })
  deps.storage = storage
  patch(deps)
  return { api: makeRouter(deps, { now, randomUUID }), storage, deps, calls }
}

test('snapshots: numbered per post, newest first, at most 20 kept', async () => {
  const { api, storage } = localRouter()
  await api('/posts/b/versions', json({ doc: DOC, label: 'Other post' }))
  await api('/posts/b/versions', json({ doc: DOC }))
  for (let i = 1; i <= 21; i++) await api('/posts/a/versions', json({ doc: DOC, label: `L${i}` }))

  const { versions } = await api('/posts/a/versions')
  assert.equal(versions.length, 20)
  assert.deepEqual(versions.map(v => v.seq), Array.from({ length: 20 }, (_, i) => 21 - i))
  assert.equal(versions.at(-1).label, 'L2', 'the 21st snapshot removed only the oldest')
  assert.ok(versions.every(v => v.slug === 'a' && v.id.startsWith('v-a-')))

  const other = await api('/posts/b/versions')
  assert.deepEqual(other.versions.map(v => [v.seq, v.label]), [[2, 'Snapshot'], [1, 'Other post']], 'snapshots of other posts are untouched')
  assert.equal((await storage.all('versions')).length, 22)
})

test('snapshots: order by seq, then time; a missing seq counts as 0', async () => {
  const { api, storage } = localRouter()
  const seed = [
    { id: 'v-a-1', slug: 'a', ts: '2025-01-01T00:00:03.000Z', label: 'no seq' },
    { id: 'v-a-2', slug: 'a', ts: '2025-01-01T00:00:01.000Z', seq: 4, label: 'seq 4, older' },
    { id: 'v-a-3', slug: 'a', ts: '2025-01-01T00:00:02.000Z', seq: 4, label: 'seq 4, newer' },
    { id: 'v-a-4', slug: 'a', ts: '2025-01-01T00:00:09.000Z', seq: 2, label: 'seq 2' }
  ]
  for (const v of seed) await storage.put('versions', v)
  const snap = await api('/posts/a/versions', json({ doc: DOC, meta: { title: 'T' } }))
  assert.equal(snap.seq, 5, 'one more than the largest seq, whatever the gaps')
  assert.deepEqual(snap.meta, { title: 'T' })
  const { versions } = await api('/posts/a/versions')
  assert.deepEqual(versions.map(v => v.label), ['Snapshot', 'seq 4, newer', 'seq 4, older', 'seq 2', 'no seq'])
})

test('snapshots: without a UUID source the id carries the time and the sequence', async () => {
  const now = () => new Date(1700000000000)
  const { api } = localRouter({ now, randomUUID: null })
  const first = await api('/posts/a/versions', json({ doc: DOC }))
  const second = await api('/posts/a/versions', json({ doc: DOC }))
  assert.equal(first.id, 'v-a-1700000000000-1')
  assert.equal(second.id, 'v-a-1700000000000-2')
})

test('ideas: newest first by creation time, else by id', async () => {
  const { api, storage } = localRouter()
  const seed = [
    { id: 'i-b', text: 'no time, id b' },
    { id: 'i-1', text: 'old', createdAt: '2024-01-01T00:00:00.000Z' },
    { id: 'i-2', text: 'new', createdAt: '2025-06-01T00:00:00.000Z' },
    { id: 'i-a', text: 'no time, id a' }
  ]
  for (const idea of seed) await storage.put('ideas', idea)
  // The ids "i-…" sort before any "2…" time text, so id-ordered ideas come last.
  assert.deepEqual((await api('/ideas')).map(i => i.text), ['no time, id b', 'no time, id a', 'new', 'old'])
})

test('ideas: a PUT under an unknown id creates it; a known one is overlaid', async () => {
  const { api } = localRouter()
  const made = await api('/ideas/i-new', { method: 'PUT', body: { text: '  Fresh  ', tags: 'not a list', colour: 'red' } })
  assert.deepEqual(made, { id: 'i-new', text: 'Fresh', tags: [], colour: 'red' })

  const posted = await api('/ideas', json({ text: ' Kept ', tags: ['a'], extra: 'dropped' }))
  assert.deepEqual(Object.keys(posted).sort(), ['createdAt', 'id', 'tags', 'text'])
  const updated = await api(`/ideas/${posted.id}`, { method: 'PUT', body: { tags: ['b'], id: 'i-other' } })
  assert.deepEqual(updated, { ...posted, tags: ['b'] }, 'the id comes from the path and untouched fields stay')
  assert.equal((await api('/ideas')).length, 2)
  assert.deepEqual(await api(`/ideas/${posted.id}`, { method: 'DELETE' }), { deleted: posted.id })
  assert.deepEqual((await api('/ideas')).map(i => i.id), ['i-new'])
})

test('social drafts: by id descending; a PUT replaces the whole record', async () => {
  const { api } = localRouter({ randomUUID: counter('') })
  const a = await api('/drafts', json({ text: 'first', platform: 'x' }))
  const b = await api('/drafts', json({ text: 'second' }))
  await api('/drafts', json({ id: 'd-zzz', text: 'named' }))
  assert.deepEqual((await api('/drafts')).map(d => d.id), ['d-zzz', b.id, a.id])
  await api(`/drafts/${a.id}`, { method: 'PUT', body: { text: 'edited' } })
  assert.deepEqual((await api('/drafts')).find(d => d.id === a.id), { id: a.id, text: 'edited' })
})

test('saved shapes: named “Shape” unless given, listed by id descending', async () => {
  const { api } = localRouter()
  const one = await api('/figures/shapes', json({ viewBox: [10, 10], strokes: [] }))
  const two = await api('/figures/shapes', json({ name: 'Wave', viewBox: [20, 10], strokes: [[[0, 0], [1, 1]]] }))
  assert.equal(one.name, 'Shape')
  assert.deepEqual((await api('/figures/shapes')).shapes.map(s => s.name), ['Wave', 'Shape'])
  await api(`/figures/shapes/${two.id}`, { method: 'DELETE' })
  assert.deepEqual((await api('/figures/shapes')).shapes.map(s => s.id), [one.id])
})

test('AI settings: a key always belongs to the active provider', async t => {
  const stored = { aiProvider: 'openai', aiKey: 'sk-old', aiModel: 'gpt-4o' }
  const cases = [
    { title: 'same provider without a key keeps the key', body: { default: 'openai', providers: { openai: {} } }, expect: { aiProvider: 'openai', aiKey: 'sk-old', aiModel: 'gpt-4o' } },
    { title: 'a new provider without a key clears the key', body: { default: 'google', providers: { google: { model: 'gemini-flash-latest' } } }, expect: { aiProvider: 'google', aiKey: '', aiModel: 'gemini-flash-latest' } },
    { title: 'a new provider with a key stores it', body: { default: 'groq', providers: { groq: { apiKey: ' gsk-1 ' } } }, expect: { aiProvider: 'groq', aiKey: 'gsk-1', aiModel: 'gpt-4o' } },
    { title: 'a blank key is no key', body: { default: 'openai', providers: { openai: { apiKey: '   ' } } }, expect: { aiProvider: 'openai', aiKey: 'sk-old', aiModel: 'gpt-4o' } },
    { title: 'only the entry of the default provider applies', body: { default: 'anthropic', providers: { openai: { apiKey: 'sk-other' } } }, expect: { aiProvider: 'anthropic', aiKey: '', aiModel: 'gpt-4o' } },
    { title: 'an empty model means the provider’s default', body: { default: 'openai', providers: { openai: { model: '' } } }, expect: { aiProvider: 'openai', aiKey: 'sk-old', aiModel: '' } },
    { title: 'a body without a provider keeps provider and key', body: { providers: { openai: { model: 'gpt-5' } } }, expect: { aiProvider: 'openai', aiKey: 'sk-old', aiModel: 'gpt-5' } }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      const { api, deps } = localRouter({ settings: { ...stored, ghOwner: 'ada' } })
      const status = await api('/settings/ai', { method: 'PUT', body: c.body })
      const after = deps.config.all()
      assert.deepEqual({ aiProvider: after.aiProvider, aiKey: after.aiKey, aiModel: after.aiModel }, c.expect)
      assert.equal(after.ghOwner, 'ada', 'other settings survive')
      assert.deepEqual(status.providers[c.expect.aiProvider].configured, c.expect.aiKey !== '')
      assert.equal(status.default, c.expect.aiProvider)
    })
  }
})

test('profile: a PUT merges field by field; a read gives the questions', async () => {
  const { api, deps } = localRouter({ settings: { profile: { name: 'Ada', role: 'engineer' } } })
  assert.deepEqual(await api('/settings/profile', { method: 'PUT', body: { profile: { role: 'writer', voiceNotes: 'dry' } } }), {
    ok: true,
    profile: { name: 'Ada', role: 'writer', voiceNotes: 'dry' }
  })
  await api('/settings/profile', { method: 'PUT', body: { writesAbout: 'engines' } })
  assert.deepEqual(deps.config.getProfile(), { name: 'Ada', role: 'writer', voiceNotes: 'dry', writesAbout: 'engines' })
  const read = await api('/settings/profile')
  assert.equal(read.profile.writesAbout, 'engines')
  assert.ok(Array.isArray(read.questions))
  const { api: fresh } = localRouter({ settings: {} })
  assert.equal((await fresh('/settings/profile')).profile, null)
})

test('voice samples are read once per route table, failure included', async () => {
  const { api, calls } = localRouter()
  await api('/ai/draft', json({ idea: 'a' }))
  await api('/draft', json({ idea: 'b' }))
  assert.equal(calls.filter(([name]) => name === 'posts.listPosts').length, 1)
  assert.deepEqual(calls.at(-1)[1].voicePosts, calls.find(([n]) => n === 'studio.draftPost')[1].voicePosts)

  const failing = localRouter({ failing: ['posts.getPost'] })
  await failing.api('/ai/draft', json({ idea: 'a' }))
  await failing.api('/expand', json({ idea: 'a' }))
  assert.equal(failing.calls.filter(([name]) => name === 'posts.listPosts').length, 1)
  assert.deepEqual(failing.calls.find(([n]) => n === 'studio.expandToBlog')[1].voicePosts, [])
})

test('the partner context is gathered on the first turn and kept; a failed one is not', async () => {
  const { api, calls, storage } = localRouter()
  const first = await api('/partner/turn', json({ message: 'Start' }))
  await api('/partner/turn', json({ sessionId: first.sessionId, message: 'More' }))
  assert.equal(calls.filter(([name]) => name === 'partner.gatherContext').length, 1)
  const stored = await storage.get('partner', first.sessionId)
  assert.equal(stored.id, first.sessionId)
  assert.match(stored.updatedAt, /^\d{4}-\d\d-\d\dT/)

  const flaky = localRouter({ failing: ['partner.gatherContext'] })
  await assert.rejects(flaky.api('/partner/turn', json({ message: 'x' })), { status: 502 })
  await assert.rejects(flaky.api('/partner/turn', json({ message: 'y' })), { status: 502 })
  assert.equal(flaky.calls.filter(([name]) => name === 'partner.gatherContext').length, 2)
})

test('conversations: what is stored is what the thread parser leaves', async () => {
  // A parser that keeps only well-formed turns, as the real one does.
  const parseThread = text => {
    const t = JSON.parse(text)
    return { v: 1, mode: t.mode === 'chat' ? 'chat' : 'doc', turns: (t.turns || []).filter(x => typeof x.text === 'string'), scratch: [] }
  }
  const { api, storage } = localRouter({ patch: deps => { deps.thread.parseThread = parseThread } })
  await api('/thread/my-post', { method: 'PUT', body: { v: 1, mode: 'chat', turns: [{ text: 'ok' }, { text: 7 }], id: 'elsewhere' } })
  assert.deepEqual(await storage.get('threads', 'my-post'), { id: 'my-post', v: 1, mode: 'chat', turns: [{ text: 'ok' }], scratch: [] })
  assert.deepEqual(await api('/thread/my-post'), { v: 1, mode: 'chat', turns: [{ text: 'ok' }], scratch: [] })
  assert.deepEqual(await api('/thread/my-post', { method: 'DELETE' }), { ok: true })
  assert.equal(await api('/thread/my-post'), null)
})

function blogRouter () {
  const fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: 'ghp_ada' })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  const gh = makeGithub({ owner: 'ada', repo: 'blog', branch: 'main', token: 'ghp_ada' }, fake.fetch)
  const storage = makeIdbStorage(new IDBFactory())
  const posts = makePosts(gh, { now: () => new Date('2025-03-04T10:00:00.000Z') })
  const api = makeRouter({ posts, storage, gh, config: configWith({ profile: PROFILE }) }, { now: ticking(), randomUUID: counter() })
  return { api, fake, storage }
}

test('block drafts over the real post operations: draft first, then the published post', async () => {
  const { api, fake, storage } = blogRouter()
  const published = await api('/posts/trip/blocks')
  assert.equal(published.source, 'sidecar')
  assert.deepEqual(published.doc.blocks.map(b => b.id), TRIP_DOC.blocks.map(b => b.id))
  assert.equal((await api('/posts/notes/blocks')).source, 'legacy')

  assert.deepEqual(await api('/posts/trip/blocks', { method: 'PUT', body: JSON.stringify({ doc: DOC, meta: { title: 'Trip, edited' } }) }), { slug: 'trip', saved: true })
  const draft = await api('/posts/trip/blocks')
  assert.equal(draft.source, 'draft')
  assert.deepEqual(draft.doc, DOC)
  assert.deepEqual(draft.data, { title: 'Trip, edited' })
  assert.equal(draft.publishedAt, '2024-03-01')
  assert.match(draft.draftSavedAt, /^2025-01-01T/)

  // A document the validator refuses publishes nothing and keeps the draft.
  const bad = { version: 1, blocks: [{ id: 'x', type: 'image', file: '../evil.jpg', base64: 'AA' }] }
  await assert.rejects(api('/posts/trip/publish', json({ doc: bad, meta: { title: 'Trip' } })), { status: 400 })
  assert.ok(await storage.get('blockdrafts', 'trip'))

  const before = fake.commitsOf('ada', 'blog').length
  const result = await api('/posts/trip/publish', json({ doc: DOC, meta: { title: 'Trip, edited', date: '2024-03-01' } }))
  assert.equal(result.url, '/blog/trip/')
  assert.equal(fake.commitsOf('ada', 'blog').length, before + 1)
  assert.equal(await storage.get('blockdrafts', 'trip'), null, 'a successful publish removes the draft')
  assert.equal((await api('/posts/trip/blocks')).source, 'sidecar')
})

test('block drafts: a draft of an unpublished slug, and a slug with neither', async () => {
  const { api } = blogRouter()
  await api('/posts/a%2Fb/blocks', { method: 'PUT', body: { doc: DOC } })
  const draft = await api('/posts/a%2Fb/blocks')
  assert.equal(draft.source, 'draft')
  assert.equal(draft.publishedAt, null, 'a slug GitHub refuses counts as unpublished')
  assert.deepEqual(draft.data, {})
  await assert.rejects(api('/posts/never-written/blocks'), { status: 404 })
  assert.deepEqual(await api('/posts/a%2Fb/blocks', { method: 'DELETE' }), { slug: 'a/b', discarded: true })
  await assert.rejects(api('/posts/a%2Fb/blocks'), { status: 400, code: 'BAD_SLUG' })
})

test('check and lint over the real checker: known slugs come from the posts list', async () => {
  const { api, fake } = blogRouter()
  const doc = { version: 1, blocks: [{ id: 'b1', type: 'text', html: '<a href="/blog/trip/">a</a> <a href="/blog/ghost/">b</a> <a href="https://x.example/">c</a>' }] }
  const check = await api('/posts/new/check', json({ doc, meta: { title: 'New' } }))
  const links = check.polish.find(g => g.group === 'Internal links')
  assert.equal(links.level, 'amber')
  assert.deepEqual(links.items, ['/blog/ghost/ — no post with that slug.'])

  const lint = await api('/posts/lint', json({ doc, meta: { title: 'New' }, slug: 'new' }))
  assert.deepEqual(lint.polish.at(-1), { group: 'External links', level: 'green', items: ['1 external link — reachability isn\'t checked in this hosted app.'] })
  assert.equal(lint.externalChecked, 0)
  assert.equal(lint.externalSkipped, true)

  fake.failNext({ status: 500 })
  const offline = await api('/posts/new/check', json({ doc, meta: { title: 'New' } }))
  assert.deepEqual(offline.polish.find(g => g.group === 'Internal links').items, ['2 internal links found (run the link check to validate).'])
})
