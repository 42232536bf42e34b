// The call bridge, window.__QUIRELLE_INTERNALS__: the only holder of this
// launch's key. The shell injects it first, at document start, into the top
// frame of its own origin only, so frames and other pages never see the key.
//
// invoke(cmd, args, {headers}) POSTs to /__ipc/<cmd>: args as JSON, or as the
// raw body when they are bytes (ArrayBuffer or a typed array). It resolves to
// the command's JSON answer, or an ArrayBuffer for a raw answer, and rejects
// with an Error whose message is the shell's (refusals verbatim).
;(() => {
  if (window.__QUIRELLE_INTERNALS__) return
  const KEY = '%%QUIRELLE_IPC_KEY%%'
  // Taken before any page script runs: the core later replaces fetch with its
  // request bridge, which must not see (or route) these calls.
  const fetch = window.fetch.bind(window)
  const endpoint = new URL('/__ipc/', window.location.href).href
  const callbacks = new Map()
  let nextCallback = 1

  const isBytes = value => value instanceof ArrayBuffer || ArrayBuffer.isView(value)

  // The author's secrets as the shell holds them for this load; the core's
  // settings store takes them once, and later callers get null.
  let secrets = /*@QUIRELLE_SECRETS@*/null
  function takeSecrets () {
    const taken = secrets
    secrets = null
    return taken
  }

  async function failure (cmd, response) {
    let message = `Command ${cmd} failed (status ${response.status})`
    let code
    try {
      const body = await response.json()
      if (body && typeof body.message === 'string') message = body.message
      if (body && typeof body.code === 'string') code = body.code
    } catch {}
    const error = new Error(message)
    error.status = response.status
    if (code) error.code = code
    return error
  }

  async function invoke (cmd, args = {}, options = {}) {
    const headers = new Headers(options && options.headers)
    let body
    if (isBytes(args)) {
      headers.set('Content-Type', 'application/octet-stream')
      body = args
    } else {
      headers.set('Content-Type', 'application/json')
      body = JSON.stringify(args === undefined ? {} : args)
    }
    headers.set('X-Quirelle-Key', KEY)
    let response
    try {
      response = await fetch(endpoint + encodeURIComponent(String(cmd)), { method: 'POST', headers, body, cache: 'no-store' })
    } catch (err) {
      throw new Error(`Command ${cmd} could not reach the shell: ${err && err.message}`)
    }
    if (!response.ok) throw await failure(cmd, response)
    if ((response.headers.get('Content-Type') || '').startsWith('application/octet-stream')) {
      return response.arrayBuffer()
    }
    const text = await response.text()
    return text ? JSON.parse(text) : null
  }

  /** Keeps `fn` for native code to call back through runCallback; returns its id. */
  function transformCallback (fn, once = false) {
    const id = nextCallback++
    callbacks.set(id, { fn, once })
    return id
  }

  function unregisterCallback (id) {
    callbacks.delete(id)
  }

  function runCallback (id, data) {
    const entry = callbacks.get(id)
    if (!entry) return
    if (entry.once) callbacks.delete(id)
    try {
      entry.fn(data)
    } catch (err) {
      console.error(err)
    }
  }

  Object.defineProperty(window, '__QUIRELLE_INTERNALS__', {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback, takeSecrets }),
    enumerable: false,
    configurable: false,
    writable: false
  })
})()
