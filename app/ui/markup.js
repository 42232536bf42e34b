// Markup helpers for page code: the published `esc` and `tico`, and `icon`,
// the same icon as a builder value for markup made with `h`.
import { escapeAttr } from '../../src/shared/escape.js'
import { h } from '../../src/shared/markup.js'

// The interface's own icons; post glyphs point into the full /icons-sprite.svg.
export const ICON_SPRITE = '/icons-ui.svg'

/** Any value as HTML text with &, <, > and " replaced by entities (safe in text and quoted attributes). */
export const esc = escapeAttr

/**
 * Icon markup from the sprite: an inline SVG of class "tico" (plus `extraClass`)
 * pointing at "ti-<name>", hidden from assistive technology. A value that is not
 * an icon name (an older glyph such as "¶") comes back as escaped text in a span
 * of class "ic", so it can never break out of the markup around it.
 */
export function icon (name, extraClass) {
  const n = String(name ?? '')
  if (!/^[a-z0-9-]+$/.test(n)) return h('span', { class: 'ic' }, n)
  return h('svg', { class: ['tico', extraClass && String(extraClass)], 'aria-hidden': 'true' },
    h('use', { href: `${ICON_SPRITE}#ti-${n}` }))
}

/** `icon` as markup text, for the page's template strings and innerHTML. */
export const tico = (name, extraClass) => String(icon(name, extraClass))
