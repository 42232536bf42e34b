// The build steps that put fonts and icons into the asset tree, run against
// the installed packages with a context that records what they emit.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import path from 'node:path'
import copyFonts, { FONT_FACES, fontFaceCss } from '../../scripts/build/40-fonts.mjs'
import buildIcons, { buildSprite, buildManifest, UI_SPRITE } from '../../scripts/build/41-icons.mjs'

const ROOT = path.resolve(new URL('../..', import.meta.url).pathname)

function recordingContext () {
  const out = new Map()
  return {
    out,
    root: ROOT,
    emit: async (urlPath, data) => { out.set(urlPath, data) },
    copyFile: async (from, urlPath) => { out.set(urlPath, await fs.readFile(from)) }
  }
}

test('the fonts step serves exactly the seven faces and the two licence texts', async () => {
  const ctx = recordingContext()
  await copyFonts(ctx)
  assert.deepEqual([...ctx.out.keys()].sort(), [
    '/fonts/Inter-OFL.txt', '/fonts/SpaceGrotesk-OFL.txt',
    '/fonts/inter-400.woff2', '/fonts/inter-500.woff2', '/fonts/inter-600.woff2', '/fonts/inter-700.woff2',
    '/fonts/space-grotesk-500.woff2', '/fonts/space-grotesk-600.woff2', '/fonts/space-grotesk-700.woff2'
  ])
  for (const [url, body] of ctx.out) {
    if (url.endsWith('.woff2')) assert.equal(body.subarray(0, 4).toString('latin1'), 'wOF2', url)
    else assert.match(body.toString('utf8'), /SIL OPEN FONT LICENSE Version 1\.1/, url)
  }
  // Every face the stylesheet names is one the step serves, and each swaps in.
  const css = fontFaceCss()
  assert.equal(css.match(/@font-face/g).length, FONT_FACES.length)
  assert.equal(css.match(/font-display: swap/g).length, FONT_FACES.length)
  for (const url of css.match(/url\(([^)]+)\)/g).map(u => u.slice(4, -1))) assert.ok(ctx.out.has(url), url)
})

test('a sprite symbol carries the outline look and escapes what it writes', () => {
  const sprite = buildSprite({ b: [['path', { d: 'M1 1h2' }]], a: [['path', { d: 'M0 0', fill: 'currentColor', opacity: '.5' }]] }, 'Licence -- text')
  assert.equal(sprite, [
    '<svg xmlns="http://www.w3.org/2000/svg">',
    '<!--\nLicence - - text\n-->',
    '<symbol id="ti-a" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"><path d="M0 0" fill="currentColor" opacity=".5"/></symbol>',
    '<symbol id="ti-b" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"><path d="M1 1h2"/></symbol>',
    '</svg>',
    ''
  ].join('\n'))
  assert.match(buildSprite({ q: [['path', { d: 'a"<b' }]] }), /d="a&quot;&lt;b"/)
  for (const bad of [{ 'x"y': [] }, { 'a b': [] }, { '': [] }]) assert.throws(() => buildSprite(bad), /not usable as an id/)
  assert.throws(() => buildSprite({ ok: [['script', {}]] }), /unexpected element/)
  assert.throws(() => buildSprite({ ok: [['path', { onload: 'x' }]] }), /unexpected attribute/)
  assert.throws(() => buildSprite({ ok: [['path', { 'x"': 'x' }]] }), /unexpected attribute/)
})

test('the manifest lists every icon alphabetically with its category and search words', () => {
  const catalogue = { zebra: { category: 'Animals', tags: ['horse', 'stripes'] }, apple: { category: 'Food', tags: [] } }
  assert.deepEqual(buildManifest(catalogue, ['zebra', 'apple', 'orphan']), [
    { n: 'apple', c: 'Food', t: '' },
    { n: 'orphan', c: '', t: '' },
    { n: 'zebra', c: 'Animals', t: 'horse stripes' }
  ])
})

test('the built sprite and manifest cover the whole outline set', async () => {
  const ctx = recordingContext()
  await buildIcons(ctx)
  const sprite = ctx.out.get('/icons-sprite.svg')
  const manifest = JSON.parse(ctx.out.get('/icons-manifest.json'))
  const ids = [...sprite.matchAll(/<symbol id="ti-([^"]+)"/g)].map(m => m[1])
  const outline = JSON.parse(await fs.readFile(path.join(ROOT, 'node_modules/@tabler/icons/tabler-nodes-outline.json'), 'utf8'))
  assert.equal(ids.length, Object.keys(outline).length)
  assert.deepEqual(manifest.map(r => r.n), ids)
  assert.deepEqual(ids, [...ids].sort())
  assert.equal(new Set(manifest.map(r => r.c)).size, 41)
  assert.ok(manifest.every(r => r.c !== ''), 'every icon has a category')
  // The icons the shell itself draws.
  for (const name of ['sun', 'moon', 'home', 'pencil', 'list', 'photo', 'broadcast', 'settings', 'rocket']) {
    assert.ok(ids.includes(name), name)
  }
  assert.ok(manifest.find(r => r.n === 'heart').t.length > 0, 'search words are kept')
})

test('the interface sprite holds every icon the page code names, drawn as in the full sprite, and no other', async () => {
  const ctx = recordingContext()
  await buildIcons(ctx)
  const symbols = text => new Map([...text.matchAll(/<symbol id="ti-([^"]+)"[^>]*>[\s\S]*?<\/symbol>/g)].map(m => [m[1], m[0]]))
  const full = symbols(ctx.out.get('/icons-sprite.svg'))
  const ui = symbols(ctx.out.get(UI_SPRITE))
  // Every way the page names an icon: the helpers, tables of actions and tiles, and markup.
  const named = new Set()
  const files = (await fs.readdir(path.join(ROOT, 'app'), { recursive: true })).filter(f => /\.(js|html)$/.test(f))
  for (const file of files) {
    const source = await fs.readFile(path.join(ROOT, 'app', file), 'utf8')
    for (const m of source.matchAll(/(?:tico|icon)\(\s*'([a-z0-9-]+)'|icon:\s*'([a-z0-9-]+)'|#ti-([a-z0-9-]+)/g)) named.add(m[1] || m[2] || m[3])
  }
  assert.ok(named.has('plus'), 'the scan finds the page’s icons')
  for (const name of named) {
    assert.ok(full.has(name), `${name} is an outline icon`)
    assert.equal(ui.get(name), full.get(name), `${name} is in the interface sprite`)
  }
  for (const [name, symbol] of ui) assert.equal(symbol, full.get(name), name)
  assert.ok(ui.size < full.size / 10, 'only the icons the page names')
  assert.equal(ui.has('zodiac-aries'), false)
  assert.match(ctx.out.get(UI_SPRITE), /MIT licence/, 'the licence notice travels with it')
})
