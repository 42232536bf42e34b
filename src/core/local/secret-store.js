// On the desktop the settings' four secrets (GitHub token, AI key, storage
// secret key, Worker secret) are kept in the system secret store, because the
// web view's storage is a plain file on disk. This wraps the page's storage
// for the settings accessor: reads stay synchronous, from the snapshot the
// shell handed the bridge at load, and writes keep the secrets out of the
// stored text and send them to the shell in order.
import { CONFIG_KEY, SECRET_FIELDS } from './config.js'

/** The secrets by the names the shell knows them: the field path, dotted. */
export const SECRET_NAMES = Object.freeze(SECRET_FIELDS.map(path => path.join('.')))
const PATHS = new Map(SECRET_FIELDS.map(path => [path.join('.'), path]))

/** Where the shell keeps them: the desktop's secret service, or its user-only file. */
export const SECRET_STORE_KINDS = Object.freeze(['system', 'file'])

const isObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)
const isSecret = v => typeof v === 'string' && v !== ''

function parseObject (text) {
  if (typeof text !== 'string') return null
  try {
    const value = JSON.parse(text)
    return isObject(value) ? value : null
  } catch {
    return null
  }
}

function parentOf (obj, path) {
  let node = obj
  for (const part of path.slice(0, -1)) {
    node = node[part]
    if (!isObject(node)) return null
  }
  return node
}

function valueAt (obj, path) {
  const parent = parentOf(obj, path)
  return parent ? parent[path[path.length - 1]] : undefined
}

function removeAt (obj, path) {
  const parent = parentOf(obj, path)
  if (parent) delete parent[path[path.length - 1]]
}

// Only into a parent that exists: a secret whose storage or Worker settings
// were removed must not bring back a half-filled object.
function placeAt (obj, path, value) {
  const parent = parentOf(obj, path)
  if (parent) parent[path[path.length - 1]] = value
}

/**
 * A snapshot as the shell hands it over, checked: {kind, secrets: Map}, or
 * null when it is not one (an older shell, or none).
 */
export function readSnapshot (snapshot) {
  if (!isObject(snapshot) || !SECRET_STORE_KINDS.includes(snapshot.store)) return null
  const held = isObject(snapshot.secrets) ? snapshot.secrets : {}
  const secrets = new Map(SECRET_NAMES.filter(name => isSecret(held[name])).map(name => [name, held[name]]))
  return { kind: snapshot.store, secrets }
}

/**
 * A localStorage-shaped store over `store` whose settings entry keeps its
 * secrets in the shell's secret store. `snapshot` is what readSnapshot
 * gives; `invoke(cmd, args)` calls a shell command and returns a promise;
 * `onError(err)` hears each failed write (the secret stays in memory for
 * this session). At creation it moves secrets still in `store` to the secret
 * store, and forgets secrets whose settings entry is gone.
 *
 * Besides getItem/setItem/removeItem/key/length it has `kind` ("system" or
 * "file"), `clear()` (removes every secret; resolves when the shell has) and
 * `settled()` (resolves when every write sent so far has been answered).
 */
export function makeSecretAwareStore ({ store, snapshot, invoke, onError = () => {} }) {
  const memory = new Map(snapshot.secrets)
  // Secrets moved out of `store` that the shell has not confirmed yet: they
  // stay in `store` until it has, so a failed move loses nothing.
  const unconfirmed = new Map()
  let queue = Promise.resolve()

  // One at a time: a save followed by a clear must reach the shell in that order.
  function send (cmd, args) {
    const sent = queue.then(() => invoke(cmd, args))
    queue = sent.catch(err => { onError(err) })
    return sent
  }

  function storeSecret (name, value) {
    memory.set(name, value)
    return send('plugin:secrets|set', { name, value })
  }

  function forget (name) {
    memory.delete(name)
    unconfirmed.delete(name)
    return send('plugin:secrets|clear', { name })
  }

  function clear () {
    memory.clear()
    unconfirmed.clear()
    return send('plugin:secrets|clear', {})
  }

  // Drops `name` from the stored text once the shell holds it, unless the
  // author has changed it since.
  function stripStored (name, value) {
    try {
      const obj = parseObject(store.getItem(CONFIG_KEY))
      if (!obj || valueAt(obj, PATHS.get(name)) !== value) return
      removeAt(obj, PATHS.get(name))
      store.setItem(CONFIG_KEY, JSON.stringify(obj))
    } catch {}
  }

  function moveFromStorage () {
    let raw
    try {
      raw = store.getItem(CONFIG_KEY)
    } catch {
      return
    }
    if (raw === null || raw === undefined) {
      // The settings entry is gone (the device was forgotten, or the site's
      // data cleared): the secrets that belonged to it go too.
      if (memory.size) clear().catch(() => {})
      return
    }
    const obj = parseObject(raw)
    if (!obj) return
    let stale = false
    for (const [name, path] of PATHS) {
      const value = valueAt(obj, path)
      if (!isSecret(value)) continue
      if (memory.has(name)) {
        // The secret store already holds this one and is the newer of the two.
        removeAt(obj, path)
        stale = true
        continue
      }
      unconfirmed.set(name, value)
      storeSecret(name, value).then(() => {
        if (unconfirmed.get(name) !== value) return
        unconfirmed.delete(name)
        stripStored(name, value)
      }, () => {})
    }
    if (stale) {
      try { store.setItem(CONFIG_KEY, JSON.stringify(obj)) } catch {}
    }
  }

  function getItem (key) {
    if (key !== CONFIG_KEY) return store.getItem(key)
    const raw = store.getItem(CONFIG_KEY)
    if (memory.size === 0) return raw
    if (raw === null || raw === undefined) {
      clear().catch(() => {})
      return raw
    }
    const obj = parseObject(raw) || {}
    for (const [name, value] of memory) placeAt(obj, PATHS.get(name), value)
    return JSON.stringify(obj)
  }

  function setItem (key, text) {
    if (key !== CONFIG_KEY) return store.setItem(key, text)
    const obj = parseObject(String(text))
    if (!obj) return store.setItem(key, text)
    const next = new Map()
    for (const [name, path] of PATHS) {
      const value = valueAt(obj, path)
      if (!isSecret(value)) continue  // an empty field stays as callers wrote it
      next.set(name, value)
      removeAt(obj, path)
    }
    for (const [name, value] of unconfirmed) {
      if (next.get(name) === value) placeAt(obj, PATHS.get(name), value)
    }
    // First, and throwing on a full store: a refused save changes nothing.
    store.setItem(CONFIG_KEY, JSON.stringify(obj))
    for (const name of SECRET_NAMES) {
      const value = next.get(name)
      if (memory.get(name) === value) continue
      if (value === undefined) {
        forget(name).catch(() => {})
      } else {
        unconfirmed.delete(name)
        storeSecret(name, value).catch(() => {})
      }
    }
  }

  function removeItem (key) {
    store.removeItem(key)
    if (key === CONFIG_KEY && memory.size) clear().catch(() => {})
  }

  moveFromStorage()

  return {
    getItem,
    setItem,
    removeItem,
    key: index => store.key(index),
    get length () { return store.length },
    kind: snapshot.kind,
    clear,
    settled: () => queue
  }
}
