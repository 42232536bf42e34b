// What the page bundle may contain. The page reaches the core only through
// its published objects and the route table, so of src/ only the shared
// dependency-free helpers may be bundled into it; the router and the HTML
// sanitiser (with its copy of DOMPurify) are named because pulling them in
// would put a second core into the page.

/** Each rule names what it refuses and says whether a bundled input falls under it. */
export const PAGE_IMPORT_RULES = Object.freeze([
  Object.freeze({ what: 'the route table', refuses: p => p.startsWith('src/router/') }),
  Object.freeze({ what: 'the HTML sanitiser', refuses: p => p === 'src/core/sanitise/sanitise-html.js' || /(^|\/)node_modules\/dompurify\//.test(p) }),
  Object.freeze({ what: 'a core module', refuses: p => p.startsWith('src/') && !p.startsWith('src/shared/') })
])

/**
 * The import chain from `entry` to `target` in an esbuild metafile, as a list
 * of input paths (shortest first found), or null when `target` is not reached.
 */
export function importChain (metafile, entry, target) {
  const inputs = metafile.inputs
  const came = new Map([[entry, null]])
  const queue = [entry]
  while (queue.length) {
    const at = queue.shift()
    if (at === target) {
      const chain = []
      for (let p = at; p !== null; p = came.get(p)) chain.unshift(p)
      return chain
    }
    for (const imp of inputs[at]?.imports || []) {
      if (imp.external || came.has(imp.path)) continue
      came.set(imp.path, at)
      queue.push(imp.path)
    }
  }
  return null
}

/**
 * The inputs of the bundle built from `entry` that a rule refuses, each as
 * {what, input, chain}; the first matching rule names it. [] when the bundle is clean.
 */
export function refusedPageImports (metafile, entry, rules = PAGE_IMPORT_RULES) {
  const found = []
  for (const input of Object.keys(metafile.inputs)) {
    const rule = rules.find(r => r.refuses(input))
    if (rule) found.push({ what: rule.what, input, chain: importChain(metafile, entry, input) || [entry, input] })
  }
  return found
}

/** Throws one error naming every refused input and the chain that pulled it in. */
export function checkPageImports (metafile, entry, rules = PAGE_IMPORT_RULES) {
  const found = refusedPageImports(metafile, entry, rules)
  if (!found.length) return
  const lines = found.map(f => `  ${f.what} (${f.input}): ${f.chain.join(' → ')}`)
  throw new Error(`${entry}: the page must reach the core through its published objects, but its bundle pulls in\n${lines.join('\n')}`)
}
