// The author's settings: one JSON object in the page's local storage. Nothing
// is cached, so a change saved by any part of the page is what the next read
// anywhere sees.
import { makeError } from '../../shared/errors.js'

export const CONFIG_KEY = 'brix.studio.config.v1'
export const STORAGE_FULL_EVENT = 'studio:storage-full'

/**
 * Where the four secrets sit inside the settings object. Every read and write
 * of them passes through the store's getItem/setItem of CONFIG_KEY, so a store
 * that keeps these paths in the system secret store can wrap the page's one.
 */
export const SECRET_FIELDS = Object.freeze([
  Object.freeze(['ghToken']),
  Object.freeze(['aiKey']),
  Object.freeze(['r2', 'secretAccessKey']),
  Object.freeze(['r2', 'worker', 'secret'])
])

/** The store used when the page has no local storage: reads give nothing, writes do nothing. */
export const NULL_STORE = Object.freeze({
  getItem: () => null,
  setItem () {},
  removeItem () {},
  key: () => null,
  length: 0
})

const QUOTA_NAMES = new Set(['QuotaExceededError', 'NS_ERROR_DOM_QUOTA_REACHED'])
const QUOTA_CODES = new Set([22, 1014])

/** True for the errors browsers throw when local storage has no room left. */
export function isQuotaError (err) {
  if (!err) return false
  return QUOTA_NAMES.has(err.name) || QUOTA_CODES.has(err.code)
}

const isObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)
const text = v => (typeof v === 'string' ? v : '')
const orDefault = (v, fallback) => text(v) || fallback
const trimmed = v => String(v ?? '').trim()
const dropTrailingSlashes = v => v.replace(/\/+$/, '')

// The storage client sends the S3 signature or the Worker's bearer secret to
// these addresses, and video blocks must point at https anyway.
const HTTPS_REFUSALS = Object.freeze({
  endpoint: 'The storage endpoint must start with https:// — your storage keys are never sent over an unencrypted connection.',
  publicBase: 'The public URL must start with https:// — videos in your posts are served over HTTPS only.',
  url: 'The Worker URL must start with https:// — your Worker secret is never sent over an unencrypted connection.'
})

