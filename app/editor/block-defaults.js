// What a new block and a new post start with.

const BLOCK_DEFAULTS = Object.freeze({
  heading: () => ({ level: 2, text: '' }),
  text: () => ({ html: '' }),
  quote: () => ({ html: '', cite: '' }),
  image: () => ({ placement: 'standard', alt: '', caption: '' }),
  gallery: () => ({ images: [] }),
  embed: () => ({ provider: '', videoId: '', src: '', poster: '', title: '', caption: '' }),
  playground: () => ({ html: '', js: '' }),
  figure: () => ({ svg: '', alt: '', caption: '', animation: 'none', placement: 'default' }),
  table: () => ({ header: ['Column 1', 'Column 2'], rows: [['', '']] })
})

/** The default fields of a new block of `type` (divider, raw, video and unknown types have none). */
export function defaults (type) {
  return Object.hasOwn(BLOCK_DEFAULTS, type) ? BLOCK_DEFAULTS[type]() : {}
}

/** A new block: {id, type} followed by the type's defaults. */
export function newBlock (type, id) {
  return { id, type, ...defaults(type) }
}

/** The editor meta record of a post that has just been started. */
export function defaultMeta () {
  return {
    title: '',
    tags: [],
    accent: '#2dd4bf',
    draft: true,
    description: '',
    theme: 'dark',
    template: 'observatory',
    glyph: '',
    image: '',
    citations: [],
    series: '',
    seriesPart: null,
    publishAt: ''
  }
}

/** An empty block document. */
export const emptyDoc = () => ({ version: 1, blocks: [] })
