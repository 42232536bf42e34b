import { test } from 'node:test'
import assert from 'node:assert/strict'
import MarkdownIt from 'markdown-it'
import { JSDOM } from 'jsdom'
import { blocksFromMarkdown, rawDocFromMarkdown, sanitiseMarkdownHtml } from '../../src/core/post/markdown-import.js'
import { makeHtmlSanitiser, regexStripFallback } from '../../src/core/sanitise/sanitise-html.js'
import { KEPT_BODIES, HOSTILE_BODIES } from '../fixtures/body/legacy-bodies.js'

const domSanitise = makeHtmlSanitiser(new JSDOM('').window)
const SANITISERS = [['DOM sanitiser', domSanitise], ['regular-expression fallback', regexStripFallback]]

const CASES = [
  { title: 'empty text gives one empty text block', md: '', blocks: [{ type: 'text', html: '' }] },
  { title: 'whitespace-only text gives one empty text block', md: ' \n\t\n ', blocks: [{ type: 'text', html: '' }] },
  {
    title: 'heading levels clamp to 2..4 and closing marks go',
    md: '# One\n##### Five ###\n### C# notes\n#tag',
    blocks: [{ type: 'heading', level: 2, text: 'One' }, { type: 'heading', level: 4, text: 'Five' }, { type: 'heading', level: 3, text: 'C# notes' }, { type: 'text', html: '#tag' }]
  },
  { title: 'heading text stays plain', md: '## A *b* <c>', blocks: [{ type: 'heading', level: 2, text: 'A *b* <c>' }] },
  {
    title: 'paragraph lines join; a following --- is a divider, not a heading',
    md: 'First line\n  second *line*\n---\nNext',
    blocks: [{ type: 'text', html: 'First line second <em>line</em>' }, { type: 'divider' }, { type: 'text', html: 'Next' }]
  },
  { title: 'breaks of stars and underscores', md: '***\n\n___', blocks: [{ type: 'divider' }, { type: 'divider' }] },
  {
    title: 'fenced code is escaped and its info string ignored',
    md: 'a\n```js\nif (a < b && c) {}\n\n```\nb',
    blocks: [{ type: 'text', html: 'a' }, { type: 'raw', content: '<pre><code>if (a &lt; b &amp;&amp; c) {}\n</code></pre>' }, { type: 'text', html: 'b' }]
  },
  { title: 'an unclosed fence takes the rest of the text', md: '```\nx\n# not a heading', blocks: [{ type: 'raw', content: '<pre><code>x\n# not a heading</code></pre>' }] },
  { title: 'a tilde fence is closed only by tildes', md: '~~~\n```\nx\n~~~~\nafter', blocks: [{ type: 'raw', content: '<pre><code>```\nx</code></pre>' }, { type: 'text', html: 'after' }] },
  {
    title: 'a quote with an em-dash citation',
    md: '> To be or not\n> to be\n> — Hamlet',
    blocks: [{ type: 'quote', html: 'To be or not to be', cite: 'Hamlet' }]
  },
  { title: 'a quote with a -- citation and inline markup', md: '>   **Bold**  claim\n>-- Ada  Lovelace ', blocks: [{ type: 'quote', html: '<strong>Bold</strong> claim', cite: 'Ada  Lovelace' }] },
  { title: 'a one-line quote keeps a dash line as text', md: '> — Just this', blocks: [{ type: 'quote', html: '— Just this', cite: '' }] },
  {
    title: 'a table; an escaped pipe stays inside its cell',
    md: '| Name | Note |\n| :--- | ---: |\n| a \\| b | c |\n|x|\nafter',
    blocks: [{ type: 'table', header: ['Name', 'Note'], rows: [['a | b', 'c'], ['x']] }, { type: 'text', html: 'after' }]
  },
  { title: 'a pipe line without a rule line is a paragraph', md: '| a |\nplain', blocks: [{ type: 'text', html: '| a | plain' }] },
  {
    title: 'a list of - items followed by a numbered item stays one unordered list',
    md: '- one\n- two\n  more of two\n1. three\n* four\n\nafter',
    blocks: [{ type: 'raw', content: '<ul><li>one</li><li>two more of two</li><li>three</li><li>four</li></ul>' }, { type: 'text', html: 'after' }]
  },
  { title: 'an ordered list; nested items come out flat', md: '1. *a*\n   - b\n2. [c](javascript:x)', blocks: [{ type: 'raw', content: '<ol><li><em>a</em></li><li>b</li><li><a>c</a></li></ol>' }] },
  { title: 'an indented HTML line ends a list', md: '- a\n  <b>x</b>', blocks: [{ type: 'raw', content: '<ul><li>a</li></ul>' }, { type: 'raw', content: '  <b>x</b>' }] },
  {
    title: 'lines from <div> to the next blank line are one sanitised raw block',
    md: '<div class="box">\n<script>alert(1)</script>\nText & more\n</div>\n\nafter',
    blocks: [{ type: 'raw', content: '<div class="box">\n\nText &amp; more\n</div>' }, { type: 'text', html: 'after' }]
  },
  {
    title: 'an HTML run stops at a heading, quote, list item or fence',
    md: '<p>a</p>\n# H\n<p>b</p>\n> q\n<p>c</p>\n- l\n<p>d</p>\n```\ncode\n```',
    blocks: [
      { type: 'raw', content: '<p>a</p>' }, { type: 'heading', level: 2, text: 'H' },
      { type: 'raw', content: '<p>b</p>' }, { type: 'quote', html: 'q', cite: '' },
      { type: 'raw', content: '<p>c</p>' }, { type: 'raw', content: '<ul><li>l</li></ul>' },
      { type: 'raw', content: '<p>d</p>' }, { type: 'raw', content: '<pre><code>code</code></pre>' }
    ]
  },
  { title: 'an HTML run that sanitises to nothing adds no block', md: '<script>alert(1)</script>', blocks: [{ type: 'text', html: '' }] },
  { title: 'carriage returns are line ends', md: '# A\r\nb\rc', blocks: [{ type: 'heading', level: 2, text: 'A' }, { type: 'text', html: 'b c' }] },
  // What the published body writes for typed text reads back as that text.
  { title: 'a backslash or two spaces at a line end is a hard break', md: 'one\\\ntwo  \nthree\\', blocks: [{ type: 'text', html: 'one<br>two<br>three' }] },
  { title: 'escaped punctuation and references stay the typed text', md: '\\# not \\*x\\* \\_y\\_ \\[z\\] \\`c\\` 1\\. &lt;b&gt; &amp;copy; \\\\', blocks: [{ type: 'text', html: '# not *x* _y_ [z] `c` 1. &lt;b&gt; &amp;copy; \\' }] }
]

