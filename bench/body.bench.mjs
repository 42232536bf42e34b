// Serialising and re-importing a 1,000-block post, beside markdown-it
// rendering the same body as a familiar yardstick. Prints a table; never fails.
import { performance } from 'node:perf_hooks'
import MarkdownIt from 'markdown-it'
import { serialiseBlocks } from '../src/core/post/body.js'
import { storeBlocks } from '../src/core/post/stored-form.js'
import { renderPreviewHtml } from '../src/core/post/preview.js'
import { blocksFromMarkdown, rawDocFromMarkdown } from '../src/core/post/markdown-import.js'

const KINDS = [
  i => ({ type: 'heading', level: 2 + (i % 3), text: `Section ${i} & more` }),
  i => ({ type: 'text', html: `Para ${i} with <strong>bold</strong>, <em>soft</em>, <code>x &lt; y</code> and <a href="https://a.example/${i}">a link</a><sup class="fn-ref" data-fn="c${i % 5 + 1}">1</sup>.` }),
  i => ({ type: 'quote', html: `Quoted ${i}`, cite: `Author ${i}` }),
  () => ({ type: 'divider' }),
  i => ({ type: 'image', file: `b${i}.jpg`, alt: `Photo ${i}`, caption: 'A "caption" <here>', placement: 'wide' }),
  i => ({ type: 'gallery', images: [{ file: `gallery-${i}.jpg`, alt: 'one' }, { base64: 'QUJD', alt: 'two' }] }),
  i => ({ type: 'embed', provider: 'youtube', videoId: `vid${i}`, title: 'Video' }),
  i => ({ type: 'playground', domId: `pg-${i}`, html: '<div data-role="n">\n\n        <b>0</b>\n</div>', css: `#pg-${i} b { color: red; }`, js: 'root.textContent = "</script>"' }),
  () => ({ type: 'table', header: ['A', 'B'], rows: [['1', '2|3'], ['4', '5']] }),
  i => ({ type: 'figure', svg: `<svg viewBox="0 0 10 10"><circle r="${i % 9}"/></svg>`, caption: 'Fig', animation: 'draw' }),
  () => ({ type: 'raw', content: '<aside class="note">A raw note</aside>' })
]
const blocks = Array.from({ length: 1000 }, (_, i) => ({ id: `b${i + 1}`, ...KINDS[i % KINDS.length](i) }))
const citations = Array.from({ length: 5 }, (_, i) => ({ id: `c${i + 1}`, text: `Reference ${i + 1}` }))
const body = serialiseBlocks(storeBlocks('bench', blocks).blocks, { slug: 'bench', citations })
const md = new MarkdownIt({ html: true })

function measure (name, fn, runs = 30) {
  for (let i = 0; i < 3; i++) fn()
  const times = []
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now()
    fn()
    times.push(performance.now() - t0)
  }
  times.sort((a, b) => a - b)
  return { name, median: times[runs >> 1], best: times[0] }
}

const rows = [
  measure('stored form (storeBlocks)', () => storeBlocks('bench', blocks)),
  measure('serialiseBlocks', () => serialiseBlocks(blocks, { slug: 'bench', citations })),
  measure('renderPreviewHtml', () => renderPreviewHtml(blocks, { slug: 'bench' })),
  measure('blocksFromMarkdown (re-import)', () => blocksFromMarkdown(body)),
  measure('rawDocFromMarkdown (legacy open)', () => rawDocFromMarkdown(body)),
  measure('markdown-it render (yardstick)', () => md.render(body))
]
console.log(`1,000 blocks, body ${(body.length / 1024).toFixed(0)} KiB, node ${process.version}`)
console.log('operation'.padEnd(36) + 'median ms'.padStart(12) + 'best ms'.padStart(12))
for (const r of rows) console.log(r.name.padEnd(36) + r.median.toFixed(2).padStart(12) + r.best.toFixed(2).padStart(12))
