// The icon sprite the browser tests serve by default: the built sprite's
// symbols whose names appear in the page's code, the tests or their fixtures.
// Every icon a page can name is there, but a page no longer fetches and parses
// 2 MB of symbols it never shows (about 0.9 s a page).
import fs from 'node:fs/promises'
import path from 'node:path'

const SYMBOL = /<symbol id="ti-([a-z0-9-]+)"[^>]*>[\s\S]*?<\/symbol>/g
const WORD = /[a-z0-9]+(?:-[a-z0-9]+)*/g
const TEXT = /\.(?:js|mjs|html|css|json|md|svg)$/

async function textFiles (dir, skip) {
  let entries
  try { entries = await fs.readdir(dir, { withFileTypes: true, recursive: true }) } catch { return [] }
  return entries
    .filter(e => e.isFile() && TEXT.test(e.name))
    .map(e => path.join(e.parentPath ?? e.path, e.name))
    .filter(file => !skip.has(file))
}

/**
 * The sprite text holding only the symbols of `sprite` (a file) named in the
 * text files under `sources` (folders). A name counts with or without its
 * "ti-" prefix. `skip` lists files not to read (the sprite and the icon
 * manifest, which name every icon).
 */
export async function iconSubset (sprite, sources, skip = []) {
  const skipped = new Set([sprite, ...skip].map(f => path.resolve(f)))
  const words = new Set()
  for (const dir of sources) {
    for (const file of await textFiles(path.resolve(dir), skipped)) {
      for (const [word] of (await fs.readFile(file, 'utf8')).matchAll(WORD)) {
        words.add(word.startsWith('ti-') ? word.slice(3) : word)
      }
    }
  }
  const full = await fs.readFile(sprite, 'utf8')
  const notice = /^<svg[^>]*>\n(<!--[\s\S]*?-->\n)?/.exec(full)
  const kept = [...full.matchAll(SYMBOL)].filter(m => words.has(m[1])).map(m => m[0])
  return `${notice ? notice[0] : '<svg xmlns="http://www.w3.org/2000/svg">\n'}${kept.join('\n')}\n</svg>\n`
}
