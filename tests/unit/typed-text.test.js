// What the author typed is what the blog shows: each text block below is
// written by the real serialiser, rendered by markdown-it, and the rendered
// page must have the same paragraphs, lines, words and bold, italic, code and
// links as the editor's HTML has.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import MarkdownIt from 'markdown-it'
import { JSDOM } from 'jsdom'
import { serialiseBlock, serialiseBlocks } from '../../src/core/post/body.js'
import { TYPED_TEXT } from '../fixtures/body/typed-text.js'

const md = new MarkdownIt({ html: true })
const { document } = new JSDOM('').window

const BLOCKS = new Set(['P', 'DIV', 'LI', 'UL', 'OL', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'PRE', 'HR', 'TABLE', 'TR'])

/**
 * The shape a reader sees: paragraphs of lines of runs {text, b, i, code,
 * href}; spaces collapsed, empty lines at the ends of a paragraph and empty
 * paragraphs dropped (the browser shows nothing for them).
 */
function shapeOf (html) {
  const root = document.createElement('div')
  root.innerHTML = html
  const paragraphs = [[[]]]
  const line = () => { const p = paragraphs[paragraphs.length - 1]; return p[p.length - 1] }
  const walk = (node, marks) => {
    if (node.nodeType === 3) {
      for (const ch of node.data.replace(/\s+/g, ' ')) line().push({ ch, ...marks })
      return
    }
    if (node.nodeType !== 1) return
    const tag = node.tagName
    if (tag === 'BR') { paragraphs[paragraphs.length - 1].push([]); return }
    if (tag === 'SUP' && node.classList.contains('fn-ref')) { for (const ch of `[^${node.dataset.fn}]`) line().push({ ch, ...marks }); return }
    const block = BLOCKS.has(tag)
    if (block) paragraphs.push([[]])
    const inner = { ...marks }
    if (tag === 'B' || tag === 'STRONG') inner.b = true
    if (tag === 'I' || tag === 'EM') inner.i = true
    if (tag === 'CODE') inner.code = true
    // A link label holds plain text: marks and code inside a link are not compared.
    if (tag === 'A' && node.hasAttribute('href')) Object.assign(inner, { href: new URL(node.getAttribute('href'), 'https://blog.example/').href, b: false, i: false, code: false })
    if (inner.href) Object.assign(inner, { b: false, i: false, code: false })
    for (const child of node.childNodes) walk(child, inner)
    if (block) paragraphs.push([[]])
  }
  walk(root, { b: false, i: false, code: false, href: null })
  const runsOf = chars => {
    const runs = []
    for (const c of chars) {
      const last = runs[runs.length - 1]
      const key = [c.b, c.i, c.code, c.href].join('|')
      if (last && last.key === key) last.text += c.ch
      else runs.push({ key, text: c.ch })
    }
    return runs.map(r => `${r.key}:${r.text}`)
  }
  return paragraphs.map(lines => {
    const tidy = lines.map(chars => {
      // Spaces at the ends of a line show nothing, marked or not.
      let start = 0
      let end = chars.length
      while (start < end && chars[start].ch === ' ' && !chars[start].code) start++
      while (end > start && chars[end - 1].ch === ' ' && !chars[end - 1].code) end--
      // A marked space between words reads as a plain one, and spaces in a
      // row (pasted no-break spaces too) as one.
      const plain = chars.slice(start, end).map(c => (/\s/.test(c.ch) && !c.code ? { ...c, ch: ' ', b: false, i: false } : c))
      return runsOf(plain.filter((c, k) => !(c.ch === ' ' && !c.code && k > 0 && plain[k - 1].ch === ' ' && !plain[k - 1].code)))
    })
    while (tidy.length && !tidy[0].length) tidy.shift()
    while (tidy.length && !tidy[tidy.length - 1].length) tidy.pop()
    return tidy
  }).filter(lines => lines.length)
}

test('the shape reader tells a glued line, a lost bold and a stray heading apart', () => {
  assert.notDeepEqual(shapeOf('A<div>B</div>'), shapeOf('<p>AB</p>'))
  assert.notDeepEqual(shapeOf('<b>two</b> words'), shapeOf('<p>**two ** words</p>'))
  assert.notDeepEqual(shapeOf('# x'), shapeOf('<h1>x</h1>'))
  assert.deepEqual(shapeOf('A<div><br></div><div>B</div>'), shapeOf('<p>A</p><p>B</p>'))
})

