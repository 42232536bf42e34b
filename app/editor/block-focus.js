// Where the caret goes in a block just added: the prose field of a text,
// heading or quote card, so what the author types next lands in it.
import { cardOf } from './canvas.js'

const PROSE_FIELDS = Object.freeze({ text: '.be-ce', heading: '.be-h-text', quote: '.be-quote-ce' })

/** Focus the prose field of `block`'s card; false when it has none. */
export function focusBlockField (block) {
  const selector = PROSE_FIELDS[block?.type]
  const field = selector ? cardOf(block.id)?.querySelector(selector) : null
  if (!field) return false
  field.focus({ preventScroll: true })
  field.scrollIntoView?.({ block: 'nearest' })
  return true
}
