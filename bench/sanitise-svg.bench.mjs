// SVG sanitiser throughput on figure-sized SVGs, beside DOMPurify's SVG
// profile (under jsdom) on the same corpus in the same run. Prints a table;
// never fails on a time.
import fs from 'node:fs'
import path from 'node:path'
import { performance } from 'node:perf_hooks'
import { JSDOM } from 'jsdom'
import createDOMPurify from 'dompurify'
import { sanitise } from '../src/core/sanitise/sanitise-svg.js'
import { CLEAN_FIGURE } from '../tests/fixtures/sanitise-vectors.js'

const ICONS = path.resolve(new URL('../node_modules/@tabler/icons/icons/outline', import.meta.url).pathname)

// Real icon artwork gathered into one figure of `count` grouped, placed symbols.
function iconFigure (count) {
  const files = fs.readdirSync(ICONS).filter(f => f.endsWith('.svg')).sort().slice(0, count)
  const groups = files.map((f, i) => {
    const inner = fs.readFileSync(path.join(ICONS, f), 'utf8').replace(/^[\s\S]*?<svg[^>]*>/, '').replace(/<\/svg>\s*$/, '')
    return `<g transform="translate(${(i % 40) * 26} ${Math.floor(i / 40) * 26})" class="spin">${inner}</g>`
  })
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1040 ${Math.ceil(count / 40) * 26}" fill="none" stroke="var(--ink)" stroke-width="2">` +
    '<style>.spin { animation:spin 6s linear infinite; transform-box:fill-box; transform-origin:center }\n' +
    '@keyframes spin { to { transform:rotate(360deg) } }</style>' + groups.join('\n') + '</svg>'
}

// A traced drawing: long path data, as the tracer and the flipbook write it.
function tracedFigure (strokes) {
  let seed = 1
  const rnd = () => { seed = (seed * 16807) % 2147483647; return (seed % 10000) / 10 }
  const paths = Array.from({ length: strokes }, () =>
    `<path d="M${rnd()} ${rnd()}` + Array.from({ length: 40 }, () => ` L${rnd()} ${rnd()}`).join('') + '" stroke="var(--teal)"/>')
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000"><g fill="none" stroke-width="3">${paths.join('')}</g></svg>`
}

// The same figure with hostile parts sprinkled in, so every pass has work.
const hostile = svg => svg.replace(/<g /g, (g, i) => (i % 7 ? g : '<script>alert(1)</script><g onload="x()" ')).replace(/<\/svg>$/, '<p><iframe srcdoc="x"></iframe></p></svg>')

const corpus = [
  ['figure (fixture)', CLEAN_FIGURE],
  ['icons x10', iconFigure(10)],
  ['icons x100', iconFigure(100)],
  ['icons x1000', iconFigure(1000)],
  ['traced x50', tracedFigure(50)],
  ['traced x800', tracedFigure(800)],
  ['hostile icons x100', hostile(iconFigure(100))],
  ['hostile traced x800', hostile(tracedFigure(800))]
]

const { window } = new JSDOM('')
const purify = createDOMPurify(window)
const purifySvg = svg => purify.sanitize(svg, { USE_PROFILES: { svg: true, svgFilters: true } })

// Mean time per call, running for at least `budget` ms after a warm-up.
function timeIt (fn, input, budget = 300) {
  for (let i = 0; i < 3; i++) fn(input)
  let runs = 0
  const start = performance.now()
  let elapsed = 0
  while (elapsed < budget || runs < 5) {
    fn(input)
    runs++
    elapsed = performance.now() - start
  }
  return elapsed / runs
}

const rows = corpus.map(([name, svg]) => {
  const kb = Buffer.byteLength(svg) / 1024
  const ours = timeIt(sanitise, svg)
  const theirs = timeIt(purifySvg, svg)
  const mbps = ms => (kb / 1024) / (ms / 1000)
  return {
    corpus: name,
    'size KB': kb.toFixed(1),
    'sanitise ms': ours.toFixed(3),
    'sanitise MB/s': mbps(ours).toFixed(1),
    'DOMPurify svg ms': theirs.toFixed(3),
    'DOMPurify MB/s': mbps(theirs).toFixed(1),
    unchanged: sanitise(svg) === svg ? 'yes' : 'no'
  }
})
console.table(rows)
