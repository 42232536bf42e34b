// The pre-publish checker: a local rules engine over a document and its
// metadata. It never changes the document and needs no network.
import { parse as parseScript } from 'acorn'
import { SAFE_IMAGE_DATA_URL } from './block-doc.js'
import { normaliseUrl } from '../sanitise/sanitise-html.js'

// British forms of the American spellings we flag, matched as whole words.
export const AME_TO_BRE = Object.freeze({
  color: 'colour', colors: 'colours', colored: 'coloured', coloring: 'colouring',
  honor: 'honour', honors: 'honours', favor: 'favour', favorite: 'favourite',
  behavior: 'behaviour', behaviors: 'behaviours', neighbor: 'neighbour', flavor: 'flavour',
  labor: 'labour', humor: 'humour', rumor: 'rumour', tumor: 'tumour',
  optimize: 'optimise', optimized: 'optimised', optimizing: 'optimising', optimization: 'optimisation',
  organize: 'organise', organized: 'organised', organization: 'organisation',
  recognize: 'recognise', recognized: 'recognised', realize: 'realise', realized: 'realised',
  analyze: 'analyse', analyzed: 'analysed', analyzing: 'analysing',
  center: 'centre', centers: 'centres', centered: 'centred', fiber: 'fibre', liter: 'litre',
  meter: 'metre', theater: 'theatre', defense: 'defence', offense: 'offence', license: 'licence',
  practice: 'practise', catalog: 'catalogue', dialog: 'dialogue', gray: 'grey', mold: 'mould',
  traveled: 'travelled', traveling: 'travelling', canceled: 'cancelled', modeling: 'modelling',
  jewelry: 'jewellery', aluminum: 'aluminium', anesthesia: 'anaesthesia', pediatric: 'paediatric',
  esophagus: 'oesophagus', edema: 'oedema', fetal: 'foetal', hemoglobin: 'haemoglobin'
})

