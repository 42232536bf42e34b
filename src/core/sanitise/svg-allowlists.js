// What the SVG gate lets through. Lists, not patterns, so a review can read them.

/** CSS properties that may stay inside an SVG style element, in this order. */
export const STYLE_ALLOWED_PROPS = Object.freeze([
  'animation', 'animation-name', 'animation-duration', 'animation-timing-function',
  'animation-delay', 'animation-iteration-count', 'animation-direction',
  'animation-fill-mode', 'animation-play-state', 'transform', 'transform-origin',
  'transform-box', 'opacity', 'stroke-width', 'stroke-dasharray', 'stroke-dashoffset'
])

/** At-rules whose blocks are kept (and filtered); every other at-rule is dropped. */
export const STYLE_KEPT_AT_RULES = Object.freeze(['keyframes', 'media'])

// An HTML element inside an inline SVG closes the SVG and is parsed as HTML
// (`<svg><p><iframe srcdoc>` runs script), so only SVG's own drawing,
// structure, text, paint-server and filter elements are kept. Lower-case,
// since the HTML parser lower-cases tag names before it matches them.
export const SVG_ELEMENTS = Object.freeze([
  'svg', 'g', 'defs', 'symbol', 'use', 'switch', 'a', 'view',
  'title', 'desc', 'metadata', 'style',
  'path', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'image',
  'text', 'tspan', 'textpath',
  'lineargradient', 'radialgradient', 'stop', 'pattern', 'clippath', 'mask', 'marker',
  'filter', 'feblend', 'fecolormatrix', 'fecomponenttransfer', 'fecomposite',
  'feconvolvematrix', 'fediffuselighting', 'fedisplacementmap', 'fedistantlight',
  'fedropshadow', 'feflood', 'fefunca', 'fefuncb', 'fefuncg', 'fefuncr',
  'fegaussianblur', 'feimage', 'femerge', 'femergenode', 'femorphology', 'feoffset',
  'fepointlight', 'fespecularlighting', 'fespotlight', 'fetile', 'feturbulence'
])

/** Elements removed together with their content, in removal order. */
export const SVG_REMOVED_WITH_CONTENT = Object.freeze([
  ['script'],
  ['foreignObject'],
  ['animate', 'set', 'animateTransform', 'animateMotion']
])

/** Attributes that load or run a document of their own, dropped wherever they appear. */
export const SVG_FORBIDDEN_ATTRS = Object.freeze(['srcdoc', 'action', 'formaction', 'http-equiv'])
