import { test } from 'node:test'
import assert from 'node:assert/strict'
import * as yaml from 'js-yaml'
import {
  serialise, parse, readGallery, publishMetadata, KNOWN_KEYS, GALLERY_START, GALLERY_END
} from '../../src/core/post/front-matter.js'

const frontMatter = file => file.split('\n---\n')[0].replace(/^---\n/, '')
const write = data => serialise({ data, body: 'Body.\n' })

test('the file has the fixed shape and key order, defaults never written', () => {
  const file = serialise({
    data: {
      publishAt: '2030-01-02T03:04:05.000Z', draft: true, extra: 'x', theme: 'light', template: 'ledger',
      glyph: 'icon:owl', accent: '#ff0000', seriesPart: 2, series: ' Trips ', citations: [{ id: 'c1', text: 'Ref' }],
      tags: ['a', 'b'], date: '2024-05-01', image: '/images/posts/s/a.jpg', description: 'D', title: 'T'
    },
    body: '\n\n# Body\n'
  })
  assert.equal(file, [
    '---',
    'title: "T"',
    'description: "D"',
    'image: "/images/posts/s/a.jpg"',
    'date: 2024-05-01',
    'tags: ["a", "b"]',
    'citations: [{"id":"c1","text":"Ref"}]',
    'series: "Trips"',
    'seriesPart: 2',
    'accent: "#ff0000"',
    'glyph: "icon:owl"',
    'template: "ledger"',
    'theme: "light"',
    'extra: "x"',
    'draft: true',
    'publishAt: 2030-01-02T03:04:05.000Z',
    '---',
    '',
    '# Body',
    ''
  ].join('\n'))
})

test('lines written only under their conditions', () => {
  const cases = [
    [{ title: null, description: undefined }, ''],
    [{ image: '' }, ''],
    [{ tags: [] }, 'tags: []'],
    [{ tags: 'a, b' }, ''],
    // Written as the reader will split them, so every reader sees the same tags.
    [{ tags: ['a,b', '', ' c ', null] }, 'tags: ["a", "b", "c"]'],
    [{ citations: [] }, ''],
    [{ citations: [{ text: 'no id' }, null] }, ''],
    [{ citations: [{ id: 3 }, { id: '', text: 'x' }] }, 'citations: [{"id":"3","text":""}]'],
    [{ series: '   ' }, ''],
    [{ seriesPart: '3' }, 'seriesPart: 3'],
    [{ seriesPart: 'two' }, ''],
    [{ seriesPart: '' }, ''],
    [{ seriesPart: Infinity }, ''],
    [{ template: 'observatory', theme: 'dark' }, ''],
    [{ draft: false }, ''],
    [{ draft: 'true' }, ''],
    [{ publishAt: '' }, ''],
    [{ flag: true, count: 3, note: '7', list: [1], obj: {}, 'bad key': 'x', 'ok-key': 'y', nan: NaN },
      'flag: true\ncount: 3\nnote: "7"\nok-key: "y"'],
    [{ big: 1e21, small: 1e-7, half: -0.5 }, 'big: "1e+21"\nsmall: "1e-7"\nhalf: -0.5']
  ]
  for (const [data, lines] of cases) {
    assert.equal(frontMatter(write(data)), lines ? lines : '---', JSON.stringify(data))
  }
})

test('awkward values survive a write and a read', () => {
  const values = [
    'Say "hi"', 'back\\slash', 'both \\" mixed', 'ends with \\', '"quoted"', "it's", 'true', 'false',
    '42', '0x1F', '1e3', '  spaced  ', '#hash', 'a: b', '- dash', '[not a list]', '{x}', '*star', '&amp',
    '!tag', '%pct', '@at', '`tick`', '|', '>', 'null', '~', 'café ✓ 🦉', 'line\u2028sep', 'tab\there', ''
  ]
  for (const v of values) {
    const { data } = parse(write({ title: v, description: v, series: v.trim() || 'x', mood: v }))
    assert.equal(data.title, v, `title ${JSON.stringify(v)}`)
    assert.equal(data.mood, v, `extra key ${JSON.stringify(v)}`)
  }
  // Line breaks become one space; the file stays one line per key.
  assert.equal(parse(write({ title: 'one\r\ntwo\n\nthree' })).data.title, 'one two three')
  // Characters no YAML reader accepts are dropped rather than break the blog's build.
  assert.equal(parse(write({ title: 'bell\u0007 and \uD800 lone' })).data.title, 'bell and  lone')
})

