// The block editor in Chromium with a 500-block post: keystroke to paint in a
// text block, a full canvas rebuild (what every structural change used to
// cost) beside the repaint of each structural change and of a selection,
// which keep the untouched cards; the same in a one-block post.
// Prints a table; never fails on a time.
import { startBrowser } from '../tests/browser/harness.js'
import { editorProbeRoute, EDITOR_PAGE } from '../tests/browser/editor-probe.js'
import { makeFakeGithub } from '../tests/fakes/github.js'

const KINDS = [
  i => ({ type: 'heading', level: 2 + (i % 3), text: `Section ${i}` }),
  i => ({ type: 'text', html: `Paragraph ${i} with <strong>bold</strong>, <em>soft</em> and <a href="https://a.example/${i}">a link</a>.` }),
  i => ({ type: 'text', html: `Another paragraph, number ${i}, long enough to wrap across the column at least once or twice.` }),
  i => ({ type: 'quote', html: `Quoted ${i}`, cite: `Author ${i}` }),
  () => ({ type: 'divider' }),
  () => ({ type: 'table', header: ['A', 'B'], rows: [['1', '2']] })
]
const post = n => Array.from({ length: n }, (_, i) => ({ id: `b${i + 1}`, ...KINDS[(i + 1) % KINDS.length](i) }))
const KEYS = 40
const REPAINTS = 20

const fake = makeFakeGithub()
fake.addUser({ login: 'ada', name: 'Ada', token: 'tok' })
fake.addRepo({ owner: 'ada', name: 'blog', files: { 'src/data/site.json': '{"name":"Blog"}\n' } })
const token = fake.addToken('ada')
const b = await startBrowser({ route: editorProbeRoute((req, res) => fake.handle(req, res)) })
await fake.routeContext(b.context)

const stats = times => {
  const s = times.slice().sort((x, y) => x - y)
  return { median: s[s.length >> 1], p90: s[Math.floor(s.length * 0.9)], best: s[0] }
}

async function measure (n) {
  const page = await b.newPage()
  await page.addInitScript(([key, value]) => { if (window === window.top) localStorage.setItem(key, value) },
    ['brix.studio.config.v1', JSON.stringify({ mode: 'byok', ghOwner: 'ada', ghRepo: 'blog', ghToken: token })])
  await page.goto(b.url + EDITOR_PAGE)
  await page.waitForFunction(() => window.__editor && document.documentElement.dataset.pageReady === '1')
  const repaint = await page.evaluate(async ([blocks, runs]) => {
    const E = window.__editor
    E.sessionEditor.load({ doc: { version: 1, blocks }, meta: E.defaultMeta(), slug: null })
    window.go('editor')
    const frame = () => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)))
    const build = []
    const painted = []
    for (let i = 0; i < runs; i++) {
      await frame()
      const t0 = performance.now()
      E.renderBlocks()
      void document.body.offsetHeight
      build.push(performance.now() - t0)
      await frame()
      painted.push(performance.now() - t0)
    }
    // Structural changes and selection, each through the editor's own
    // operation, timed to the end of layout.
    const timed = fn => { const t0 = performance.now(); fn(); void document.body.offsetHeight; return performance.now() - t0 }
    const ops = { insert: [], delete: [], move: [], undo: [], select: [] }
    const mid = () => E.editor.doc.blocks[E.editor.doc.blocks.length >> 1].id
    for (let i = 0; i < runs; i++) {
      await frame()
      let added
      ops.insert.push(timed(() => { added = E.addBlock('text', E.editor.doc.blocks.length >> 1) }))
      await frame()
      ops.delete.push(timed(() => E.deleteBlock(added.id)))
      await frame()
      ops.undo.push(timed(() => E.undoBlocks()))
      E.deleteBlock(added.id)
      await frame()
      const id = mid()
      ops.move.push(timed(() => E.moveBlock(id, i % 2 ? -1 : 1)))
      await frame()
      const other = E.editor.doc.blocks[i % E.editor.doc.blocks.length].id
      ops.select.push(timed(() => E.selectBlock(other)))
    }
    return { build, painted, ops }
  }, [post(n), REPAINTS])

  // Keystroke to paint: from the key event's time stamp to the first task
  // after the frame that shows the typed character.
  await page.evaluate(() => {
    const ce = [...document.querySelectorAll('#blockList .be-ce')].at(-1)
    window.__lat = []
    let down = 0
    ce.addEventListener('keydown', e => { down = e.timeStamp })
    ce.addEventListener('input', () => requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - down), 0)))
    ce.focus()
    const r = document.createRange()
    r.selectNodeContents(ce)
    r.collapse(false)
    getSelection().removeAllRanges()
    getSelection().addRange(r)
  })
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press('a')
    await page.waitForFunction(n => window.__lat.length > n, i)
  }
  const keys = await page.evaluate(() => window.__lat)
  // Chromium's own count of live nodes, the documents of referenced sprites included.
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Performance.enable')
  const { metrics } = await cdp.send('Performance.getMetrics')
  const nodes = metrics.find(m => m.name === 'Nodes')?.value ?? NaN
  await page.close()
  return { repaint, keys, nodes }
}

const rows = []
const nodeCounts = []
for (const n of [1, 500]) {
  const { repaint, keys, nodes } = await measure(n)
  nodeCounts.push(`${n}-block post: ${nodes} nodes`)
  rows.push({ case: `keystroke to paint, ${n}-block post`, ...stats(keys) })
  rows.push({ case: `repaint build + layout, ${n}-block post`, ...stats(repaint.build) })
  rows.push({ case: `repaint to next frame, ${n}-block post`, ...stats(repaint.painted) })
  for (const [op, times] of Object.entries(repaint.ops)) rows.push({ case: `${op} (keyed repaint), ${n}-block post`, ...stats(times) })
}
await b.close()

const ms = v => v.toFixed(2).padStart(8)
console.log('Goals: keystroke to paint under 16 ms at p90; a structural change or selection in a 500-block post at most 50 ms.')
console.log('The full rebuild rows are the cost every structural change and selection had before the keyed repaint.')
console.log(`${'case'.padEnd(42)} ${'median'.padStart(8)} ${'p90'.padStart(8)} ${'best'.padStart(8)}  (ms)`)
for (const r of rows) console.log(`${r.case.padEnd(42)} ${ms(r.median)} ${ms(r.p90)} ${ms(r.best)}`)
// Before the interface sprite, the full one alone held about 68,800 of the page's 79,600 nodes.
console.log(`Live DOM nodes (sprite documents included): ${nodeCounts.join('; ')}`)
