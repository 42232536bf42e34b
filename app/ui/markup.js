// Markup helpers for page code that builds HTML text.
import { escapeAttr } from '../../src/core/escape.js'

export const ICON_SPRITE = '/icons-sprite.svg'

/** Any value as HTML text with &, <, > and " replaced by entities (safe in text and quoted attributes). */
export const esc = escapeAttr

/**
 * Icon markup from the sprite: an inline SVG of class "tico" (plus `extraClass`)
 * pointing at "ti-<name>", hidden from assistive technology. A value that is not
 * an icon name (an older glyph such as "¶") comes back as escaped text in a span
 * of class "ic", so it can never break out of the markup around it.
 */
export function tico (name, extraClass) {
  const n = String(name ?? '')
  if (!/^[a-z0-9-]+$/.test(n)) return `<span class="ic">${esc(n)}</span>`
  const cls = extraClass ? `tico ${esc(extraClass)}` : 'tico'
  return `<svg class="${cls}" aria-hidden="true"><use href="${ICON_SPRITE}#ti-${n}"></use></svg>`
}