test('the reader: booleans, numbers that stay text, lists and citations', () => {
  const md = [
    '---',
    'title: true',
    'quotedTitle: "true"',
    'hand: yes',
    'draft: false',
    'count: 7',
    'code: 007',
    'version: 1.50',
    'knownNumber: "8"',
    'description: 12',
    "single: 'it'",
    'date: 2024-05-01',
    'seriesPart: 2',
    'tags: ["a", \'b\', c , ""]',
    'citations: [{"id":"c1","text":"x"}]',
    '  indented: ignored',
    '# comment: ignored',
    'title2:no-space',
    '---',
    '',
    'Body'
  ].join('\n')
  assert.deepEqual(parse(md), {
    data: {
      title: true, quotedTitle: 'true', hand: 'yes', draft: false, count: 7, code: '007', version: '1.50', knownNumber: '8', description: '12', single: 'it', date: '2024-05-01',
      seriesPart: 2, tags: ['a', 'b', 'c'], citations: [{ id: 'c1', text: 'x' }], title2: 'no-space'
    },
    body: '\nBody'
  })
  const cases = [
    ['seriesPart: two', {}],
    ['seriesPart: ', {}],
    ['seriesPart: "3"', { seriesPart: 3 }],
    ['citations: [{"id":', { citations: [] }],
    ['citations: {"id":"c1"}', { citations: [] }],
    ['tags: []', { tags: [] }],
    ['tags: [ ]', { tags: [] }],
    // Tags split at every comma: a tag with a comma does not survive.
    ['tags: ["a,b"]', { tags: ['a', 'b'] }],
    ['tags: ["a\\"b"]', { tags: ['a"b'] }],
    ['title: "a"\ntitle: "b"', { title: 'b' }],
    ['__proto__: "x"', {}],
    ['tags:\n  - alpha\n  - "beta"\nnext: 1', { tags: ['alpha', 'beta'], next: 1 }],
    // Hand-written YAML forms read as a YAML reader reads them.
    ["title: 'it''s' # a comment", { title: "it's" }],
    ['title: "tab\\there \\u00e9 \\"q\\""', { title: 'tab\there é "q"' }],
    ['description: plain\n  and more', { description: 'plain and more' }],
    ['description: >-\n  folded\n  text', { description: 'folded text' }],
    ['description: |\n  kept\n  lines\n', { description: 'kept\nlines' }],
    ['image: null\nglyph: ~', {}],
    ['citations:\n  - id: c1\n    text: "One"', { citations: [{ id: 'c1', text: 'One' }] }],
    ['aliases:\n  - /a\n  - /b', { aliases: ['/a', '/b'] }],
    ['seo:\n  robots: noindex', { seo: { robots: 'noindex' } }]
  ]
  for (const [lines, data] of cases) {
    assert.deepEqual(parse(`---\n${lines}\n---\nB`).data, data, lines)
  }
})

test('the reader: files without front matter, CRLF files, the closing line', () => {
  const cases = [
    ['Just text\n', {}, 'Just text\n'],
    ['', {}, ''],
    [undefined, {}, ''],
    ['---\ntitle: "x"\nno closing line', {}, '---\ntitle: "x"\nno closing line'],
    ['--- \ntitle: "x"\n---\nB', {}, '--- \ntitle: "x"\n---\nB'],
    ['---\n---\nB', {}, 'B'],
    ['---\ntitle: "x"\n---', { title: 'x' }, ''],
    ['---\ntitle: "x"\n---\nB\n---\nmore', { title: 'x' }, 'B\n---\nmore'],
    ['---\ntitle: "x"\n----\n---\nB', { title: 'x' }, 'B'],
    ['---\r\ntitle: "Win"\r\ntags: ["a"]\r\n---\r\n\r\nBody\r\n', { title: 'Win', tags: ['a'] }, '\nBody\n']
  ]
  for (const [md, data, body] of cases) assert.deepEqual(parse(md), { data, body }, JSON.stringify(md))
})

