// The icon sprite /icons-sprite.svg (one symbol "ti-<name>" per Tabler outline
// icon) and its search list /icons-manifest.json. Every interface icon and post
// glyph points into this one file, so it carries the whole outline set: a name
// any screen uses is always there.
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
  await ctx.emit('/icons-manifest.json', JSON.stringify(buildManifest(catalogue, Object.keys(nodes))))
}