/** True when `value` parses as an absolute https:// address. */
export function isHttpsUrl (value) {
  if (typeof value !== 'string' || !/^https:\/\//i.test(value)) return false
  try {
    return new URL(value).protocol === 'https:'
  } catch {
    return false
  }
}

function requireHttps (field, value) {
  if (value === '' || isHttpsUrl(value)) return
  throw makeError({
    status: 400,
    code: 'INSECURE_URL',
    field,
    message: HTTPS_REFUSALS[field]
  })
}

function defaultTarget () {
  return typeof globalThis.dispatchEvent === 'function' ? globalThis : null
}

/**
 * The settings accessor over a localStorage-shaped `store` (null: NULL_STORE).
 * `events` receives `studio:storage-full` when a save hits the quota (default:
 * the page's window). Returns a plain object of synchronous functions; every
 * getter parses the stored text afresh, every save merges a patch and throws
 * when the store refuses the write. `secretStorage` says where the secrets
 * end up: "system" or "file" when `store` sends them to the desktop shell
 * (src/core/secret-store.js), else "browser".
 */
export function makeConfig (store, { events = defaultTarget(), secretStorage = 'browser' } = {}) {
  const backing = store || NULL_STORE

  // The only two places that touch the store.
  function read () {
    let raw
    try {
      raw = backing.getItem(CONFIG_KEY)
    } catch {
      return {}
    }
    if (typeof raw !== 'string') return {}
    try {
      const value = JSON.parse(raw)
      return isObject(value) ? value : {}
    } catch {
      return {}
    }
  }

  function write (value) {
    try {
      backing.setItem(CONFIG_KEY, JSON.stringify(value))
    } catch (err) {
      if (isQuotaError(err) && events) events.dispatchEvent(new Event(STORAGE_FULL_EVENT))
      throw err
    }
  }

  function save (patch) {
    const merged = { ...read(), ...(isObject(patch) ? patch : {}) }
    write(merged)
    return merged
  }

  const r2Record = () => {
    const r2 = read().r2
    return isObject(r2) ? r2 : {}
  }

  function getGithub () {
    const c = read()
    return { owner: text(c.ghOwner), repo: text(c.ghRepo), branch: orDefault(c.ghBranch, 'main'), token: text(c.ghToken) }
  }

  function isConfigured () {
    const { owner, repo, token } = getGithub()
    return owner !== '' && repo !== '' && token !== ''
  }

  function getProfile () {
    const profile = read().profile
    return isObject(profile) ? profile : null
  }

  function getR2 () {
    const r2 = r2Record()
    return {
      endpoint: text(r2.endpoint),
      bucket: text(r2.bucket),
      accessKeyId: text(r2.accessKeyId),
      secretAccessKey: text(r2.secretAccessKey),
      publicBase: text(r2.publicBase)
    }
  }

  function getR2Worker () {
    const worker = r2Record().worker
    return isObject(worker) ? { url: text(worker.url), secret: text(worker.secret) } : { url: '', secret: '' }
  }

  return {
    /** The stored object; {} when absent or unreadable. */
    all: read,
    /** Where the secrets are kept: "system" (the desktop's secret store), "file" (the shell's user-only file) or "browser" (this storage). */
    secretStorage: () => secretStorage,
    /** Shallow-merges `patch` over the stored object and writes it; returns the merged object. */
    save,
    /** {owner, repo, branch ("main" when empty), token}. */
    getGithub,
    /** {provider ("anthropic" when empty), key, model}. */
    getAi () {
      const c = read()
      return { provider: orDefault(c.aiProvider, 'anthropic'), key: text(c.aiKey), model: text(c.aiModel) }
    },
    /** The author profile object, or null. */
    getProfile,
    /** Merges `profile` field by field into the stored one; returns the whole settings object. */
    saveProfile (profile) {
      return save({ profile: { ...(getProfile() || {}), ...(isObject(profile) ? profile : {}) } })
    },
    /** True when owner, repository and token are all set. */
    isConfigured,
    isReady: isConfigured,
    /** Stores the token and login granted by device sign-in. */
    saveDeviceAuth ({ token, login } = {}) {
      return save({ mode: 'byok', ghToken: text(token), ghLogin: text(login), ghAuthMethod: 'device' })
    },
    /** Stores the blog repository; the branch defaults to "main". */
    saveRepo ({ owner, repo, branch } = {}) {
      return save({ ghOwner: text(owner), ghRepo: text(repo), ghBranch: text(branch) || 'main' })
    },
    /** {login, method}: method "device", "token" when only a token is stored, or "". */
    getGithubUser () {
      const c = read()
      return { login: text(c.ghLogin), method: text(c.ghAuthMethod) || (text(c.ghToken) ? 'token' : '') }
    },
    getR2,
    /**
     * Saves the direct storage fields, trimmed; a blank secret keeps the stored
     * one and the Worker route is kept. Throws (status 400, code INSECURE_URL)
     * when the endpoint or public URL is not https://, changing nothing.
     */
    saveR2 (values = {}) {
      const next = {
        endpoint: dropTrailingSlashes(trimmed(values.endpoint)),
        bucket: trimmed(values.bucket),
        accessKeyId: trimmed(values.accessKeyId),
        secretAccessKey: trimmed(values.secretAccessKey),
        publicBase: dropTrailingSlashes(trimmed(values.publicBase))
      }
      requireHttps('endpoint', next.endpoint)
      requireHttps('publicBase', next.publicBase)
      const stored = r2Record()
      if (next.secretAccessKey === '') next.secretAccessKey = text(stored.secretAccessKey)
      if (isObject(stored.worker)) next.worker = stored.worker
      return save({ r2: next })
    },
    /** Forgets the storage settings, Worker route included. */
    clearR2 () {
      return save({ r2: {} })
    },
    /** True when all five direct fields are set and both addresses are https://. */
    isR2Configured () {
      const r2 = getR2()
      return Object.values(r2).every(v => v !== '') && isHttpsUrl(r2.endpoint) && isHttpsUrl(r2.publicBase)
    },
    getR2Worker,
    /**
     * Saves the upload Worker route; a blank secret keeps the stored one, the
     * other storage fields are kept. Throws (status 400, code INSECURE_URL)
     * when the URL is not https://, changing nothing.
     */
    saveR2Worker ({ url, secret } = {}) {
      const nextUrl = dropTrailingSlashes(trimmed(url))
      requireHttps('url', nextUrl)
      const stored = r2Record()
      const nextSecret = trimmed(secret) || getR2Worker().secret
      return save({ r2: { ...stored, worker: { url: nextUrl, secret: nextSecret } } })
    },
    /** Removes the Worker route and keeps the direct storage fields. */
    clearR2Worker () {
      const rest = { ...r2Record() }
      delete rest.worker
      return save({ r2: rest })
    },
    /** True when the Worker URL (https://), its secret and the public URL are set. */
    isR2WorkerConfigured () {
      const { url, secret } = getR2Worker()
      return isHttpsUrl(url) && secret !== '' && getR2().publicBase !== ''
    }
  }
}
