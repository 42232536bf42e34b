// Turns the interface's REST-style call into one plain request record, before
// any route runs: a body that is not JSON is refused here, so no route ever
// starts on half a request.
import { makeError } from '../shared/errors.js'

/** Only this many leading path segments take part in matching; the rest are ignored. */
export const MATCHED_SEGMENTS = 4

const isPlainObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)

function decodeSegment (segment) {
  try {
    return decodeURIComponent(segment)
  } catch {
    // A stray "%" is kept as written rather than failing the whole call.
    return segment
  }
}

/** The path part of `rawPath` as its first four percent-decoded segments. */
export function pathSegments (path) {
  const trimmed = String(path).replace(/^\/+|\/+$/g, '')
  return trimmed.split('/').slice(0, MATCHED_SEGMENTS).map(decodeSegment)
}

/** The query text as an object; for a repeated name the last value wins. */
export function parseQuery (text) {
  // fromEntries defines own properties, so a "__proto__" key stays an ordinary key.
  return Object.fromEntries(new URLSearchParams(text))
}

/**
 * The body as an object: JSON text is parsed, an object is used as it is,
 * nothing (or JSON null) is {}. Text that does not parse, and a body that is
 * not an object, are refused with status 400.
 */
export function parseBody (body) {
  if (body === undefined || body === null) return {}
  let value = body
  if (typeof body === 'string') {
    try {
      value = JSON.parse(body)
    } catch (err) {
      throw makeError({ status: 400, code: 'BAD_JSON', cause: err, message: `The request body is not valid JSON: ${err.message}` })
    }
    if (value === null) return {}
  }
  if (!isPlainObject(value)) {
    throw makeError({ status: 400, code: 'BAD_BODY', message: 'The request body must be a JSON object.' })
  }
  return value
}

/**
 * {rawPath, method, segments, query, body} of one call of `api`.
 * `method` defaults to GET and is upper-cased.
 */
export function parseRequest (rawPath, { method, body } = {}) {
  const raw = String(rawPath ?? '')
  const mark = raw.indexOf('?')
  const path = mark === -1 ? raw : raw.slice(0, mark)
  return {
    rawPath: raw,
    method: String(method || 'GET').toUpperCase(),
    segments: pathSegments(path),
    query: mark === -1 ? {} : parseQuery(raw.slice(mark + 1)),
    body: parseBody(body)
  }
}
