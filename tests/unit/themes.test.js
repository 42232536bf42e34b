import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  parseCatalogue, groupByCategory, safeColor, fetchLiveCatalogue, themeCardHTML, pickerBodyHTML,
  BAKED_CATALOGUE, CATALOGUE_URL, DEFAULT_THEME
} from '../../src/core/onboarding/themes.js'
import { makeFakeGithub } from '../fakes/github.js'
import { JSDOM } from 'jsdom'

const theme = (id, extra = {}) => ({ id, name: id.toUpperCase(), category: 'clean', description: 'd', preview: { bg: '#000', ink: '#fff', accent: '#0ff' }, ...extra })
const b64 = text => Buffer.from(text, 'utf8').toString('base64')

test('the built-in catalogue holds twenty themes in five categories, ids usable as stylesheet names', () => {
  assert.equal(DEFAULT_THEME, 'observatory')
  assert.deepEqual(BAKED_CATALOGUE.categories.map(c => c.id), ['clean', 'editorial', 'creative', 'kids', 'photo'])
  assert.equal(BAKED_CATALOGUE.themes.length, 20)
  assert.equal(BAKED_CATALOGUE.themes[0].id, 'observatory')
  assert.equal(typeof BAKED_CATALOGUE['$schema-note'], 'string')
  const seeds = ['marrow', 'forge', 'old-bones', 'marginalia', 'after-hours', 'atlas', 'nebula']
  for (const t of BAKED_CATALOGUE.themes) {
    assert.match(t.id, /^[a-z0-9-]+$/)
    assert.ok(BAKED_CATALOGUE.categories.some(c => c.id === t.category), t.id)
    for (const key of ['postsTitle', 'topicsLabel', 'aboutLabel', 'tagline']) assert.equal(typeof t.vocabulary[key], 'string', `${t.id} ${key}`)
    if (t.id !== 'observatory') assert.deepEqual(Object.keys(t.vocabulary.topicNames), seeds, t.id)
  }
  assert.deepEqual(BAKED_CATALOGUE.themes.find(t => t.id === 'journal').vocabulary,
    { postsTitle: 'The Journal', topicsLabel: 'Departments', aboutLabel: 'Colophon', tagline: 'Essays, unhurried.', topicNames: BAKED_CATALOGUE.themes.find(t => t.id === 'journal').vocabulary.topicNames })
  // The same data parses back unchanged: the built-in copy is valid input.
  assert.equal(parseCatalogue(JSON.parse(JSON.stringify(BAKED_CATALOGUE))).themes.length, 20)
  assert.ok(Object.isFrozen(BAKED_CATALOGUE.themes[0].preview))
})

test('a catalogue is read from a contents answer, a JSON text or an object', () => {
  const text = JSON.stringify({ categories: [{ id: 'clean', name: 'Clean' }], themes: [theme('été-no'), theme('air')] })
  const cases = [
    ['base64 contents answer', { type: 'file', encoding: 'base64', content: b64(text).replace(/.{60}/g, '$&\n') }],
    ['contents answer without an encoding', { content: b64(text) }],
    ['contents answer with plain text', { content: text, encoding: 'utf-8' }],
    ['JSON text', text],
    ['object', JSON.parse(text)]
  ]
  for (const [title, payload] of cases) {
    const cat = parseCatalogue(payload)
    assert.deepEqual(cat.themes.map(t => t.id), ['air'], title)
    assert.deepEqual(cat.categories, [{ id: 'clean', name: 'Clean' }], title)
  }
})

