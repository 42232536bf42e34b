// A bounded random walk of an author through the real editor in Chromium,
// against the fake GitHub answering each request after a random delay:
// typing, new posts, titles, switching posts, Back, publishing, reloading and
// the passing of time, chosen by a seeded generator, so a failure replays
// with the same seed (QUIRELLE_STRESS_SEED, QUIRELLE_STRESS_STEPS). Every post
// starts its first line with a tag ("P3"), and every word the author saw land
// on screen must end up in a stored copy of the post it was typed into (a
// local draft, the untitled slot or the published sidecar), and in no other.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser } from './harness.js'
import { editorProbeRoute, openEditorPage, waitReady, READY_SETTINGS } from './real-editor.js'
import { makeFakeGithub } from '../fakes/github.js'
import { blogFiles } from '../fixtures/router/blog.js'

const SEED = Number(process.env.QUIRELLE_STRESS_SEED || 26027)
const STEPS = Number(process.env.QUIRELLE_STRESS_STEPS || 70)
const MAX_DELAY_MS = 120
// A click that finds a question in the way gives up quickly.
const QUICK = { timeout: 2000 }

// mulberry32: small, fast, and the same sequence for the same seed everywhere.
function makeRandom (seed) {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

let b, fake

before(async () => {
  fake = makeFakeGithub()
  fake.addUser({ login: 'ada', token: READY_SETTINGS.ghToken })
  fake.addRepo({ owner: 'ada', name: 'blog', files: blogFiles() })
  const delay = makeRandom(SEED ^ 0x5eed)
  fake.delayEach(() => delay() * MAX_DELAY_MS)
  b = await startBrowser({ route: editorProbeRoute() })
  await fake.routeContext(b.context)
})
after(async () => { await b?.close() })

const TAG = /^(P\d+)\b/
const textOf = html => String(html ?? '').replace(/<[^>]*>/g, ' ').replace(/&nbsp;/g, ' ')
const tagOfDoc = doc => {
  const first = (doc?.blocks || []).find(x => x.type === 'text')
  return TAG.exec(textOf(first?.html).trim())?.[1] ?? null
}
const wordsOfDoc = doc => new Set((doc?.blocks || []).flatMap(x => textOf(x.html ?? x.text).split(/\s+/)).filter(Boolean))

// What the author sees: the editor's view, whether it takes input, the tag of
// the post on screen, the title and the indicator.
const look = page => page.evaluate(() => {
  const editorOpen = document.body.classList.contains('editor-open')
  const main = document.querySelector('#v-editor .ed-main')
  const first = document.querySelector('#blockList .be-ce')
  const shown = id => { const o = document.getElementById(id); return Boolean(o && !o.hidden) }
  return {
    editorOpen,
    editable: editorOpen && Boolean(main) && !main.closest('[inert]'),
    tag: /^(P\d+)\b/.exec((first?.textContent || '').trim())?.[1] ?? null,
    firstEmpty: Boolean(first) && (first.textContent || '').trim() === '',
    title: document.getElementById('editorTitle').value,
    status: document.getElementById('editorStatusText').textContent,
    overlays: ['recoverDlg', 'brixDlg', 'errOverlay', 'prepublishPanel', 'schedulePanel'].filter(shown),
    slug: window.__editor.editor.currentSlug,
    text: [...document.querySelectorAll('#blockList .be-ce')].map(e => e.textContent).join(' ')
  }
})

// Answer whatever question is up the way that keeps the author's work; an
// open pre-publish panel is published from when `publish` says so.
// A question can come up over another between the look and the click; the
// click then waits on a covered button, so it gives up soon and looks again.
async function answerQuestions (page, { publish = false } = {}) {
  for (let i = 0; i < 8; i++) {
    const { overlays } = await look(page)
    if (!overlays.length) return
    let button = null
    if (overlays.includes('recoverDlg')) button = '#recoverKeep'
    else if (overlays.includes('brixDlg')) button = '#hdCancel'
    else if (overlays.includes('errOverlay')) button = '#errClose'
    else if (overlays.includes('prepublishPanel')) button = publish && await page.locator('#ppPublish').isVisible() ? '#ppPublish' : '#ppCancel'
    else if (overlays.includes('schedulePanel')) button = '#schCancel'
    if (!button) return
    try {
      await page.click(button, { timeout: 10_000 })
    } catch (err) {
      if (err.name !== 'TimeoutError') throw err
    }
  }
}

// Every stored copy of every post: local drafts, the published sidecars and
// any rescued copy not yet stored.
async function storedCopies (page) {
  const local = await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('brix-studio')
    open.onerror = () => reject(open.error)
    open.onsuccess = () => {
      const read = open.result.transaction('blockdrafts').objectStore('blockdrafts').getAll()
      read.onsuccess = () => { open.result.close(); resolve(read.result.map(d => ({ where: `draft ${d.id}`, doc: d.doc }))) }
      read.onerror = () => reject(read.error)
    }
  }))
  const published = fake.listFiles('ada', 'blog')
    .filter(p => /^src\/content\/blog\/_blocks\/.+\.json$/.test(p))
    .map(p => ({ where: `published ${p}`, doc: JSON.parse(fake.readFile('ada', 'blog', p)) }))
  return [...local, ...published]
}

