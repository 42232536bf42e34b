// Identifiers and orderings shared by the local records the router keeps.
import { makeError } from '../shared/errors.js'

export const isPlainObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)

/** The platform's random UUID function, or null where there is none. */
export function platformUuid () {
  const c = globalThis.crypto
  return c && typeof c.randomUUID === 'function' ? () => c.randomUUID() : null
}

/**
 * Makes record ids: prefix + a random UUID, or, without a UUID source, the
 * current time in milliseconds (plus `fallbackSuffix` when given, so two
 * snapshots taken in one millisecond still differ).
 */
export function makeIds ({ now, randomUUID }) {
  return (prefix, fallbackSuffix = '') => {
    const unique = randomUUID ? randomUUID() : `${now().getTime()}${fallbackSuffix}`
    return `${prefix}${unique}`
  }
}

export { byTextDescending } from '../shared/record-order.js'

/** Drafts and snapshots without a document would later open as an empty post. */
export function requireDoc (doc, what) {
  if (!isPlainObject(doc)) {
    throw makeError({ status: 400, code: 'NO_DOC', message: `The ${what} has no document to keep — nothing was saved.` })
  }
}