test('normalising keeps only usable themes and categories and drops everything else', () => {
  const cat = parseCatalogue({
    '$schema-note': 'x',
    extra: 1,
    categories: [{ id: 'a', name: 'A', colour: 'red' }, { id: '', name: 'Empty' }, { id: 'b' }, 'c', null],
    themes: [
      theme('ok', { hero: 'rings', vocabulary: { postsTitle: 'P' }, secret: 'dropped' }),
      theme('ok', { name: 'Second of the same id' }),
      theme('no-preview', { preview: null }),
      theme('', {}),
      { id: 'no-name', preview: {} },
      theme('Upper'),
      theme('../escape'),
      theme('has space'),
      theme('quote"d'),
      7
    ]
  })
  assert.deepEqual(Object.keys(cat), ['categories', 'themes'])
  assert.deepEqual(cat.categories, [{ id: 'a', name: 'A' }])
  assert.deepEqual(cat.themes, [{ id: 'ok', name: 'OK', category: 'clean', description: 'd', preview: { bg: '#000', ink: '#fff', accent: '#0ff' }, hero: 'rings', vocabulary: { postsTitle: 'P' } }])
  assert.deepEqual(parseCatalogue({ themes: [theme('x')] }).categories, [])
})

test('a payload with nothing usable is refused with its reason', () => {
  const cases = [
    [null, 'themeCatalogue: payload is not an object'],
    [[1, 2], 'themeCatalogue: payload is not an object'],
    ['"text"', 'themeCatalogue: payload is not an object'],
    [{ themes: [] }, 'themeCatalogue: no valid themes in payload'],
    [{ themes: [theme('a', { preview: 'x' }), theme('b', { preview: undefined })] }, 'themeCatalogue: no valid themes in payload'],
    [{}, 'themeCatalogue: no valid themes in payload']
  ]
  for (const [payload, message] of cases) assert.throws(() => parseCatalogue(payload), { message }, JSON.stringify(payload))
  assert.throws(() => parseCatalogue('{not json'), SyntaxError)
})

test('grouping follows category order, leaves out empty groups and collects unknown categories last', () => {
  const cat = {
    categories: [{ id: 'a', name: 'A' }, { id: 'empty', name: 'Empty' }, { id: 'b', name: 'B' }],
    themes: [theme('b1', { category: 'b' }), theme('x1', { category: 'nope' }), theme('a1', { category: 'a' }), theme('b2', { category: 'b' }), theme('x2', { category: '' })]
  }
  assert.deepEqual(groupByCategory(cat).map(g => [g.id, g.name, g.themes.map(t => t.id)]), [
    ['a', 'A', ['a1']],
    ['b', 'B', ['b1', 'b2']],
    ['_more', 'More', ['x1', 'x2']]
  ])
  assert.deepEqual(groupByCategory({ themes: [theme('z')] }).map(g => g.id), ['_more'])
  for (const bad of [null, {}, { themes: 'no' }]) {
    assert.deepEqual(groupByCategory(bad).map(g => g.themes.length), [4, 4, 4, 4, 4])
  }
})

test('only hex colour texts reach a swatch', () => {
  const cases = [
    ['#0af', '#0af'], [' #04060C ', '#04060C'], ['#11223344', '#11223344'],
    ['#12', 'transparent'], ['#123456789', 'transparent'], ['red', 'transparent'],
    ['rgb(0,0,0)', 'transparent'], ['#fff;', 'transparent'], ['#fff; background:url(x)', 'transparent'],
    ['url(javascript:x)', 'transparent'], [null, 'transparent'], [0xfff, 'transparent']
  ]
  for (const [input, expected] of cases) assert.equal(safeColor(input), expected, String(input))
})

