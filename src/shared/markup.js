// The markup builder: HTML described as tag, attributes and children, and
// serialised with every text and attribute value escaped by place. Raw HTML
// gets in through `sanitised` alone, which is for a sanitiser's output.
//
//   h('p', { class: ['note', warn && 'warn'] }, 'Saved ', h('b', {}, title))
//   el.innerHTML = String(fragment(rows.map(r => h('li', {}, r.name))))
import { escapeAttr, escapeText } from './escape.js'

const TAG_NAME = /^[a-zA-Z][a-zA-Z0-9-]*$/
// Plain names only: a space, quote, "=", ">" or "/" in a name would end it
// early and let the rest of the name be read as markup or another attribute.
const ATTR_NAME = /^[a-zA-Z][a-zA-Z0-9_.:-]*$/
const HANDLER_NAME = /^on/i
// Attributes whose value the browser reads as a whole HTML document.
const HTML_VALUED = new Set(['srcdoc'])
const VOID_ELEMENTS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr'])
// The parser does not decode references inside these, so escaped text would
// show as written (or run as script): they take no children here.
const RAW_TEXT_ELEMENTS = new Set(['script', 'style', 'xmp', 'iframe', 'noembed', 'noframes', 'noscript', 'plaintext'])
// The parser drops one line feed right after these start tags.
const LEADING_LF_DROPPED = new Set(['pre', 'textarea', 'listing'])

// Only this module makes these; data read from storage or the network never
// can, so a plain object or string can never pass for finished markup. Each
// bundle has its own copy of this module: between the core and the page,
// markup travels as text (String(markup)), never as a builder value.
class Markup {
  #html
  constructor (html) {
    this.#html = html
    Object.freeze(this)
  }

  static is (value) { return typeof value === 'object' && value !== null && #html in value }
  toString () { return this.#html }
  [Symbol.toPrimitive] () { return this.#html }
}

class Handler {
  #code
  constructor (code) {
    this.#code = code
    Object.freeze(this)
  }

  static is (value) { return typeof value === 'object' && value !== null && #code in value }
  toString () { return this.#code }
}

/** True for a value made by `h`, `fragment` or `sanitised`. */
export const isMarkup = value => Markup.is(value)

/**
 * Markup the builder keeps as it is. Only for the output of one of the
 * sanitisers (`sanitiseHtml`, `sanitise` of the SVG gate) or markup that one
 * of them has already passed: never for text from the author or the network.
 */
export function sanitised (html) {
  if (typeof html !== 'string') throw new TypeError('sanitised() takes the sanitiser\'s output as text')
  return new Markup(html)
}

/**
 * The code of an `on…` handler attribute, written by the page's own code as a
 * tagged template: `handler\`openPost(${slug})\``. Each interpolated value is
 * written as a JSON literal, so text can never leave its string and become
 * code; the builder then escapes the whole as an attribute value.
 */
export function handler (strings, ...values) {
  if (!Array.isArray(strings?.raw)) throw new TypeError('handler is a tagged template: handler`fn(${value})`')
  let code = strings[0]
  values.forEach((value, i) => {
    const literal = value === undefined ? 'undefined' : JSON.stringify(value)
    if (literal === undefined) throw new TypeError(`handler value ${i} has no JSON form`)
    code += literal + strings[i + 1]
  })
  return new Handler(code)
}

function appendChildren (out, children) {
  for (const child of children) {
    if (child == null || child === false || child === true) continue
    if (Array.isArray(child)) appendChildren(out, child)
    else if (Markup.is(child)) out.push(String(child))
    else if (typeof child === 'string') out.push(escapeText(child))
    else if (typeof child === 'number' || typeof child === 'bigint') out.push(String(child))
    else throw new TypeError(`a child must be text, a number or markup, not ${Object.prototype.toString.call(child)}`)
  }
  return out
}

function attributeText (name, value) {
  if (!ATTR_NAME.test(name)) throw new RangeError(`not an attribute name: ${JSON.stringify(name)}`)
  if (value == null || value === false) return ''
  if (HANDLER_NAME.test(name)) {
    if (!Handler.is(value)) throw new RangeError(`${name} takes handler\`…\` code, not ${typeof value}`)
    return ` ${name}="${escapeAttr(value)}"`
  }
  if (HTML_VALUED.has(name.toLowerCase())) {
    if (!Markup.is(value)) throw new RangeError(`${name} holds a document: build it with h() or sanitised()`)
    return ` ${name}="${escapeAttr(value)}"`
  }
  if (value === true) return ` ${name}`
  if (Array.isArray(value)) {
    const tokens = value.filter(t => t != null && t !== false && t !== '').map(String)
    return tokens.length ? ` ${name}="${escapeAttr(tokens.join(' '))}"` : ''
  }
  if (typeof value === 'string' || typeof value === 'number' || typeof value === 'bigint') {
    return ` ${name}="${escapeAttr(value)}"`
  }
  throw new TypeError(`${name} takes text, a number, true or a list of tokens, not ${Object.prototype.toString.call(value)}`)
}

/**
 * One element as markup. `attrs` maps names to values, written in their
 * order: text and numbers are escaped, true writes the bare name, false, null
 * and undefined leave the attribute out, and a list (for `class`) is joined
 * by spaces without its empty entries. `on…` attributes take only `handler`
 * code and `srcdoc` only markup. Children: text (escaped), numbers, markup,
 * and lists of these, flattened; null, undefined, true and false are skipped.
 * Escaping keeps a value inside its attribute; it does not make an address
 * safe to follow, so callers check link schemes first.
 * A malformed tag or attribute name, children of a void or raw-text element
 * or a value of the wrong kind throw.
 */
export function h (tag, attrs, ...children) {
  if (typeof tag !== 'string' || !TAG_NAME.test(tag)) throw new RangeError(`not a tag name: ${JSON.stringify(tag)}`)
  const name = tag.toLowerCase()
  let open = `<${tag}`
  if (attrs != null) {
    if (typeof attrs !== 'object' || Array.isArray(attrs) || Markup.is(attrs)) {
      throw new TypeError(`h('${tag}', attrs, ...children): attrs must be an object or null`)
    }
    for (const [key, value] of Object.entries(attrs)) open += attributeText(key, value)
  }
  open += '>'
  const inner = appendChildren([], children)
  if (VOID_ELEMENTS.has(name) || RAW_TEXT_ELEMENTS.has(name)) {
    if (inner.length) throw new RangeError(`<${tag}> takes no children here`)
    if (VOID_ELEMENTS.has(name)) return new Markup(open)
  }
  const body = inner.join('')
  const lead = LEADING_LF_DROPPED.has(name) && body.startsWith('\n') ? '\n' : ''
  return new Markup(`${open}${lead}${body}</${tag}>`)
}

/** Children without an element around them, as one piece of markup. */
export function fragment (...children) {
  return new Markup(appendChildren([], children).join(''))
}