test('a write and a read give back the metadata; writing again gives the same file', () => {
  const data = {
    title: 'T "q" \\', description: 'D', date: '2024-05-01', tags: ['x', 'y-z'],
    citations: [{ id: 'c1', text: 'A "ref", with\nnewline' }], series: 'S', seriesPart: 3,
    accent: '#2dd4bf', glyph: 'emoji:owl', template: 'ledger', theme: 'light', handWritten: true,
    note: 'n', draft: true, publishAt: '2030-01-02T03:04:05.000Z'
  }
  const file = serialise({ data, body: '\n\nBody\n' })
  const back = parse(file)
  assert.deepEqual(back.data, data)
  assert.equal(serialise(back), file)
  // Hand-written bare booleans and numbers in the author's own keys are written
  // back as they were, so the blog's reader keeps seeing a boolean or a number.
  const hand = serialise(parse('---\nflag: true\nnum: 12\nneg: -2.5\nzip: 007\n---\nB'))
  assert.match(hand, /^flag: true\nnum: 12\nneg: -2.5\nzip: 007$/m)
  // No front matter: writing it back adds a block holding only what the metadata holds.
  assert.equal(serialise(parse('Plain body\n')), '---\n---\n\nPlain body\n')
})

test('gallery markers', () => {
  const body = `Intro ![x](/outside.jpg)\n${GALLERY_START}\n![a](/images/a.jpg)\n![b](/images/b.jpg "Title")\n` +
    `[not an image](/c.jpg)\n${GALLERY_END}\n![after](/after.jpg)`
  const cases = [
    [body, ['/images/a.jpg', '/images/b.jpg']],
    [`${GALLERY_END}${GALLERY_START}![a](/a.jpg)`, []],
    [`${GALLERY_START}![a](/a.jpg)`, []],
    ['![a](/a.jpg)', []],
    [undefined, []]
  ]
  for (const [input, expected] of cases) assert.deepEqual(readGallery(input), expected, String(input))
})

test('what publishing writes', () => {
  const now = new Date('2025-03-04T23:30:00Z')
  const cases = [
    ['defaults', { title: 'T' }, { title: 'T', description: 'T', date: '2025-03-04', tags: [], accent: '#2dd4bf' }],
    ['a publish stamps today even over an older date',
      { title: 'T', description: 'D', date: '' }, { title: 'T', description: 'D', date: '2025-03-04', tags: [], accent: '#2dd4bf' }],
    ['given date, tags, accent, image, glyph, template, theme',
      { title: 'T', date: '2024-01-01', tags: ['a'], accent: '#fff', image: '/i.jpg', glyph: 'icon:x', template: 'observatory', theme: 'dark' },
      { title: 'T', description: 'T', date: '2024-01-01', tags: ['a'], accent: '#fff', image: '/i.jpg', glyph: 'icon:x', template: 'observatory' }],
    ['series with a part; a part without a series is dropped',
      { title: 'T', series: ' S ', seriesPart: '2' }, { title: 'T', description: 'T', date: '2025-03-04', tags: [], series: 'S', seriesPart: 2, accent: '#2dd4bf' }],
    ['part alone', { title: 'T', seriesPart: 2 }, { title: 'T', description: 'T', date: '2025-03-04', tags: [], accent: '#2dd4bf' }],
    ['citations with an id only',
      { title: 'T', citations: [{ id: 'c1', text: 'R' }, { text: 'x' }] },
      { title: 'T', description: 'T', date: '2025-03-04', tags: [], citations: [{ id: 'c1', text: 'R' }], accent: '#2dd4bf' }],
    ['draft', { title: 'T', draft: true }, { title: 'T', description: 'T', date: '2025-03-04', tags: [], accent: '#2dd4bf', draft: true }],
    ['a future publishAt forces draft',
      { title: 'T', publishAt: '2025-04-01T09:00:00.000Z' },
      { title: 'T', description: 'T', date: '2025-03-04', tags: [], accent: '#2dd4bf', draft: true, publishAt: '2025-04-01T09:00:00.000Z' }],
    ['a publishAt already past is dropped and the post goes live',
      { title: 'T', publishAt: '2025-03-01T09:00:00.000Z' },
      { title: 'T', description: 'T', date: '2025-03-04', tags: [], accent: '#2dd4bf' }]
  ]
  for (const [name, given, expected] of cases) assert.deepEqual(publishMetadata(given, { now }), expected, name)
})

