// The drafts export file: one JSON object holding every local record, and the
// checks a file must pass before any of it is imported.
import { STORES } from './storage.js'

export const DRAFTS_FORMAT = 'quirelle-drafts'
export const DRAFTS_VERSION = 1
export const DRAFT_STORES = STORES
export const MAX_IMPORT_BYTES = 25 * 1024 * 1024
export const MAX_IMPORT_RECORDS = 5000
export const MAX_RECORD_BYTES = 2 * 1024 * 1024

export const IMPORT_MESSAGES = Object.freeze({
  tooBig: 'That file is too big to import. Export smaller batches and import them one at a time.',
  notJson: 'That file is not valid JSON.',
  notExport: 'That file is not a Quirelle drafts export.',
  noStores: 'That export has no drafts in it.',
  recordTooBig: 'That export contains an item that is too big to import.',
  tooMany: limit => `That export has too many items to import (the limit is ${limit}).`
})

const isObject = v => v !== null && typeof v === 'object'

/**
 * The export object for `stores` (store name → list of records). A missing or
 * non-list store is exported as []. `now` is the export time text (default:
 * the current time as ISO-8601).
 */
export function serialiseDrafts (stores, now) {
  const out = {}
  let count = 0
  for (const name of DRAFT_STORES) {
    const list = stores && Array.isArray(stores[name]) ? stores[name] : []
    out[name] = list
    count += list.length
  }
  return {
    format: DRAFTS_FORMAT,
    version: DRAFTS_VERSION,
    exportedAt: typeof now === 'string' && now ? now : new Date().toISOString(),
    count,
    stores: out
  }
}

function jsonLength (value) {
  try {
    const json = JSON.stringify(value)
    return typeof json === 'string' ? json.length : Infinity
  } catch {
    return Infinity
  }
}

/**
 * Checks an export file's text (or its parsed object) against the limits.
 * Gives {ok: true, stores, count} with only entries that carry a text id, or
 * {ok: false, error} with a message for the author; stops at the first failure.
 */
export function parseDraftsFile (input, { maxBytes = MAX_IMPORT_BYTES, maxRecords = MAX_IMPORT_RECORDS, maxRecordBytes = MAX_RECORD_BYTES } = {}) {
  const fail = error => ({ ok: false, error })
  let data = input
  if (typeof input === 'string') {
    if (input.length > maxBytes) return fail(IMPORT_MESSAGES.tooBig)
    try {
      data = JSON.parse(input)
    } catch {
      return fail(IMPORT_MESSAGES.notJson)
    }
  }
  if (!isObject(data) || data.format !== DRAFTS_FORMAT) return fail(IMPORT_MESSAGES.notExport)
  if (!isObject(data.stores)) return fail(IMPORT_MESSAGES.noStores)

  const stores = {}
  let count = 0
  for (const name of DRAFT_STORES) {
    const member = Object.hasOwn(data.stores, name) ? data.stores[name] : undefined
    const kept = (Array.isArray(member) ? member : []).filter(e => isObject(e) && !Array.isArray(e) && typeof e.id === 'string')
    if (kept.some(e => jsonLength(e) > maxRecordBytes)) return fail(IMPORT_MESSAGES.recordTooBig)
    count += kept.length
    if (count > maxRecords) return fail(IMPORT_MESSAGES.tooMany(maxRecords))
    stores[name] = kept
  }
  return { ok: true, stores, count }
}
