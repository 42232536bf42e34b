// The local record database: every draft, snapshot, session and idea the
// author has not published yet. One contract, two backends: IndexedDB, or a
// memory substitute when the platform has none.
import { makeError } from '../../shared/errors.js'

export const DB_NAME = 'brix-studio'
export const DB_VERSION = 5
/** The object stores, in creation order; each is keyed by `id`. */
export const STORES = Object.freeze(['drafts', 'blockdrafts', 'partner', 'shapes', 'versions', 'ideas', 'threads'])

const KNOWN_STORES = new Set(STORES)

// Both backends refuse the same things in the same words, so a caller tested
// against one meets no surprise on the other.
function checkStore (store) {
  if (!KNOWN_STORES.has(store)) throw makeError({ status: 400, code: 'UNKNOWN_STORE', message: `There is no local store named “${store}”.` })
}

function checkUpdate (record, id) {
  checkRecord(record)
  if (record.id !== id) throw makeError({ status: 400, code: 'RECORD_ID_CHANGED', message: 'An update must keep the record’s id.' })
}

function checkRecord (record) {
  if (record === null || typeof record !== 'object' || record.id === undefined || record.id === null) {
    throw makeError({ status: 400, code: 'RECORD_WITHOUT_ID', message: 'A record needs an id to be stored.' })
  }
}

/**
 * The storage object over an `indexedDB` factory, or the memory substitute
 * when `backend` is not one. Returns {get, put, all, keys, del, update, probe},
 * all async: get(store, id) → the record or null; put(store, record) → record;
 * all(store) → every record in key order; keys(store) → every id in key order;
 * del(store, id) → undefined; update(store, id, decide) reads the record and
 * writes what `decide(record or null)` answers in the same transaction (a
 * record to store, null to delete, undefined to leave it), so no other writer
 * can land in between, and resolves with that answer; probe() → {ok,
 * persistent} plus `error` (text) when the database cannot be opened.
 */
export function makeStorage (backend) {
  return backend && typeof backend.open === 'function' ? makeIdbStorage(backend) : makeMemoryStorage()
}

/** The IndexedDB backend: one connection and one transaction per operation, closed when it ends. */
export function makeIdbStorage (factory) {
  function open () {
    return new Promise((resolve, reject) => {
      let req
      try {
        req = factory.open(DB_NAME, DB_VERSION)
      } catch (err) {
        reject(err)
        return
      }
      // Creating only what is missing keeps every record of an older version.
      req.onupgradeneeded = () => {
        const db = req.result
        for (const name of STORES) {
          if (!db.objectStoreNames.contains(name)) db.createObjectStore(name, { keyPath: 'id' })
        }
      }
      req.onsuccess = () => {
        const db = req.result
        // An upgrade in another tab, or forgetting the device, must never wait on us.
        db.onversionchange = () => db.close()
        resolve(db)
      }
      req.onerror = () => reject(req.error || makeError({ message: 'The local database could not be opened.' }))
    })
  }

  async function run (store, mode, request) {
    const db = await open()
    try {
      return await new Promise((resolve, reject) => {
        let req
        try {
          const tx = db.transaction(store, mode)
          // Settle on the transaction, not the request: a put is safe only once committed.
          tx.oncomplete = () => resolve(req?.result)
          tx.onabort = () => reject(tx.error || req?.error || makeError({ message: 'The local database cancelled the operation.' }))
          req = request(tx.objectStore(store))
        } catch (err) {
          reject(err)
        }
      })
    } finally {
      db.close()
    }
  }

  return {
    async get (store, id) {
      checkStore(store)
      const found = await run(store, 'readonly', s => s.get(id))
      return found === undefined ? null : found
    },
    async put (store, record) {
      checkStore(store)
      checkRecord(record)
      await run(store, 'readwrite', s => s.put(record))
      return record
    },
    async all (store) {
      checkStore(store)
      return run(store, 'readonly', s => s.getAll())
    },
    async keys (store) {
      checkStore(store)
      return run(store, 'readonly', s => s.getAllKeys())
    },
    async del (store, id) {
      checkStore(store)
      await run(store, 'readwrite', s => s.delete(id))
    },
    async update (store, id, decide) {
      checkStore(store)
      let answer
      let refused = null
      try {
        await run(store, 'readwrite', s => {
          const read = s.get(id)
          // Decided inside the read's callback, while the transaction is still
          // active: a write made after an await would land in a new transaction.
          read.onsuccess = () => {
            try {
              answer = decide(read.result === undefined ? null : read.result)
              if (answer === null) s.delete(id)
              else if (answer !== undefined) {
                checkUpdate(answer, id)
                s.put(answer)
              }
            } catch (err) {
              refused = err
              read.transaction.abort()
            }
          }
          return read
        })
      } catch (err) {
        throw refused || err
      }
      return answer
    },
    async probe () {
      try {
        const db = await open()
        db.close()
        return { ok: true, persistent: true }
      } catch (err) {
        return { ok: false, persistent: false, error: (err && err.message) || String(err) }
      }
    }
  }
}

// Records are copied in and out, as IndexedDB's structured clone does, so a
// caller that edits a record after a put does not change what is stored.
const copy = value => structuredClone(value)

/** The memory substitute: same contract, gone with the page; probe says not persistent. */
export function makeMemoryStorage () {
  const maps = new Map(STORES.map(name => [name, new Map()]))
  const mapOf = store => {
    checkStore(store)
    return maps.get(store)
  }
  return {
    async get (store, id) {
      const map = mapOf(store)
      return map.has(id) ? copy(map.get(id)) : null
    },
    async put (store, record) {
      const map = mapOf(store)
      checkRecord(record)
      map.set(record.id, copy(record))
      return record
    },
    async all (store) {
      return [...mapOf(store).values()].map(copy)
    },
    async keys (store) {
      return [...mapOf(store).keys()]
    },
    async del (store, id) {
      mapOf(store).delete(id)
    },
    async update (store, id, decide) {
      const map = mapOf(store)
      const answer = decide(map.has(id) ? copy(map.get(id)) : null)
      if (answer === null) map.delete(id)
      else if (answer !== undefined) {
        checkUpdate(answer, id)
        map.set(id, copy(answer))
      }
      return answer
    },
    async probe () {
      return { ok: true, persistent: false }
    }
  }
}