test('card markup escapes network text and carries the radio state', () => {
  const t = theme('hostile', { name: '<img src=x onerror=alert(1)>', description: 'It\'s "quoted" & <b>bold</b>', preview: { bg: 'red', ink: '#fff', accent: '#0ff;x' } })
  const on = themeCardHTML(t, true)
  assert.ok(on.includes('class="thpk-card sel" role="radio" aria-checked="true" tabindex="0" data-theme="hostile"'))
  assert.ok(on.includes('&lt;img src=x onerror=alert(1)&gt;'))
  assert.ok(!on.includes('<img') && !on.includes('<b>'))
  // Read back by a parser, the network text is exactly the text shown.
  const { document } = new JSDOM(on).window
  assert.equal(document.querySelector('.thpk-nm').textContent, t.name)
  assert.equal(document.querySelector('.thpk-ds').textContent, t.description)
  assert.equal(document.querySelectorAll('img, b').length, 0)
  assert.ok(on.includes('class="thpk-sw" aria-hidden="true" style="background:transparent"'))
  assert.ok(on.includes('class="thpk-dot" style="background:transparent"'))
  assert.ok(on.includes('class="thpk-bar" style="background:#fff"'))
  const off = themeCardHTML(t, false)
  assert.ok(off.includes('class="thpk-card" role="radio" aria-checked="false" tabindex="-1"'))

  const body = pickerBodyHTML({ categories: [{ id: 'c', name: 'A & <B>' }], themes: [theme('one', { category: 'c' }), theme('two', { category: 'c' })] }, 'two')
  assert.match(body, /^<div class="thpk-cat"><h4 class="thpk-cat-h">A &amp; &lt;B&gt;<\/h4><div class="thpk-grid">/)
  assert.deepEqual([...body.matchAll(/aria-checked="(\w+)"/g)].map(m => m[1]), ['false', 'true'])
})

const LIVE = { categories: [{ id: 'clean', name: 'Clean' }], themes: [theme('live-one')] }
function liveFake (file = JSON.stringify(LIVE)) {
  const fake = makeFakeGithub()
  fake.addRepo({ owner: 'Ostrel-projects', name: 'quirelle-template', isTemplate: true, files: { 'README.md': 'r', 'src/data/themes.json': file } })
  fake.clearRequests()
  return fake
}

test('the live catalogue is read from the template repository without a token', async () => {
  const fake = liveFake()
  const got = await fetchLiveCatalogue(fake.fetch)
  assert.deepEqual(got.themes.map(t => t.id), ['live-one'])
  assert.equal(CATALOGUE_URL, 'https://api.github.com/repos/Ostrel-projects/quirelle-template/contents/src/data/themes.json')
  assert.equal(fake.requests.length, 1)
  const [req] = fake.requests
  assert.equal(req.method, 'GET')
  assert.equal(req.path, '/repos/Ostrel-projects/quirelle-template/contents/src/data/themes.json')
  assert.equal(req.headers.accept, 'application/vnd.github+json')
  assert.equal(req.headers.authorization, undefined)
})

test('any failure of the live read gives the built-in copy, silently', async () => {
  const cases = [
    ['no network', fake => fake.failNext({}, { network: true })],
    ['server error', fake => fake.failNext({}, { status: 500, body: { message: 'boom' } })],
    ['malformed JSON', fake => fake.writeFiles('Ostrel-projects', 'quirelle-template', { 'src/data/themes.json': '{"themes": [' })],
    ['themes without previews', fake => fake.writeFiles('Ostrel-projects', 'quirelle-template', { 'src/data/themes.json': JSON.stringify({ themes: [{ id: 'a', name: 'A' }] }) })],
    ['file absent', fake => fake.writeFiles('Ostrel-projects', 'quirelle-template', { 'src/data/themes.json': null })],
    ['anonymous rate limit spent', fake => { fake.state.rate.anonRemaining = 0 }]
  ]
  for (const [title, arrange] of cases) {
    const fake = liveFake()
    arrange(fake)
    assert.equal(await fetchLiveCatalogue(fake.fetch), BAKED_CATALOGUE, title)
    assert.equal(fake.requests.length, 1, title)
  }
  assert.equal(await fetchLiveCatalogue(async () => { throw new TypeError('Failed to fetch') }), BAKED_CATALOGUE)
  assert.equal(await fetchLiveCatalogue(async () => null), BAKED_CATALOGUE)
})