test('Markdown import', async t => {
  for (const c of CASES) {
    await t.test(c.title, () => {
      const doc = blocksFromMarkdown(c.md, { sanitise: domSanitise })
      assert.deepEqual(doc, { version: 1, blocks: c.blocks })
      assert.ok(doc.blocks.every(b => !('id' in b)), 'imported blocks carry no id')
    })
  }
})

test('the legacy raw block keeps Markdown byte for byte', async t => {
  for (const [name, sanitise] of SANITISERS) {
    for (const c of KEPT_BODIES) {
      await t.test(`${name}: ${c.title}`, () => {
        assert.deepEqual(rawDocFromMarkdown(c.body, { sanitise }), { version: 1, blocks: [{ id: 'legacy', type: 'raw', content: c.body }] })
      })
    }
  }
})

// Render what republishing would write and look for anything that runs.
function liveMarkup (markdown) {
  const html = new MarkdownIt({ html: true }).render(markdown)
  const { document } = new JSDOM(html).window
  const handlers = [...document.querySelectorAll('*')].flatMap(el => [...el.attributes].filter(a => /^on/i.test(a.name) || /^\s*javascript:/i.test(a.value)))
  return document.querySelectorAll('script, iframe').length + handlers.length
}

test('the detector finds live markup in every hostile body before it is cleaned', () => {
  for (const c of HOSTILE_BODIES) assert.ok(liveMarkup(c.body) > 0, c.title)
})

test('the legacy raw block loses dangerous HTML and keeps the Markdown around it', async t => {
  for (const [name, sanitise] of SANITISERS) {
    for (const c of HOSTILE_BODIES) {
      await t.test(`${name}: ${c.title}`, () => {
        const content = rawDocFromMarkdown(c.body, { sanitise }).blocks[0].content
        if (name === 'DOM sanitiser') assert.equal(liveMarkup(content), 0, content)
        assert.doesNotMatch(content, /<script|onclick|onmouseover|onerror|onload|javascript:|<iframe/i)
        for (const kept of c.keeps) assert.ok(content.includes(kept), `${JSON.stringify(kept)} kept in ${JSON.stringify(content)}`)
        assert.equal(sanitiseMarkdownHtml(content, sanitise), content, 'cleaning again changes nothing')
      })
    }
  }
})

// Random bodies from the pieces that make the splitter and the renderer
// disagree (fences, containers, backticks, pipes, comments, autolinks, tags);
// a fixed seed keeps every run the same.
test('random hostile bodies lose every live handler as the renderer reads them', () => {
  const pieces = ['```', '~~~', '    ', '  ', '> ', '- ', '1. ', '`', '``', '|', '\n', '\n\n', '<img src=x onerror=alert(1)>', '<!--', '-->', '<!-->',
    '<a title="`">', '</a>', '<div>', '</div>', 'text', '# ', '\\', '](', '<', '>', '"', "'", '<http://a`b>', '<x@y.z>', '***', '---',
    '<script>', '</script>', '<pre>', '\t', '[a]: ', '<?', '?>', '<![CDATA[', ']]>', '<!X ', '&lt;']
  const markdown = new MarkdownIt({ html: true })
  const { document } = new JSDOM('').window
  const live = html => {
    document.body.innerHTML = html
    return document.body.querySelectorAll('script').length +
      [...document.body.querySelectorAll('*')].filter(el => [...el.attributes].some(a => /^on/i.test(a.name))).length
  }
  let seed = 1
  const rand = n => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n }
  let hostile = 0
  for (let n = 0; n < 500; n++) {
    const body = Array.from({ length: 2 + rand(14) }, () => pieces[rand(pieces.length)]).join('')
    if (!live(markdown.render(body))) continue
    hostile++
    const content = rawDocFromMarkdown(body, { sanitise: domSanitise }).blocks[0].content
    assert.equal(live(markdown.render(content)), 0, `${JSON.stringify(body)} kept live as ${JSON.stringify(content)}`)
  }
  assert.ok(hostile > 50, `the detector found ${hostile} live bodies`)
})

test('with nothing to clean the text comes back as given', () => {
  assert.equal(sanitiseMarkdownHtml(undefined), '')
  assert.equal(rawDocFromMarkdown('plain').blocks[0].content, 'plain')
})
