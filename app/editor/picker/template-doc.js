// A post template turned into the document a new post starts with: fresh
// block ids, guidance moved into ghost text so an untouched block publishes
// nothing, and the raw code playground taken out so the interactive library
// can put a real interactive template in its place.

const stripTags = html => String(html ?? '').replace(/<[^>]*>/g, '')

/** The block with its starter text moved into `ph` (a copy; blocks that already have a `ph` keep theirs). */
export function ghostBlock (block) {
  if (block.ph) return block
  if (block.type === 'text' || block.type === 'quote') {
    const text = stripTags(block.html).trim()
    if (text) return { ...block, ph: text, html: '' }
  } else if (block.type === 'heading') {
    const text = String(block.text ?? '').trim()
    if (text) return { ...block, ph: text, text: '' }
  }
  return block
}

const isRawPlayground = b => b.type === 'playground' && !b.template?.familyId

/**
 * The starting document of `template` ({id, doc}), with ids from `mkId()`.
 * Returns {doc, interactiveAt} (the index the raw playground held, or null),
 * or null when the template carries no document.
 */
export function templateToDoc (template, mkId) {
  const blocks = template?.doc?.blocks
  if (!Array.isArray(blocks)) return null
  const copy = structuredClone(blocks).filter(b => b && typeof b === 'object')
  const at = copy.findIndex(isRawPlayground)
  if (at !== -1) copy.splice(at, 1)
  // Ids are minted only once the document's final blocks are known.
  const fresh = copy.map(b => ({ ...ghostBlock(b), id: mkId() }))
  return { doc: { ...structuredClone(template.doc), version: template.doc.version ?? 1, blocks: fresh }, interactiveAt: at === -1 ? null : at }
}
