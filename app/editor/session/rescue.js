// Work a page could not finish writing as it went away. A page that closes
// stops before an IndexedDB write it starts in its page-hide handler can
// finish, so the pending work is written synchronously to the page's local
// key-value storage instead, one key per page, and stored where it belongs
// by the next page to start. The keys share the studio's prefix, so
// forgetting the device removes them too.

export const RESCUE_PREFIX = 'brix.studio.rescue.v1.'

/**
 * The rescue store over a localStorage-shaped `store`. Records are
 * {id, doc, meta, stamp: {tab, edits, at}, ifFree?}. Returns {write(record)
 * → true when stored, clear(tab, edits) (drops the page's record once a save
 * of at least `edits` landed), pending(tab) → [{key, record}] of every other
 * page, remove(key)}.
 */
export function makeRescueStore (store) {
  const keyOf = tab => RESCUE_PREFIX + tab

  function read (key) {
    try {
      const record = JSON.parse(store.getItem(key))
      return record && typeof record === 'object' && typeof record.id === 'string' && record.stamp ? record : null
    } catch (err) {
      console.warn('A rescued draft could not be read:', err)
      return null
    }
  }

  function write (record) {
    try {
      store.setItem(keyOf(record.stamp.tab), JSON.stringify(record))
      return true
    } catch (err) {
      // A full store leaves only the database write the page starts next.
      console.warn('The pending draft could not be kept for the next start:', err)
      return false
    }
  }

  function clear (tab, edits) {
    const record = read(keyOf(tab))
    if (record && !(record.stamp.edits > edits)) store.removeItem(keyOf(tab))
  }

  function pending (tab) {
    const out = []
    const keys = Array.from({ length: store.length }, (_, i) => store.key(i))
    for (const key of keys) {
      if (!key || !key.startsWith(RESCUE_PREFIX) || key === keyOf(tab)) continue
      const record = read(key)
      if (record) out.push({ key, record })
      else store.removeItem(key)
    }
    return out
  }

  return { write, clear, pending, remove: key => store.removeItem(key) }
}
