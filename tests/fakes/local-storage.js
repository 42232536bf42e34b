// The browser's key-value store in memory, for node tests of code that takes a
// localStorage-shaped store as an argument. Values are kept as strings, as the
// browser keeps them.

/**
 * A store holding `entries` (key -> value). Setting `store.failWith` to an
 * error makes every setItem throw it (a full or refused store) until it is
 * set back to null; reads still answer. `dump()` gives the entries as an object.
 */
export function makeFakeLocalStorage (entries = {}) {
  const map = new Map(Object.entries(entries).map(([k, v]) => [k, String(v)]))
  const store = {
    failWith: null,
    getItem: k => (map.has(String(k)) ? map.get(String(k)) : null),
    setItem (k, v) {
      if (store.failWith) throw store.failWith
      map.set(String(k), String(v))
    },
    removeItem: k => { map.delete(String(k)) },
    clear: () => { map.clear() },
    key: i => [...map.keys()][i] ?? null,
    get length () { return map.size },
    dump: () => Object.fromEntries(map)
  }
  return store
}

/** A store the browser refuses (private mode, blocked cookies): every call throws `error`. */
export function makeBlockedLocalStorage (error = Object.assign(new Error('The operation is insecure.'), { name: 'SecurityError' })) {
  const refuse = () => { throw error }
  return { getItem: refuse, setItem: refuse, removeItem: refuse, clear: refuse, key: refuse, get length () { return refuse() } }
}