test('typed text reaches the blog as the editor shows it', async t => {
  for (const c of TYPED_TEXT) {
    await t.test(c.title, () => {
      const text = serialiseBlock({ type: 'text', html: c.html })
      if (c.md !== undefined) assert.equal(text, c.md)
      const html = md.render(serialiseBlocks([{ type: 'text', html: c.html }]))
      assert.deepEqual(shapeOf(html), shapeOf(c.html), `${JSON.stringify(text)}\n--- renders ---\n${html}`)
      // One text block never turns into anything but paragraphs.
      assert.doesNotMatch(html, /<(?:h\d|ul|ol|li|pre|blockquote|hr|table|script|img)\b/, html)
    })
  }
})

// Random editor HTML from the pieces typing and formatting produce; a fixed
// seed keeps every run the same.
test('random typed and formatted text renders as the editor shows it', () => {
  let seed = 11
  const rand = n => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n }
  const words = ['a', 'Owl', '1.', '#', '-', '*', '_', '`', '[x]', '\\', '&amp;', '&lt;', '&gt;', '"', '.', ',', ':', '=', '|', '~', '!', '(', ')', '🦉', 'é', '&nbsp;', ' ', ' ', ' ']
  const wraps = [['<b>', '</b>'], ['<i>', '</i>'], ['<strong>', '</strong>'], ['<em>', '</em>'], ['<code>', '</code>'], ['<a href="https://a.example/p">', '</a>']]
  const piece = depth => {
    const r = rand(10)
    if (r < 5 || depth > 2) return words[rand(words.length)]
    if (r < 8) {
      const [open, close] = wraps[rand(wraps.length)]
      const inner = Array.from({ length: 1 + rand(3) }, () => piece(depth + 1)).join('')
      return open + (open === '<code>' ? inner.replace(/<[^>]*>/g, '') : inner) + close
    }
    return r === 8 ? '<br>' : '<div>' + words[rand(words.length)] + '</div>'
  }
  for (let n = 0; n < 400; n++) {
    const html = Array.from({ length: 1 + rand(6) }, () => piece(0)).join('')
    const rendered = md.render(serialiseBlocks([{ type: 'text', html }]))
    assert.deepEqual(shapeOf(rendered), shapeOf(html), `${JSON.stringify(html)}\n${JSON.stringify(serialiseBlocks([{ type: 'text', html }]))}\n${rendered}`)
  }
})

test('the same text in a quote keeps its lines and marks inside the quote', async t => {
  for (const c of TYPED_TEXT) {
    await t.test(c.title, () => {
      const html = md.render(serialiseBlocks([{ type: 'quote', html: c.html }]))
      const quotes = new JSDOM(html).window.document.querySelectorAll('blockquote')
      assert.equal(quotes.length, 1, html)
      assert.deepEqual(shapeOf(quotes[0].innerHTML), shapeOf(c.html), html)
      // The source line follows the quote's last line.
      const cited = md.render(serialiseBlocks([{ type: 'quote', html: c.html, cite: 'Ann *B*' }]))
      const last = new JSDOM(cited).window.document.querySelector('blockquote').lastElementChild
      assert.ok(last.textContent.endsWith('\n— Ann *B*'), cited)
    })
  }
})

test('headings and table cells show typed punctuation as typed', async t => {
  const texts = ['# not a level', 'C# and F#', '*stars* and _under_', '`tick` [link](x)', 'a | b', '1. first', '\\back\\', '&copy; & <b>', 'ends with #']
  for (const text of texts) {
    await t.test(text, () => {
      const heading = new JSDOM(md.render(serialiseBlock({ type: 'heading', level: 2, text }) + '\n')).window.document
      assert.equal(heading.querySelector('h2')?.textContent, text)
      assert.equal(heading.body.children.length, 1)
      const table = new JSDOM(md.render(serialiseBlock({ type: 'table', header: [text, 'x'], rows: [['y', text]] }) + '\n')).window.document
      assert.deepEqual([...table.querySelectorAll('th, td')].map(c => c.textContent), [text, 'x', 'y', text])
      assert.equal(table.querySelectorAll('th *, td *').length, 0, 'no markup inside the cells')
    })
  }
})

test('an unclosed tag never swallows the block after it', () => {
  const blocks = [
    { type: 'text', html: 'Before' },
    { type: 'text', html: '&lt;script src=x ' },
    { type: 'text', html: '<script src=x ' },
    { type: 'text', html: '<div x="a' },
    { type: 'heading', level: 2, text: 'Next' },
    { type: 'text', html: 'After' }
  ]
  const html = md.render(serialiseBlocks(blocks))
  const doc = new JSDOM(html).window.document
  assert.equal(doc.querySelector('h2')?.textContent, 'Next', html)
  assert.deepEqual([...doc.querySelectorAll('p')].map(p => p.textContent), ['Before', '<script src=x', '<script src=x', '<div x="a', 'After'])
  assert.equal(doc.querySelectorAll('script, div').length, 0)
})
