// The icon sprites and the search list. /icons-sprite.svg holds one symbol
// "ti-<name>" per Tabler outline icon, so any post glyph is there, and
// /icons-manifest.json lists them for search. The studio's own interface
// points into /icons-ui.svg instead: only the icons the page code names, since
// Chromium keeps every symbol of a referenced sprite as a live document (the
// whole set is 2 MB and most of the page's nodes) to draw a handful.
import fs from 'node:fs/promises'
import path from 'node:path'

const SYMBOL_ATTRS = 'viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"'

// Drawing elements only: the sprite is inlined into the page, so nothing that can run or load may pass.
const SHAPES = new Set(['path', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'rect', 'g'])

const xmlAttr = v => String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;')

/** Icon names become element ids and URL fragments: only this shape is accepted. */
export const isIconName = name => /^[a-z0-9]+(-[a-z0-9]+)*$/.test(name)

/**
 * The sprite text from the outline node table ({name: [[tag, attrs], ...]}),
 * symbols in name order. `notice` (licence text) goes into a leading comment.
 * Throws on a name that could not be an id, rather than writing a broken sprite.
 */
export function buildSprite (nodesByName, notice = '') {
  const names = Object.keys(nodesByName).sort()
  const symbols = names.map(name => {
    if (!isIconName(name)) throw new Error(`icon name not usable as an id: ${JSON.stringify(name)}`)
    const body = nodesByName[name].map(([tag, attrs]) => {
      if (!SHAPES.has(tag)) throw new Error(`icon ${name}: unexpected element ${JSON.stringify(tag)}`)
      const a = Object.entries(attrs).map(([k, v]) => {
        if (!/^[a-z][a-z-]*$/.test(k) || k.startsWith('on')) throw new Error(`icon ${name}: unexpected attribute ${JSON.stringify(k)}`)
        return ` ${k}="${xmlAttr(v)}"`
      }).join('')
      return `<${tag}${a}/>`
    }).join('')
    return `<symbol id="ti-${name}" ${SYMBOL_ATTRS}>${body}</symbol>`
  })
  // An XML comment may not contain "--".
  const comment = notice ? `<!--\n${notice.replace(/-{2,}/g, m => m.split('').join(' ')).trim()}\n-->\n` : ''
  return `<svg xmlns="http://www.w3.org/2000/svg">\n${comment}${symbols.join('\n')}\n</svg>\n`
}

/**
 * The manifest records {n: name, c: category, t: search words} for the icons
 * in `names`, alphabetical by name, from the package's icon catalogue.
 */
export function buildManifest (catalogue, names) {
  return [...names].sort().map(n => {
    const info = catalogue[n] || {}
    const tags = Array.isArray(info.tags) ? info.tags.map(String) : []
    return { n, c: String(info.category || ''), t: tags.join(' ') }
  })
}

/** The sprite the studio's interface icons point into. */
export const UI_SPRITE = '/icons-ui.svg'
// Where the page code that names interface icons lives.
const UI_SOURCES = ['app']
const SOURCE_FILE = /\.(?:js|mjs|html|css)$/
const WORD = /[a-z0-9]+(?:-[a-z0-9]+)*/g

/**
 * The icon names among the words of the page code under `dirs` (paths from
 * `root`), with or without their "ti-" prefix, that are in `known`. Every
 * word counts, so names held in tables and joined in markup are found too.
 */
export async function namedIcons (root, dirs, known) {
  const found = new Set()
  for (const dir of dirs) {
    const entries = await fs.readdir(path.join(root, dir), { withFileTypes: true, recursive: true })
    for (const e of entries) {
      if (!e.isFile() || !SOURCE_FILE.test(e.name)) continue
      const source = await fs.readFile(path.join(e.parentPath ?? e.path, e.name), 'utf8')
      for (const [word] of source.matchAll(WORD)) {
        const name = word.startsWith('ti-') ? word.slice(3) : word
        if (known.has(name)) found.add(name)
      }
    }
  }
  return found
}

export default async function buildIcons (ctx) {
  const pkg = path.join(ctx.root, 'node_modules', '@tabler', 'icons')
  const readJson = async f => JSON.parse(await fs.readFile(path.join(pkg, f), 'utf8'))
  const [nodes, catalogue, meta, licence] = await Promise.all([
    readJson('tabler-nodes-outline.json'),
    readJson('icons.json'),
    readJson('package.json'),
    fs.readFile(path.join(pkg, 'LICENSE'), 'utf8')
  ])
  const notice = `Tabler Icons ${meta.version} (outline), ${meta.license} licence.\n\n${licence}`
  await ctx.emit('/icons-sprite.svg', buildSprite(nodes, notice))
  const used = await namedIcons(ctx.root, UI_SOURCES, new Set(Object.keys(nodes)))
  await ctx.emit(UI_SPRITE, buildSprite(Object.fromEntries([...used].map(n => [n, nodes[n]])), notice))
  await ctx.emit('/icons-manifest.json', JSON.stringify(buildManifest(catalogue, Object.keys(nodes))))
}
