// The publish flow in Chromium on the real editor, over the real core, its
// route table, Chromium's IndexedDB and the fake GitHub: what a publish commits (parsed with js-yaml,
// rendered with markdown-it), the check gate of Publish and Schedule, the
// schedule's hidden draft, take-down and republish, delete, and an edit typed
// while a slow publish runs.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { load as loadYaml } from 'js-yaml'
import MarkdownIt from 'markdown-it'
import { startBrowser } from './harness.js'
import { editorProbeRoute, openEditorPage, storedDraft, READY_SETTINGS } from './real-editor.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

const POSTS = 'src/content/blog'
let b, fake

before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  b = await startBrowser({ route: editorProbeRoute() })
  await fake.routeContext(b.context)
})
after(async () => { await b?.close() })

// The studio page with its real editor, started on a new post; `slug` opens that post instead.
async function openEditor (slug) {
  const page = await openEditorPage(b)
  const opened = await page.evaluate(slug => (slug ? window.openBlockEditor(slug) : window.startNewPost()), slug)
  assert.equal(opened, true)
  return page
}

const inPage = (page, fn, arg) => page.evaluate(fn, arg)
const screenLog = page => inPage(page, () => window.__log)
const editorState = page => inPage(page, () => {
  const { editor } = window.__editor
  return { slug: editor.currentSlug, meta: { ...editor.meta }, save: document.getElementById('editorStatus').dataset.save }
})

// The author types the title, then the body into the post's first text block.
async function typePost (page, title, body) {
  await page.click('#editorTitle')
  await page.keyboard.type(title)
  await page.click('#blockList .be-ce')
  for (const part of [body].flat()) {
    if (part === 'BOLD') await page.keyboard.press('Control+b')
    else await page.keyboard.type(part)
  }
}

function postFile (slug) {
  const text = fake.readFile('ada', 'blog', `${POSTS}/${slug}.md`)
  if (text === null || text === undefined) return null
  const m = /^---\n([\s\S]*?)\n---\n([\s\S]*)$/.exec(text)
  assert.ok(m, `front matter block in ${slug}.md`)
  return { data: loadYaml(m[1]), body: m[2], html: new MarkdownIt({ html: true }).render(m[2]) }
}

const commitCount = () => fake.commitsOf('ada', 'blog').length
const until = (page, fn, arg) => page.waitForFunction(fn, arg)