test('publishing cuts the description by characters and keeps hand-written keys', () => {
  const now = new Date('2025-03-04T00:00:00Z')
  const long = 'x'.repeat(154) + '🦉🦉'
  const data = publishMetadata({ title: 'T', description: long }, { now })
  assert.equal(data.description, 'x'.repeat(154) + '🦉')
  assert.equal(publishMetadata({ title: 'T', description: '   ' }, { now }).description, 'T')
  const existing = parse('---\ntitle: "Old"\nimage: "/old.jpg"\nlayout: "wide"\nfeatured: true\n---\nB').data
  const kept = publishMetadata({ title: 'New' }, { existing, now })
  assert.equal(kept.layout, 'wide')
  assert.equal(kept.featured, true)
  assert.equal(kept.title, 'New')
  assert.equal(kept.image, undefined)
  assert.match(serialise({ data: kept, body: 'B' }), /^layout: "wide"\nfeatured: true$/m)
})

// The blog's site generator reads these files with a real YAML reader: it must
// see the same values the studio reads back.
test('every file we write reads the same in a YAML reader', () => {
  let seed = 7
  const rand = n => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n }
  const alphabet = ['a', 'Z', ' ', '"', "'", '\\', ':', ': ', '#', ' #', '-', '[', ']', '{', '}', ',', '&', '*',
    '!', '|', '>', '%', '@', '`', '\t', '\n', '\r\n', 'é', '🦉', '\u2028', '\u0085', 'true', '1', '.5', '~']
  const randomText = () => Array.from({ length: rand(12) }, () => alphabet[rand(alphabet.length)]).join('')
  const now = new Date('2025-03-04T00:00:00Z')
  const files = [
    write({ title: 'T', date: '2024-05-01', tags: [], publishAt: '2030-01-02T03:04:05.000Z', draft: true }),
    write({ title: 'x', date: 'May 1: the day', publishAt: 'soon # later' }),
    write({ citations: [{ id: 'c1', text: 'Smith, "Owls" \\ 2020\n p.4 \u0007' }] }),
    write({ flag: false, num: -2.5, big: 1e21 })
  ]
  for (let i = 0; i < 300; i++) {
    const given = {
      title: randomText(), description: randomText(), series: randomText(), seriesPart: rand(5),
      tags: [randomText(), randomText()], glyph: randomText(), theme: randomText(),
      citations: [{ id: 'c' + rand(9), text: randomText() }]
    }
    files.push(serialise({ data: { ...publishMetadata(given, { now }), [`k${i}`]: randomText() }, body: randomText() }))
  }
  for (const file of files) {
    const ours = parse(file).data
    for (const schema of [yaml.CORE_SCHEMA, yaml.YAML11_SCHEMA]) {
      const theirs = yaml.load(frontMatter(file), { schema }) ?? {}
      for (const [key, value] of Object.entries(theirs)) {
        if (value instanceof Date) theirs[key] = ours[key].length === 10 ? value.toISOString().slice(0, 10) : value.toISOString()
      }
      assert.deepEqual(theirs, ours, file)
    }
  }
})

test('KNOWN_KEYS', () => {
  assert.deepEqual([...KNOWN_KEYS], ['title', 'description', 'image', 'date', 'tags', 'citations', 'series',
    'seriesPart', 'accent', 'glyph', 'template', 'theme', 'draft', 'publishAt'])
})
