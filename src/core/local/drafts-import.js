// Merging a checked drafts export into the local database. A same-id record
// is replaced, except that an older copy never silently replaces a newer local
// draft, and no document that fails validation is stored.
import { validateDoc } from '../post/block-doc.js'
import { DRAFT_STORES } from './drafts-file.js'

// The field that says when each kind of record was last written.
const WRITTEN_AT = Object.freeze({ blockdrafts: 'savedAt', partner: 'updatedAt' })

// The block documents each kind of record carries.
const DOCS_OF = Object.freeze({
  blockdrafts: r => [r.doc],
  versions: r => [r.doc],
  partner: r => [r.doc, ...(Array.isArray(r.versions) ? r.versions.map(v => v && v.doc) : [])]
})

const timeOf = value => {
  const t = typeof value === 'string' || typeof value === 'number' ? Date.parse(value) : NaN
  return Number.isFinite(t) ? t : null
}

function docProblem (store, record) {
  const docs = DOCS_OF[store]
  if (!docs) return null
  try {
    for (const doc of docs(record)) validateDoc(doc)
    return null
  } catch (err) {
    return (err && err.message) || 'invalid document'
  }
}

// An incoming copy loses only to a local one that is provably newer.
function localIsNewer (store, local, incoming) {
  const field = WRITTEN_AT[store]
  if (!field || !local) return false
  const mine = timeOf(local[field])
  if (mine === null) return false
  const theirs = timeOf(incoming[field])
  return theirs === null || mine > theirs
}

/**
 * Writes the `stores` of a checked export (parseDraftsFile) into `storage`,
 * store by store, one record at a time. Resolves to {imported, skipped}, where
 * each skipped entry is {store, id, reason: "newer-local" | "invalid-doc",
 * detail}. A storage failure rejects; records written before it stay.
 */
export async function importDrafts ({ storage, stores }) {
  let imported = 0
  const skipped = []
  for (const store of DRAFT_STORES) {
    const list = stores && Array.isArray(stores[store]) ? stores[store] : []
    for (const record of list) {
      const problem = docProblem(store, record)
      if (problem) {
        skipped.push({ store, id: record.id, reason: 'invalid-doc', detail: problem })
        continue
      }
      if (WRITTEN_AT[store] && localIsNewer(store, await storage.get(store, record.id), record)) {
        skipped.push({ store, id: record.id, reason: 'newer-local', detail: '' })
        continue
      }
      await storage.put(store, record)
      imported++
    }
  }
  return { imported, skipped }
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`

function idList (entries) {
  const ids = entries.slice(0, 5).map(e => e.id)
  const rest = entries.length - ids.length
  return ids.join(', ') + (rest > 0 ? ` and ${rest} more` : '')
}

/** The sentences that tell the author what an import left out; "" when nothing was. */
export function describeSkipped (skipped) {
  const list = Array.isArray(skipped) ? skipped : []
  const newer = list.filter(e => e.reason === 'newer-local')
  const invalid = list.filter(e => e.reason === 'invalid-doc')
  const parts = []
  if (newer.length) parts.push(`Kept the newer copy already on this device for ${plural(newer.length, 'item')} (${idList(newer)}).`)
  if (invalid.length) parts.push(`Skipped ${plural(invalid.length, 'item')} whose post document is damaged (${idList(invalid)}).`)
  return parts.join(' ')
}