test('a typed post is published as one commit whose files parse and render, with a silent snapshot', async () => {
  const cases = [
    { title: 'Night walks', body: ['The city at ', 'BOLD', 'night', 'BOLD', ' & the river.'], description: 'The city at night & the river.', live: false, label: 'Saved as draft', notice: 'Saved as draft (not yet live on your site).', button: 'Save as draft anyway', line: /hidden draft, not yet live on your site/ },
    { title: 'Harbour lights', body: 'Boats and gulls.', description: 'Boats and gulls.', live: true, label: 'Published live', notice: 'Published live → harbour-lights', button: 'Publish live anyway', line: /^Publishing puts this post live on your site\.$/ }
  ]
  for (const c of cases) {
    const page = await openEditor()
    await typePost(page, c.title, c.body)
    if (c.live) {
      await page.click('#editorRail [data-draft="false"]')
      await inPage(page, () => window.toggleMetaTag('travel'))
    }
    const before = commitCount()
    await page.click('#editorPublishBtn')
    await page.locator('#prepublishPanel').waitFor({ state: 'visible' })
    const panel = await inPage(page, () => ({
      title: document.getElementById('ppTitle').textContent,
      button: document.getElementById('ppPublish').hidden ? null : document.getElementById('ppPublish').textContent,
      items: [...document.querySelectorAll('#ppBody .pp-item')].map(li => li.textContent.trim()),
      score: document.querySelector('#ppBody .pp-score')?.textContent,
      line: document.querySelector('#ppBody [data-role="commit"]')?.textContent,
      publishBusy: document.getElementById('editorPublishBtn').disabled
    }))
    // No description: the first line stands in, which the check warns about.
    // The button and its line name the status the commit carries.
    assert.equal(panel.button, c.button, c.title)
    assert.match(panel.line, c.line)
    assert.equal(await page.locator('#ppPublish').isVisible(), true)
    assert.match(panel.title, /^\d+ things? to check$/)
    assert.ok(panel.items.every(t => t.startsWith('⚠️')), 'warnings only')
    assert.match(panel.score, /^Score \d+$/)
    assert.equal(panel.publishBusy, false, 'the panel, not the button, holds the decision')
    await page.click('#ppPublish')
    await until(page, label => window.__log.includes(`status: ${label}`), c.label)
    await until(page, () => !document.getElementById('editorPublishBtn').disabled)

    const slug = (await editorState(page)).slug
    assert.equal(commitCount(), before + 1, 'exactly one commit')
    assert.equal(fake.commitsOf('ada', 'blog')[0].message, `studio: publish ${slug}`)
    const post = postFile(slug)
    assert.equal(post.data.title, c.title)
    assert.equal(post.data.description, c.description)
    assert.equal(post.data.draft, c.live ? undefined : true)
    assert.equal(Object.hasOwn(post.data, 'publishAt'), false)
    assert.match(post.html, c.live ? /<p>Boats and gulls\.<\/p>/ : /<p>The city at <strong>night<\/strong> &amp; the river\.<\/p>/)
    const sidecar = JSON.parse(fake.readFile('ada', 'blog', `${POSTS}/_blocks/${slug}.json`))
    assert.equal(sidecar.blocks.length, 1)
    assert.ok((await screenLog(page)).includes(`toast: ${c.notice}`))
    assert.equal((await editorState(page)).save, 'saved')
    // The local draft is gone and the committed state is the newest snapshot.
    // The snapshot is not awaited by the flow; wait for it to land.
    const after = await inPage(page, async slug => {
      await Promise.all(window.__snapshots)
      const { versions } = await window.__studioApi(`/posts/${slug}/versions`)
      const blocks = await window.__studioApi(`/posts/${slug}/blocks`)
      return { label: versions[0]?.label, metaTitle: versions[0]?.meta?.title, source: blocks.source }
    }, slug)
    assert.deepEqual(after, { label: c.label, metaTitle: c.title, source: 'sidecar' })
    await page.close()
  }
})

test('an error in the check blocks publishing and scheduling', async () => {
  const page = await openEditor()
  await typePost(page, 'Broken widget', 'Intro.')
  await inPage(page, () => window.addBlock('image'))
  const before = commitCount()

  await page.click('#editorPublishBtn')
  await page.locator('#prepublishPanel').waitFor({ state: 'visible' })
  const shown = await inPage(page, () => ({
    title: document.getElementById('ppTitle').textContent,
    publish: document.getElementById('ppPublish').hidden,
    first: document.querySelector('#ppBody .pp-item').textContent
  }))
  assert.equal(shown.title, '1 issue to fix')
  assert.equal(shown.publish, true, 'no publish button while there are errors')
  assert.equal(shown.first, '⛔ Image block has no image. (block 2)')
  await page.click('#ppCancel')

  await page.click('#editorScheduleBtn')
  await page.locator('#schedulePanel').waitFor({ state: 'visible' })
  await page.click('#schConfirm')
  await page.locator('#prepublishPanel').waitFor({ state: 'visible' })
  assert.equal(await page.locator('#schedulePanel').isVisible(), false)
  assert.equal(await page.locator('#ppPublish').isVisible(), false)
  assert.equal(commitCount(), before, 'nothing committed')
  await page.clock.runFor(1200)
  assert.equal((await storedDraft(page, (await editorState(page)).slug)).source, 'draft', 'the edits keep a pending save')
  await page.close()
})