test(`a random walk of typing, switching, Back, publishing and reloading keeps every word in its post (seed ${SEED}, ${STEPS} steps)`, async () => {
  const random = makeRandom(SEED)
  const pick = list => list[Math.floor(random() * list.length)]
  const page = await openEditorPage(b)
  page.on('dialog', d => d.accept())
  const typed = [] // {word, tag}
  const slugs = new Map() // tag → slug, as seen
  const trail = []
  let posts = 0

  async function typeAtEnd (text) {
    await page.locator('#blockList .be-ce').last().click(QUICK)
    await page.keyboard.press('End')
    await page.keyboard.type(text)
  }

  const actions = {
    async new () {
      await page.evaluate(() => { window.startNewPost() })
    },
    async type (step) {
      const seen = await look(page)
      // Away from the editor, the author starts writing a new post.
      if (!seen.editorOpen) return actions.new()
      const word = `w${step}x${Math.floor(random() * 1000)}`
      if (!seen.editable) {
        // The author types anyway; nothing may be taken.
        await page.keyboard.type(` ${word}`)
        const after = await look(page)
        assert.ok(!after.text.includes(word) && !after.title.includes(word), `${word} was taken while the editor took no input`)
        return
      }
      if (!seen.tag) {
        // A post without its tag yet (words typed as it opened stay untracked) gets one in front.
        const tag = `P${++posts}`
        await page.locator('#blockList .be-ce').first().click(QUICK)
        await page.keyboard.press('Control+Home')
        await page.keyboard.type(seen.firstEmpty ? tag : `${tag} `)
        trail.push(`tag ${tag}`)
      }
      if (!(await look(page)).tag) return
      await typeAtEnd(` ${word}`)
      const after = await look(page)
      // Recorded against the post on screen, as the author saw it land.
      if (after.text.includes(word) && after.tag) typed.push({ word, tag: after.tag })
    },
    async title (step) {
      const seen = await look(page)
      if (!seen.editable || !seen.tag || seen.title) return
      await page.click('#editorTitle', QUICK)
      await page.keyboard.type(`Post ${seen.tag} ${step}`)
      // Leaving the field reserves the slug at once.
      if (random() < 0.6) await page.locator('#blockList .be-ce').last().click(QUICK)
    },
    async clock () {
      await page.clock.runFor(Math.floor(200 + random() * 1300))
    },
    async switch () {
      const known = [...slugs.values()]
      if (!known.length) return
      const slug = pick(known)
      await page.evaluate(slug => { window.openBlockEditor(slug) }, slug)
      trail.push(`open ${slug}`)
    },
    async back () {
      if (!(await look(page)).editorOpen) return
      await page.click('#editorBackBtn', QUICK)
    },
    async publish () {
      const seen = await look(page)
      if (!seen.editable || !seen.title.trim()) return
      // The check answers when GitHub does; a later step finds the panel.
      await page.click('#editorPublishBtn', QUICK)
    },
    async reload () {
      const seen = await look(page)
      // A post with neither title nor slug may have no slot of its own, and
      // the page says so before it closes; leaving it is the author's choice.
      if (seen.editorOpen && !seen.slug && !seen.title.trim()) return
      await page.reload()
      await waitReady(page)
    }
  }
  const weights = [['type', 8], ['new', 2], ['title', 2], ['clock', 3], ['switch', 2], ['back', 1], ['publish', 1], ['reload', 1]]
  const total = weights.reduce((n, [, w]) => n + w, 0)
  const choose = () => {
    let r = random() * total
    for (const [name, w] of weights) if ((r -= w) < 0) return name
    return 'type'
  }

  for (let step = 0; step < STEPS; step++) {
    const name = step === 0 ? 'new' : choose()
    trail.push(name)
    await answerQuestions(page, { publish: random() < 0.7 })
    try {
      await actions[name](step)
    } catch (err) {
      // A question came up between looking and acting: the next step answers it.
      if (err?.name !== 'TimeoutError') throw err
      trail.push('(interrupted)')
    }
    const seen = await look(page)
    if (process.env.QUIRELLE_STRESS_DEBUG) console.error(step, name, JSON.stringify({ ...seen, text: seen.text.slice(0, 60) }))
    if (seen.tag && seen.slug) slugs.set(seen.tag, seen.slug)
    // Let GitHub's slow answers interleave with the next step.
    await page.waitForTimeout(Math.floor(random() * 60))
  }

  // The author stops; the page finishes what it started. A post the page
  // says it cannot keep without a title gets one, as the label asks.
  for (let i = 0; i < 12; i++) {
    await answerQuestions(page)
    const asked = await look(page)
    if (asked.status === 'Unsaved · add a title to save' && asked.editable && !asked.title) {
      await page.click('#editorTitle', QUICK)
      await page.keyboard.type(`Post ${asked.tag} at last`)
      await page.locator('#blockList .be-ce').last().click(QUICK)
    }
    await page.clock.runFor(1500)
    while (fake.requests.some(r => r.status === null)) await new Promise(resolve => setTimeout(resolve, 20))
    const seen = await look(page)
    if (!seen.overlays.length && !/…$|Unsaved/.test(seen.status)) break
  }
  await page.evaluate(() => window.refreshUntitledRecovery())

  const copies = await storedCopies(page)
  const byTag = new Map()
  for (const c of copies) {
    const tag = tagOfDoc(c.doc)
    if (!tag) continue
    if (!byTag.has(tag)) byTag.set(tag, [])
    byTag.get(tag).push({ where: c.where, words: wordsOfDoc(c.doc) })
  }
  const problems = []
  for (const { word, tag } of typed) {
    const own = byTag.get(tag) || []
    if (!own.some(c => c.words.has(word))) problems.push(`${word} typed into ${tag} is in none of its copies (${own.map(c => c.where).join(', ') || 'none'})`)
    for (const [other, list] of byTag) {
      if (other !== tag && list.some(c => c.words.has(word))) problems.push(`${word} typed into ${tag} landed in ${other}`)
    }
  }
  assert.deepEqual(problems, [], `seed ${SEED}; steps: ${trail.join(' ')}`)
  assert.ok(typed.length >= STEPS / 5, `the walk typed ${typed.length} words; steps: ${trail.join(' ')}`)
  assert.deepEqual(page.errors.filter(e => !/status of 404/.test(e)), [])
  await page.close()
})
