// The names of the block types: the page's block list and editors and the
// core's document gate read the same list.

/** The block types, in their fixed order. */
export const BLOCK_TYPES = Object.freeze([
  'heading', 'text', 'image', 'quote', 'divider', 'raw',
  'gallery', 'embed', 'playground', 'table', 'figure', 'video'
])

/** The set of block type names. */
export const KNOWN = new Set(BLOCK_TYPES)