test('scheduling commits a hidden draft with the UTC go-live time; a past time is refused', async () => {
  const page = await openEditor()
  await typePost(page, 'Spring list', 'Seeds to sow.')
  await page.click('#editorScheduleBtn')
  await page.locator('#schedulePanel').waitFor({ state: 'visible' })
  assert.equal(await page.locator('#schConfirm').textContent(), 'Schedule')

  const past = await inPage(page, () => {
    const d = new Date(Date.now() - 60000)
    const p = n => String(n).padStart(2, '0')
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`
  })
  const before = commitCount()
  await page.locator('#schWhen').fill(past)
  await page.click('#schConfirm')
  assert.equal(await page.locator('#schHint').textContent(), 'Pick a time in the future (a past time would publish on the next Action run).')

  await page.locator('#schWhen').fill('2031-06-01T09:30')
  await page.click('#schConfirm')
  await until(page, () => window.__log.some(l => l.startsWith('toast: Scheduled for ')))
  const expected = await inPage(page, () => new Date(2031, 5, 1, 9, 30).toISOString())
  const slug = (await editorState(page)).slug
  assert.equal(commitCount(), before + 1)
  assert.equal(fake.commitsOf('ada', 'blog')[0].message, `studio: schedule ${slug} for ${expected}`)
  const post = postFile(slug)
  assert.equal(post.data.draft, true)
  assert.equal(post.data.publishAt, expected)
  assert.match(expected, /Z$/)
  const state = await inPage(page, () => ({ draft: window.__editor.editor.meta.draft, at: window.__editor.editor.meta.publishAt, hidden: document.getElementById('schedulePanel').hidden, busy: document.getElementById('schConfirm').disabled }))
  assert.deepEqual(state, { draft: true, at: expected, hidden: true, busy: false })
  assert.ok((await screenLog(page)).includes('status: Scheduled'))

  // Opening again offers Reschedule, seeded with the go-live time.
  await page.click('#editorScheduleBtn')
  assert.equal(await page.locator('#schConfirm').textContent(), 'Reschedule')
  assert.equal(await page.locator('#schWhen').inputValue(), '2031-06-01T09:30')
  await page.keyboard.press('Escape')
  assert.equal(await page.locator('#schedulePanel').isVisible(), false)
  await page.close()
})

test('take-down and republish flip the post’s draft flag in one commit each', async () => {
  const page = await openEditor('trip')
  await page.click('#editorRail [data-draft="false"]')
  for (const step of [
    { ok: 'Take down', danger: true, draft: true, notice: 'Taken down', message: 'studio: take down trip' },
    { ok: 'Republish', danger: false, draft: false, notice: 'Republished', message: 'studio: republish trip' }
  ]) {
    await page.click('#editorRail [data-rail="takedown"]')
    await page.locator('#brixDlg').waitFor({ state: 'visible' })
    assert.equal(await page.locator('#hdOk').textContent(), step.ok)
    assert.equal(await page.locator('#hdOk').evaluate(b => b.classList.contains('danger')), step.danger)
    await page.click('#hdOk')
    await until(page, notice => window.__log.includes(`toast: ${notice}`), step.notice)
    assert.equal(fake.commitsOf('ada', 'blog')[0].message, step.message)
    assert.equal(postFile('trip').data.draft, step.draft || undefined, 'a live post carries no draft key')
    assert.equal((await editorState(page)).meta.draft, step.draft)
  }
  await page.close()

  // A post that was never published has nothing on the site to flip.
  const fresh = await openEditor()
  await typePost(fresh, 'Not yet out', 'Draft words.')
  await until(fresh, () => window.__editor.editor.currentSlug)
  const before = commitCount()
  await fresh.click('#editorRail [data-rail="takedown"]')
  await fresh.locator('#brixDlg').waitFor({ state: 'visible' })
  await fresh.click('#hdOk')
  await until(fresh, () => window.__log.includes('toast: This post isn’t on your site yet — publish it first.'))
  assert.equal(await fresh.locator('#errOverlay').isVisible(), false)
  assert.equal(commitCount(), before)
  await fresh.close()
})

test('delete: a published post leaves the site, one already missing counts as done, a never-published one is discarded on this device', async () => {
  fake.writeFiles('ada', 'blog', { [`${POSTS}/gone.md`]: '---\ntitle: "Gone"\n---\n\nText.\n', [`${POSTS}/kept.md`]: '---\ntitle: "Kept"\n---\n\nText.\n' })
  const cases = [
    { slug: 'kept', question: 'Permanently delete this post from the live site?', notice: 'Deleted', commits: 1, writes: true },
    // Removed by another writer (its own commit) after the question: the local draft must not outlive it.
    { slug: 'gone', edit: ', edited here', removeAfterAsking: true, question: 'Permanently delete this post from the live site?', notice: 'Already deleted', commits: 1, writes: false },
    { title: 'Only here', body: 'Never published.', question: 'Discard this draft?', text: 'It was never published, so it exists only on this device. A copy is kept in its version history.', notice: 'Draft discarded', commits: 0, writes: false, snapshot: 'Never published.' }
  ]
  for (const c of cases) {
    const page = await openEditor(c.slug)
    if (c.title) {
      await typePost(page, c.title, c.body)
      await until(page, () => window.__editor.editor.currentSlug)
    }
    if (c.edit) {
      await page.click('#editorTitle')
      await page.keyboard.press('End')
      await page.keyboard.type(c.edit)
    }
    await page.clock.runFor(1200)
    await until(page, () => document.getElementById('editorStatus').dataset.save === 'saved')
    const slug = (await editorState(page)).slug
    assert.equal((await storedDraft(page, slug)).source === 'draft', Boolean(c.edit || c.title), `${slug}: local draft`)
    // The rail offers its post actions as soon as the post has a slug.
    assert.equal(await page.locator('#editorRail [data-rail="delete"]').isVisible(), true, `${slug}: Delete is offered`)
    const before = commitCount()
    fake.clearRequests()
    await page.click('#editorRail [data-rail="delete"]')
    await page.locator('#brixDlg').waitFor({ state: 'visible' })
    const asked = await inPage(page, () => ({ title: document.getElementById('hdTitle').textContent, text: document.getElementById('hdText')?.textContent ?? '' }))
    assert.equal(asked.title, c.question, slug)
    if (c.text) assert.equal(asked.text, c.text)
    if (c.removeAfterAsking) fake.writeFiles('ada', 'blog', { [`${POSTS}/${slug}.md`]: null })
    await page.click('#hdOk')
    await until(page, notice => window.__log.includes(`toast: ${notice}`), c.notice)
    // Nothing is left to autosave under the deleted slug.
    await page.clock.runFor(1200)
    const after = await inPage(page, async slug => {
      await Promise.all(window.__snapshots)
      return {
        slug: window.__editor.editor.currentSlug,
        posts: document.getElementById('v-posts').classList.contains('on'),
        busy: document.querySelector('#editorRail [data-rail="delete"]').disabled,
        draft: await window.__studioApi(`/posts/${slug}/blocks`).then(a => a.source, e => e.status),
        kept: (await window.__studioApi(`/posts/${slug}/versions`)).versions.map(v => [v.label, v.doc.blocks.at(-1)?.html])
      }
    }, slug)
    assert.deepEqual({ ...after, kept: undefined }, { slug: null, posts: true, busy: false, draft: 404, kept: undefined }, slug)
    if (c.snapshot) assert.deepEqual(after.kept[0], ['Local draft before discard', c.snapshot])
    assert.equal(postFile(slug), null)
    assert.equal(commitCount(), before + c.commits, `${slug}: commits`)
    if (!c.writes) assert.deepEqual(fake.requests.filter(r => r.method !== 'GET').map(r => `${r.method} ${r.route}`), [], `${slug}: nothing written to GitHub`)
    await page.close()
  }
})

test('text typed while a slow publish runs stays unsaved and is autosaved after it', async () => {
  const page = await openEditor()
  await typePost(page, 'Slow tide', 'First version.')
  let release
  const gate = new Promise(resolve => { release = resolve })
  let held = false
  const off = fake.onRequest(async r => {
    if (r.method === 'PATCH' && r.route.includes('/git/refs/')) {
      held = true
      await gate
    }
  })
  try {
    await page.click('#editorPublishBtn')
    await page.locator('#prepublishPanel').waitFor({ state: 'visible' })
    await page.click('#ppPublish')
    await until(page, () => window.__log.includes('status: Publishing…'))
    while (!held) await new Promise(resolve => setImmediate(resolve))
    assert.equal(await page.locator('#editorPublishBtn').isDisabled(), true, 'busy while the commit runs')
    await page.click('#blockList .be-ce')
    await page.keyboard.press('Control+a')
    await page.keyboard.type('Second version, typed mid-publish.')
    release()
    await until(page, () => !document.getElementById('editorPublishBtn').disabled)
  } finally {
    off()
    release()
  }
  const slug = (await editorState(page)).slug
  assert.match(postFile(slug).body, /First version\./, 'the commit holds what was sent')
  const state = await inPage(page, () => ({ save: document.getElementById('editorStatus').dataset.save, last: window.__log.filter(l => !l.startsWith('toast')).at(-1) }))
  assert.deepEqual(state, { save: 'dirty', last: 'status: Unsaved changes' })
  await page.clock.runFor(1200)
  assert.deepEqual(await storedDraft(page, slug), { source: 'draft', html: 'Second version, typed mid-publish.' })
  await page.close()
})

test('the link check replaces the checking line, and a late answer after the panel closed changes nothing', async () => {
  const page = await openEditor()
  await typePost(page, 'Links', 'See this.')
  await inPage(page, () => {
    const E = window.__editor
    E.editor.doc.blocks[0].html = 'See <a href="https://example.org/a">this</a>.'
    E.markDirty()
    E.renderBlocks()
  })
  await page.click('#checkBtn')
  await page.locator('#prepublishPanel').waitFor({ state: 'visible' })
  await until(page, () => document.querySelector('#ppBody .pp-note') !== null)
  const answered = await inPage(page, () => ({
    checking: document.querySelector('#ppBody [data-role="checking"]'),
    note: document.querySelector('#ppBody .pp-note').textContent,
    groups: [...document.querySelectorAll('#ppBody .pp-group-name')].map(g => g.textContent),
    publish: document.getElementById('ppPublish').hidden
  }))
  assert.equal(answered.checking, null)
  assert.equal(answered.note, 'External-link reachability is not checked in this hosted app.')
  assert.equal(answered.groups.at(-1), 'External links')
  assert.equal(answered.publish, true, 'the review-only check offers no publish button')
  await page.click('#ppClose')

  // Hold the link check's read of the post list until the panel is closed.
  let release
  const gate = new Promise(resolve => { release = resolve })
  let lists = 0
  let held = false
  const off = fake.onRequest(async r => {
    if (r.method === 'GET' && r.route.endsWith('/contents/src/content/blog') && ++lists === 2) {
      held = true
      await gate
    }
  })
  try {
    await page.click('#checkBtn')
    await page.locator('#prepublishPanel').waitFor({ state: 'visible' })
    while (!held) await new Promise(resolve => setImmediate(resolve))
    await page.click('#ppCancel')
    release()
    await inPage(page, () => Promise.all(window.__lints))
  } finally {
    off()
    release()
  }
  const late = await inPage(page, () => ({ hidden: document.getElementById('prepublishPanel').hidden, checking: document.querySelector('#ppBody [data-role="checking"]')?.textContent.trim() ?? null, note: document.querySelector('#ppBody .pp-note') }))
  assert.deepEqual(late, { hidden: true, checking: 'Checking 1 link…', note: null })
  await page.close()
})
