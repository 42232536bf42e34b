// The call bridge, window.__QUIRELLE_INTERNALS__: the only holder of this
// launch's key. The shell injects it first, at document start, into the top
// frame of its own origin only, so frames and other pages never see the key.
//
// invoke(cmd, args, {headers}) POSTs to /__ipc/<cmd>: args as JSON, or as the
// raw body when they are bytes (ArrayBuffer or a typed array). It resolves to
// the command's JSON answer, or an ArrayBuffer for a raw answer, and rejects
// with an Error whose message is the shell's (refusals verbatim) and whose
// `code` is the shell's error code. It carries no `status`: the shell's
// refusal is no answer from the service a request was meant for.
;(() => {
  if (window.__QUIRELLE_INTERNALS__) return
  const KEY = '%%QUIRELLE_IPC_KEY%%'
  // Everything the bridge calls is taken here, before any page script runs,
  // so page code that later replaces fetch, Headers, JSON or a prototype's
  // method never sees a call or the key it carries. The core's request
  // bridge replaces fetch too, and must not route these calls.
  const { apply } = Reflect
  const fetch = window.fetch.bind(window)
  const stringify = JSON.stringify
  const parse = JSON.parse
  const encode = encodeURIComponent
  const toText = String
  const keysOf = Object.keys
  const isArray = Array.isArray
  const isView = ArrayBuffer.isView
  const ArrayBufferType = ArrayBuffer
  const HeadersType = Headers
  const ErrorType = Error
  const lowerCase = String.prototype.toLowerCase
  const startsWith = String.prototype.startsWith
  const getter = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get
  const response = Object.freeze({
    ok: getter(Response.prototype, 'ok'),
    status: getter(Response.prototype, 'status'),
    headers: getter(Response.prototype, 'headers'),
    json: Response.prototype.json,
    text: Response.prototype.text,
    bytes: Response.prototype.arrayBuffer
  })
  const headersGet = Headers.prototype.get
  const headersForEach = Headers.prototype.forEach
  const mapGet = Map.prototype.get
  const mapSet = Map.prototype.set
  const mapDelete = Map.prototype.delete
  const endpoint = new URL('/__ipc/', window.location.href).href
  const callbacks = new Map()
  // Callback ids start at random for each page: a native call meant for an
  // earlier page's callback finds nothing here.
  let nextCallback = (crypto.getRandomValues(new Uint32Array(1))[0] >>> 1) + 1

  const isBytes = value => value instanceof ArrayBufferType || isView(value)
  const lower = text => apply(lowerCase, toText(text), [])

  // The secrets the shell holds for this load; the core's settings store
  // takes them once, and later callers get null.
  let secrets = /*@QUIRELLE_SECRETS@*/null
  function takeSecrets () {
    const taken = secrets
    secrets = null
    return taken
  }

  // The request's headers in an object with no prototype, which fetch reads
  // without reaching anything page code could have replaced.
  function headerRecord (given) {
    const record = { __proto__: null }
    if (given instanceof HeadersType) {
      apply(headersForEach, given, [(value, name) => { record[lower(name)] = value }])
    } else if (isArray(given)) {
      for (let i = 0; i < given.length; i++) record[lower(given[i][0])] = toText(given[i][1])
    } else if (given && typeof given === 'object') {
      const names = keysOf(given)
      for (let i = 0; i < names.length; i++) record[lower(names[i])] = toText(given[names[i]])
    }
    return record
  }

  async function failure (cmd, answer) {
    let message = `Command ${cmd} failed (status ${apply(response.status, answer, [])})`
    let code
    try {
      const body = await apply(response.json, answer, [])
      if (body && typeof body.message === 'string') message = body.message
      if (body && typeof body.code === 'string') code = body.code
    } catch {}
    const error = new ErrorType(message)
    if (code) error.code = code
    return error
  }

  async function invoke (cmd, args = {}, options = {}) {
    const headers = headerRecord(options && options.headers)
    let body
    if (isBytes(args)) {
      headers['content-type'] = 'application/octet-stream'
      body = args
    } else {
      headers['content-type'] = 'application/json'
      body = stringify(args === undefined ? {} : args)
    }
    headers['x-quirelle-key'] = KEY
    let answer
    try {
      answer = await fetch(endpoint + encode(toText(cmd)), { __proto__: null, method: 'POST', headers, body, cache: 'no-store' })
    } catch (err) {
      throw new ErrorType(`Command ${cmd} could not reach the shell: ${err && err.message}`)
    }
    if (!apply(response.ok, answer, [])) throw await failure(cmd, answer)
    const type = apply(headersGet, apply(response.headers, answer, []), ['Content-Type']) || ''
    if (apply(startsWith, type, ['application/octet-stream'])) return apply(response.bytes, answer, [])
    const text = await apply(response.text, answer, [])
    return text ? parse(text) : null
  }

  /** Keeps `fn` for native code to call back through runCallback; returns its id. */
  function transformCallback (fn, once = false) {
    const id = nextCallback++
    apply(mapSet, callbacks, [id, { fn, once }])
    return id
  }

  function unregisterCallback (id) {
    apply(mapDelete, callbacks, [id])
  }

  function runCallback (id, data) {
    const entry = apply(mapGet, callbacks, [id])
    if (!entry) return
    if (entry.once) apply(mapDelete, callbacks, [id])
    try {
      entry.fn(data)
    } catch (err) {
      console.error(err)
    }
  }

  // Response bodies the shell pushes, by request id. Ids are never reused in a
  // launch, so a piece meant for a page that has since gone finds no sink here.
  const bodySinks = new Map()

  /** Sends each piece the shell pushes for request `rid` to `sink`; returns the undo. */
  function openBody (rid, sink) {
    bodySinks.set(rid, sink)
    return () => {
      if (bodySinks.get(rid) === sink) bodySinks.delete(rid)
    }
  }

  function deliverBody (rid, message) {
    const sink = bodySinks.get(rid)
    if (!sink) return
    try {
      sink(message)
    } catch (err) {
      console.error(err)
    }
  }

  Object.defineProperty(window, '__QUIRELLE_INTERNALS__', {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback, takeSecrets, openBody, deliverBody }),
    enumerable: false,
    configurable: false,
    writable: false
  })
})()
