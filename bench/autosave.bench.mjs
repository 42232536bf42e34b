// The editor's autosave over the real route table and IndexedDB
// (fake-indexeddb in node): from the last keystroke to the draft being
// readable back from the database, and the cost of one autosave of a
// 500-block post. The timers are moved by hand, so the 1,200 ms debounce is
// added as stated rather than waited for. Prints a table; never fails.
import { performance } from 'node:perf_hooks'
import { makeDevice, makeTab } from '../tests/fixtures/session/session-rig.js'
import { AUTOSAVE_MS } from '../app/editor/session/session-logic.js'

const KINDS = [
  i => ({ type: 'heading', level: 2, text: `Section ${i}` }),
  i => ({ type: 'text', html: `Paragraph ${i} with <strong>bold</strong>, <em>soft</em> and <a href="https://a.example/${i}">a link</a>. `.repeat(3) }),
  i => ({ type: 'quote', html: `Quoted ${i}`, cite: `Author ${i}` }),
  i => ({ type: 'image', file: `b${i}.jpg`, alt: `Photo ${i}`, caption: 'A caption', placement: 'wide' }),
  () => ({ type: 'table', header: ['A', 'B'], rows: [['1', '2'], ['3', '4']] })
]
const docOf = n => ({ version: 1, blocks: Array.from({ length: n }, (_, i) => ({ id: `b${i + 1}`, ...KINDS[i % KINDS.length](i) })) })

async function openedTab (blocks) {
  const device = makeDevice()
  const tab = makeTab(device)
  await tab.session.openBlockEditor('trip')
  tab.editor.state.doc = docOf(blocks)
  return { device, tab }
}

async function keystrokeToDurable (blocks, runs) {
  const { device, tab } = await openedTab(blocks)
  const times = []
  for (let i = 0; i < runs; i++) {
    tab.editor.state.doc.blocks[1].html = `edit ${i}`
    tab.session.markDirty()
    const t0 = performance.now()
    tab.timers.advance(AUTOSAVE_MS)
    await tab.session.saveSettled()
    const stored = await device.storage.get('blockdrafts', 'trip')
    if (stored.doc.blocks[1].html !== `edit ${i}`) throw new Error('the draft read back is not the last edit')
    times.push(performance.now() - t0)
  }
  return times
}

async function oneAutosave (blocks, runs) {
  const { tab } = await openedTab(blocks)
  const times = []
  for (let i = 0; i < runs; i++) {
    tab.session.markDirty()
    const t0 = performance.now()
    await tab.session.flushAutosaveNow()
    times.push(performance.now() - t0)
  }
  return times
}

function serialiseOnly (blocks, runs) {
  const doc = docOf(blocks)
  const times = []
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now()
    structuredClone({ doc, meta: { title: 'x' } })
    times.push(performance.now() - t0)
  }
  return times
}

const stats = times => {
  const s = [...times].sort((a, b) => a - b)
  return { median: s[s.length >> 1], p95: s[Math.floor(s.length * 0.95)], best: s[0] }
}

const RUNS = 40
const rows = [
  ['last keystroke → durable, 20 blocks (plus the 1,200 ms debounce)', await keystrokeToDurable(20, RUNS)],
  ['last keystroke → durable, 500 blocks (plus the 1,200 ms debounce)', await keystrokeToDurable(500, RUNS)],
  ['one autosave, 500 blocks (copy + PUT + IndexedDB write)', await oneAutosave(500, RUNS)],
  ['payload copy alone, 500 blocks', serialiseOnly(500, RUNS)]
]
console.log('autosave (ms)')
console.table(rows.map(([name, times]) => {
  const { median, p95, best } = stats(times)
  return { case: name, median: median.toFixed(2), p95: p95.toFixed(2), best: best.toFixed(2) }
}))