const AMERICANISM = new RegExp(`\\b(${Object.keys(AME_TO_BRE).join('|')})\\b`, 'gi')
const EVENT_HANDLER = /(?:^|[\s/"'`])on\w+\s*=/i
const EXTERNAL_REF = /(?:^|[\s/"'`])(?:xlink:href|href|src)\s*=\s*["']?\s*(?:https?:|\/\/)/i
const URL_ATTR = /(?:^|[\s/"'`])(?:xlink:href|href|src)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'`=<>]+))/gi
const PLACEHOLDER_HREF = /href\s*=\s*(["'])(?:\s*|#|#todo[^"']*)\1/i
const HEX_COLOUR = /#[0-9a-f]{3,8}\b/i
const DOM_ID = /^[a-zA-Z][\w-]*$/
const DATE = /^\d{4}-\d{2}-\d{2}$/

const trimmed = v => (v == null ? '' : String(v)).trim()
const plain = html => String(html ?? '').replace(/<[^>]*>/g, ' ').replace(/&(?:#x[0-9a-f]+|#\d+|[a-z][a-z0-9]*);?/gi, ' ')
const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`

function attrValues (text) {
  const out = []
  for (const m of String(text).matchAll(URL_ATTR)) out.push(m[1] ?? m[2] ?? m[3] ?? '')
  return out
}

const isSafeImageData = value => SAFE_IMAGE_DATA_URL.test(trimmed(value))

/**
 * Syntax check of a script as a function body, without running it: the page's
 * policy forbids evaluating text, so this parses. Returns null or the message.
 */
export function scriptSyntaxError (script) {
  const source = trimmed(script)
  if (!source) return null
  try {
    parseScript(source, { ecmaVersion: 'latest', sourceType: 'script', allowReturnOutsideFunction: true })
    return null
  } catch (err) {
    return err.message
  }
}

/** The first risk that makes an SVG unsafe, or null. */
export function figureSvgRisk (svg) {
  const s = String(svg ?? '')
  if (/<script\b/i.test(s)) return 'a <script> tag'
  if (/<foreignObject\b/i.test(s)) return 'a <foreignObject> element'
  if (/<(?:animate|set|animateTransform|animateMotion)\b/i.test(s)) return 'a SMIL animation element (animate/set/…)'
  if (EVENT_HANDLER.test(s)) return 'an inline event handler (on…=)'
  if (EXTERNAL_REF.test(s)) return 'an external link (href)'
  for (const value of attrValues(s)) {
    const url = normaliseUrl(value)
    if (url.startsWith('javascript:') || url.startsWith('vbscript:')) return 'a javascript: link (href/src)'
    if (url.startsWith('data:') && !isSafeImageData(value)) return 'an unsafe data: link (href)'
  }
  return null
}

/** What makes raw HTML unsafe on the live site, or null. */
export function rawHtmlUnsafe (content) {
  const s = String(content ?? '')
  if (/<script\b/i.test(s)) return 'a <script> tag'
  if (/<(?:iframe|object|embed)\b/i.test(s)) return 'an <iframe>, <object> or <embed> element'
  if (EVENT_HANDLER.test(s)) return 'an inline event handler (on…=)'
  const whole = normaliseUrl(s)
  if (whole.includes('javascript:')) return 'a javascript: URL'
  if (whole.includes('vbscript:')) return 'a vbscript: URL'
  for (const value of attrValues(s)) {
    if (normaliseUrl(value).startsWith('data:') && !isSafeImageData(value)) return 'an unsafe data: URL (href/src)'
  }
  return null
}

const indentWidth = line => {
  let w = 0
  for (const ch of line) {
    if (ch === ' ') w += 1
    else if (ch === '\t') w += 4
    else break
  }
  return w
}

/** The ways raw HTML would break the Markdown around it; each risk once. */
export function rawHtmlRisks (content) {
  const s = String(content ?? '')
  if (!/<\w/.test(s)) return []
  const lines = s.split(/\r?\n/)
  const risks = []
  if (lines.some((l, i) => i > 0 && i < lines.length - 1 && l.trim() === '')) {
    risks.push('contains a blank line — markdown cuts the HTML block off there, so the rest of the post renders as escaped text')
  }
  if (lines.some(l => l.trim() !== '' && indentWidth(l) >= 4)) {
    risks.push('has a line indented 4+ spaces — markdown turns it into a code block')
  }
  return risks
}

/** Every link address in text and raw blocks, trimmed, each once. */
export function collectLinks (blocks) {
  const seen = new Set()
  for (const b of blocks || []) {
    const text = b?.type === 'text' ? b.html : b?.type === 'raw' ? b.content : null
    if (typeof text !== 'string') continue
    for (const m of text.matchAll(/href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/gi)) {
      const url = (m[1] ?? m[2] ?? m[3] ?? '').trim()
      if (!url || url.startsWith('#') || /^(?:mailto|javascript):/i.test(url)) continue
      seen.add(url)
    }
  }
  return [...seen]
}

/** Split links into internal ({url, slug}) and external addresses. */
export function classifyLinks (links) {
  const internal = []
  const external = []
  for (const url of links) {
    const m = /^\/blog\/([^/?#]+)\/?/.exec(url)
    if (m) internal.push({ url, slug: m[1] })
    else if (/^https?:\/\//i.test(url)) external.push(url)
  }
  return { internal, external }
}

function syllables (word) {
  let w = word.toLowerCase().replace(/[^a-z]/g, '')
  if (!w) return 0
  if (w.length <= 3) return 1
  w = w.replace(/(?:[^laeiouy]es|ed|[^laeiouy]e)$/, '').replace(/^y/, '')
  return Math.max(1, (w.match(/[aeiouy]{1,2}/g) || []).length)
}

const band = score => score < 30 ? 'Very dense'
  : score < 50 ? 'Dense — consider shorter sentences'
    : score < 60 ? 'Fairly readable'
      : 'Plain, easy to read'

/** Flesch reading ease of a text: {wordCount, flesch (rounded), band}. */
export function readingLevel (text) {
  const s = String(text ?? '')
  const words = s.match(/[A-Za-z0-9'’-]+/g) || []
  const runs = (s.match(/[^.!?]+[.!?]+/g) || []).length
  const sentences = Math.max(1, runs || (s.trim() ? 1 : 0))
  let flesch = 0
  if (words.length) {
    const syl = words.reduce((n, w) => n + syllables(w), 0)
    flesch = 206.835 - 1.015 * (words.length / sentences) - 84.6 * (syl / words.length)
    flesch = Math.min(100, Math.max(0, flesch))
  }
  const rounded = Math.round(flesch)
  return { wordCount: words.length, flesch: rounded, band: band(rounded) }
}

function readingText (blocks) {
  const parts = []
  for (const b of blocks) {
    if (b?.type === 'text') parts.push(plain(b.html))
    else if (b?.type === 'heading') parts.push(String(b.text ?? ''))
    else if (b?.type === 'quote') parts.push(b.html != null ? plain(b.html) : String(b.text ?? ''))
  }
  return parts.join(' ')
}

const hasImageSource = b => ['file', 'base64', 'src', 'url'].some(k => trimmed(b[k]))

function metadataFindings (meta, blocks, errors, warnings) {
  if (!trimmed(meta.title)) errors.push({ message: 'Title is required.' })
  const description = trimmed(meta.description)
  if (!description) {
    warnings.push({ message: 'No description — search results and share cards will fall back to the first line of the post.' })
  } else {
    const length = Array.from(description).length
    if (length > 155) warnings.push({ message: `Description is ${length} characters — it will be trimmed to 155 in the post’s metadata.` })
  }
  if (meta.date != null && meta.date !== '' && !DATE.test(String(meta.date))) {
    warnings.push({ message: `Date “${meta.date}” isn’t in YYYY-MM-DD form.` })
  }
  const tags = Array.isArray(meta.tags) ? meta.tags : typeof meta.tags === 'string' ? meta.tags.split(',') : []
  if (!tags.some(t => trimmed(t))) {
    warnings.push({ message: 'No topic selected — the post won’t appear under any topic on the Writing page.' })
  }
  if (!blocks.length) errors.push({ message: 'The post has no content blocks.' })
}

// Findings for one block; returns whether the block counts as body text.
function blockFindings (b, i, errors, warnings) {
  const error = message => errors.push({ message, blockIndex: i })
  const warn = message => warnings.push({ message, blockIndex: i })
  let bodyText = false
  switch (b?.type) {
    case 'text':
      bodyText = String(b.html ?? '').replace(/<[^>]*>/g, '').trim() !== ''
      break
    case 'image':
      if (!hasImageSource(b)) error('Image block has no image.')
      else if (!trimmed(b.alt)) warn('Image has no alt text (hurts accessibility and SEO).')
      break
    case 'gallery':
      if ((Array.isArray(b.images) ? b.images : []).some(img => !trimmed(img?.alt))) warn('A gallery image has no alt text.')
      break
    case 'playground': {
      const syntax = scriptSyntaxError(b.js)
      if (syntax) error(`Playground script won’t run — syntax error: ${syntax}`)
      if (!trimmed(b.html) && !trimmed(b.js) && !trimmed(b.css)) warn('Playground is empty.')
      if (b.domId != null && b.domId !== '' && !DOM_ID.test(String(b.domId))) {
        warn(`Playground id “${b.domId}” is invalid and will be ignored.`)
      }
      break
    }
    case 'figure': {
      const svg = String(b.svg ?? '')
      if (!svg.trim()) { error('Figure block has no SVG.'); return false }
      const risk = figureSvgRisk(svg)
      if (risk) error(`Figure SVG is unsafe — it contains ${risk}.`)
      if (!/<svg[\s>]/i.test(svg) || !/<\/svg\s*>/i.test(svg)) error('Figure SVG looks malformed (missing an <svg> … </svg> wrapper).')
      if (!trimmed(b.alt)) warn('Figure has no alt text (hurts accessibility and SEO).')
      if (HEX_COLOUR.test(svg)) warn('Figure SVG uses a # hex colour — it won’t follow the site theme. Use CSS variables (e.g. var(--ink)) instead.')
      break
    }
    case 'raw': {
      const content = String(b.content ?? '')
      const unsafe = rawHtmlUnsafe(content)
      if (unsafe) error(`Raw HTML block is unsafe — it contains ${unsafe}. This would run on the live site. Remove it (or use a Playground block, which sanitises for you).`)
      for (const risk of rawHtmlRisks(content)) warn(`Raw HTML block ${risk}. Tip: a Playground block sanitises this for you.`)
      for (const m of content.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script\s*>/gi)) {
        const syntax = scriptSyntaxError(m[1])
        if (syntax) error(`Script in raw block won’t run — syntax error: ${syntax}`)
      }
      break
    }
  }
  const markup = b?.type === 'raw' ? b.content : b?.html
  if (typeof markup === 'string' && PLACEHOLDER_HREF.test(markup)) warn('A link has an empty or placeholder (#) href.')
  return bodyText
}

function headingGroup (blocks) {
  const levels = []
  for (const b of blocks) {
    if (b?.type === 'heading') levels.push(Math.min(6, Math.max(2, Number(b.level) || 2)))
    else if (b?.type === 'text') for (const m of String(b.html ?? '').matchAll(/<h([1-6])\b/gi)) levels.push(Number(m[1]))
  }
  const items = []
  const add = t => { if (!items.includes(t)) items.push(t) }
  let prev = 1
  let sawH2 = false
  for (const level of levels) {
    if (level === 1) { add('A body heading is an H1 — the post title is already the H1. Use H2 for top-level sections.'); continue }
    if (level === 2) sawH2 = true
    if (level >= 3 && !sawH2) add(`An H${level} appears before any H2 — start sections with H2.`)
    if (level > prev + 1) add(`Heading level jumps from H${prev} to H${level} — don’t skip levels (use H${prev + 1} next).`)
    prev = level
  }
  return items.length
    ? { group: 'Heading structure', level: 'amber', items }
    : { group: 'Heading structure', level: 'green', items: ['Headings are well-nested (H2 → H3 → H4, no skips).'] }
}

function altGroup (blocks) {
  const items = []
  blocks.forEach((b, i) => {
    if (b?.type === 'image' && hasImageSource(b) && !trimmed(b.alt)) items.push(`Image (block ${i + 1}) has no alt text.`)
    if (b?.type === 'figure' && trimmed(b.svg) && !trimmed(b.alt)) items.push(`Figure (block ${i + 1}) has no alt text.`)
    if (b?.type === 'gallery') {
      (Array.isArray(b.images) ? b.images : []).forEach((img, j) => {
        if (!trimmed(img?.alt)) items.push(`Gallery image ${j + 1} (block ${i + 1}) has no alt text.`)
      })
    }
  })
  return items.length
    ? { group: 'Image alt text', level: 'amber', items }
    : { group: 'Image alt text', level: 'green', items: ['Every image, gallery image and figure has alt text.'] }
}

function readingGroup (text) {
  const r = readingLevel(text)
  const words = new Intl.NumberFormat('en-GB').format(r.wordCount)
  return {
    group: 'Reading level',
    level: r.flesch < 50 && r.wordCount > 60 ? 'amber' : 'green',
    items: [`Flesch ${r.flesch} — ${r.band}. ${words} words.`]
  }
}

function spellingGroup (text) {
  const found = []
  for (const m of text.matchAll(AMERICANISM)) {
    const word = m[1].toLowerCase()
    if (!found.includes(word)) found.push(word)
  }
  if (!found.length) return { group: 'British spelling', level: 'green', items: ['No American spellings detected.'] }
  const list = found.map(w => `${w}→${AME_TO_BRE[w]}`).join(', ')
  return { group: 'British spelling', level: 'amber', items: [`${found.length} possible Americanism${found.length > 1 ? 's' : ''}: ${list}`] }
}

function internalGroup (internal, slug, knownSlugs) {
  if (Array.isArray(knownSlugs)) {
    const known = new Set(knownSlugs)
    const broken = internal.filter(l => l.slug !== slug && !known.has(l.slug))
    if (broken.length) return { group: 'Internal links', level: 'amber', items: broken.map(l => `${l.url} — no post with that slug.`) }
    return { group: 'Internal links', level: 'green', items: [`${plural(internal.length, 'internal link')} checked — all resolve.`] }
  }
  if (!internal.length) return null
  return { group: 'Internal links', level: 'green', items: [`${plural(internal.length, 'internal link')} found (run the link check to validate).`] }
}

/**
 * Check a document before publishing. Never throws on a malformed document.
 * @returns {{ok, errors, warnings, polish, score, externalLinks, externalCount, internalLinks}}
 */
export function checkDoc ({ doc, meta, slug = 'post', knownSlugs = null } = {}) {
  const blocks = Array.isArray(doc?.blocks) ? doc.blocks : []
  const m = meta && typeof meta === 'object' ? meta : {}
  const errors = []
  const warnings = []
  metadataFindings(m, blocks, errors, warnings)
  let anyBody = false
  blocks.forEach((b, i) => { if (blockFindings(b, i, errors, warnings)) anyBody = true })
  if (blocks.length && !anyBody) warnings.push({ message: 'The post has no body text.' })

  const text = readingText(blocks)
  const { internal, external } = classifyLinks(collectLinks(blocks))
  const polish = [headingGroup(blocks), altGroup(blocks), readingGroup(text), spellingGroup(text)]
  const links = internalGroup(internal, slug, knownSlugs)
  if (links) polish.push(links)
  const amber = polish.filter(g => g.level === 'amber').length
  return {
    ok: errors.length === 0,
    errors,
    warnings,
    polish,
    score: Math.max(0, 100 - 8 * amber),
    externalLinks: external,
    externalCount: external.length,
    internalLinks: internal.map(l => l.url)
  }
}

/** The lint answer: the check plus a note that external links aren't fetched here. */
export function lintResult (check) {
  const n = check.externalCount
  const note = n ? `${plural(n, 'external link')} — reachability isn't checked in this hosted app.` : 'No external links to check.'
  return {
    ...check,
    polish: [...check.polish, { group: 'External links', level: 'green', items: [note] }],
    externalChecked: 0,
    externalSkipped: true
  }
}
