// The one list of ways to insert a block, shared by the slash menu, the
// palette's insert entries and the compose bar's "+" sheet; each calls
// exactly what the block picker's tile calls. Rows whose flow belongs to a
// later feature name its page function and stay hidden until it is filled.

/** Each row: {icon, label, words, add (a block type) or open (a page function given the index)}. */
export const INSERT_ROWS = Object.freeze([
  { icon: 'align-left', label: 'Text', words: 'text paragraph body', add: 'text' },
  { icon: 'heading', label: 'Heading', words: 'heading title section h2 h3', add: 'heading' },
  { icon: 'quote', label: 'Quote', words: 'quote blockquote pull', add: 'quote' },
  { icon: 'separator', label: 'Divider', words: 'divider rule hr separator', add: 'divider' },
  { icon: 'photo', label: 'Image', words: 'image photo picture', add: 'image' },
  { icon: 'library-photo', label: 'Gallery', words: 'gallery images grid', add: 'gallery' },
  { icon: 'video', label: 'Video', words: 'video upload clip mp4 r2 self-hosted', open: 'startVideoInsert' },
  { icon: 'video', label: 'Embed (YouTube/Vimeo)', words: 'embed youtube vimeo video url', add: 'embed' },
  { icon: 'table', label: 'Table', words: 'table grid columns rows', add: 'table' },
  { icon: 'code', label: 'Code / Raw', words: 'code raw html block', add: 'raw' },
  { icon: 'terminal-2', label: 'Interactive code', words: 'playground interactive code html css javascript', add: 'playground' },
  { icon: 'wand', label: 'Interactive block', words: 'interactive template block playground library', open: 'openTplLib' },
  { icon: 'chart-dots', label: 'Figure', words: 'figure diagram svg drawing', open: 'openFigLib' }
].map(Object.freeze))

/** The picker's tiles in their order: insert rows by label, plus the illustration picker. */
export const PICKER_TILES = Object.freeze([
  'Text', 'Heading', 'Image', 'Quote', 'Gallery',
  { icon: 'palette', label: 'Illustrations', words: 'illustrations art library', open: 'openIllusPicker', context: true },
  'Video', 'Embed (YouTube/Vimeo)', 'Table', 'Interactive code', 'Interactive block', 'Figure', 'Divider'
].map(t => (typeof t === 'string' ? INSERT_ROWS.find(r => r.label === t) : Object.freeze(t))))

/**
 * Actions over `deps` {addBlock(type, index), fnOf(name) → the page
 * function or null, focusBlock(block)}: each {icon, label, words,
 * insert(index), available()}. An added block takes the caret through
 * `focusBlock`. An `open` row is available only while its page function is
 * filled, and is looked up at each call.
 */
export function makeInsertAction (row, { addBlock, fnOf, focusBlock }) {
  const opener = () => (row.open ? fnOf(row.open) : null)
  return Object.freeze({
    icon: row.icon,
    label: row.label,
    words: row.words,
    available: () => (row.add ? true : Boolean(opener())),
    insert (index = null) {
      const at = Number.isInteger(index) ? index : null
      if (row.add) {
        const block = addBlock(row.add, at)
        focusBlock?.(block)
        return block
      }
      const open = opener()
      if (!open) return undefined
      return row.context ? open({ insertAt: at }) : open(at)
    }
  })
}

/** The published list and the picker tiles as actions over `deps`. */
export function makeInsertActions (deps) {
  return {
    actions: Object.freeze(INSERT_ROWS.map(r => makeInsertAction(r, deps))),
    tiles: Object.freeze(PICKER_TILES.map(r => makeInsertAction(r, deps)))
  }
}

/** The actions that can run now. */
export const availableActions = actions => actions.filter(a => a.available())
