// Adds `http` to the shell's global object: a `fetch` that runs over the HTTP
// plugin's commands and answers a standard Response with a streamed body.
//
// Wire shape: `plugin:http|fetch` takes the request body as raw bytes and the
// rest ({method, url, headers: [[name, value], ...]}) as JSON in its `args`
// header, and answers the request id; `fetch_send` answers the head;
// `fetch_read_body` answers raw bytes whose last byte is the end flag, or,
// asked with `push`, hands those bytes to the bridge's body sink instead.
;(() => {
  const g = window.__QUIRELLE__
  if (!g) return

  const NULL_BODY_STATUS = new Set([101, 103, 204, 205, 304])

  const internals = window.__QUIRELLE_INTERNALS__

  function invoke (cmd, args, options) {
    const core = g.core && g.core.invoke ? g.core : internals
    return core.invoke(cmd, args, options)
  }

  function cancelledError () {
    return new DOMException('Request cancelled', 'AbortError')
  }

  // A request the shell could not make (refused, unreachable, cut off) fails
  // as the browser's own fetch fails, with a TypeError and no HTTP status, so
  // callers never read it as an answer from the service.
  function networkError (err) {
    if (err && err.name === 'AbortError') return err
    const failed = new TypeError(err && err.message ? err.message : 'Network request failed')
    if (err && err.code) failed.code = err.code
    return failed
  }

  // Bodies the page dropped without reading would keep their transfer (and
  // its connection) open in the shell; let them go when the stream is collected.
  const unread = typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry(({ rid, close }) => {
      close()
      invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {})
    })
    : null

  function headerPairs (initHeaders, requestHeaders) {
    const pairs = []
    const seen = new Set()
    for (const [name, value] of new Headers(initHeaders || undefined)) {
      pairs.push([name, value])
      seen.add(name)
    }
    for (const [name, value] of requestHeaders) {
      if (!seen.has(name)) pairs.push([name, value])
    }
    return pairs
  }

  // The Response constructor refuses statuses below 200 and has no say over
  // `url`; the values the shell reported win, on every clone too.
  function dress (response, meta) {
    const own = { url: meta.url, redirected: meta.redirected }
    if (response.status !== meta.status) own.status = meta.status
    for (const [key, value] of Object.entries(own)) Object.defineProperty(response, key, { value })
    const clone = response.clone.bind(response)
    Object.defineProperty(response, 'clone', { value: () => dress(clone(), meta) })
    return response
  }

  // Where the bridge has body sinks the body arrives pushed: each
  // fetch_read_body {rid, push} is answered at once, and its piece (bytes,
  // then the end flag) reaches the sink in body order. The web view reads
  // command answers 8 KiB at a time, so a piece sent as one message is far
  // cheaper. Up to READ_AHEAD asks stay open, so the next piece is on its way
  // while the page reads this one, and asks are made only while the stream's
  // queue wants more: the shell still holds the server off when the page stops
  // reading. Without sinks each piece is the answer of its own read.
  const READ_AHEAD = 4

  function wake (body) {
    const resolve = body.wake
    body.wake = null
    if (resolve) resolve()
  }

  function finish (body) {
    if (body.finished) return false
    body.finished = true
    body.close()
    if (body.onAbort) body.signal.removeEventListener('abort', body.onAbort)
    wake(body)
    return true
  }

  function fail (body, err) {
    if (!finish(body)) return
    body.controller.error(networkError(err))
    invoke('plugin:http|fetch_cancel_body', { rid: body.rid }).catch(() => {})
  }

  /** One piece: {data} (bytes, then the end flag) or {error, code}. */
  function receive (body, piece) {
    if (body.finished) return
    body.asked--
    if (piece.error !== undefined) {
      const err = new Error(piece.error)
      if (piece.code) err.code = piece.code
      return fail(body, err)
    }
    const chunk = piece.data
    if (chunk.length === 0 || chunk[chunk.length - 1] === 1) {
      // The end: the shell has already let the transfer go.
      finish(body)
      body.controller.close()
      return
    }
    if (chunk.length > 1) body.controller.enqueue(chunk.subarray(0, chunk.length - 1))
    wake(body)
  }

  function ask (body) {
    if (body.finished) return
    body.asked++
    if (!body.pushed) {
      return invoke('plugin:http|fetch_read_body', { rid: body.rid }).then(
        bytes => receive(body, { data: new Uint8Array(bytes) }),
        err => fail(body, err))
    }
    invoke('plugin:http|fetch_read_body', { rid: body.rid, push: true }).catch(err => fail(body, err))
    if (body.asked < READ_AHEAD) return
    return new Promise(resolve => { body.wake = resolve })
  }

  function bodyStream (rid, signal) {
    const token = {}
    const body = {
      rid, signal, controller: null, asked: 0, finished: false, wake: null, onAbort: null, close: () => {}, pushed: false
    }
    if (internals && internals.openBody) {
      // The sink holds the body weakly, so an abandoned stream can still be collected.
      const ref = new WeakRef(body)
      body.close = internals.openBody(rid, piece => {
        const live = ref.deref()
        if (live) receive(live, piece)
      })
      body.pushed = true
    }
    const source = {
      start (controller) {
        body.controller = controller
        if (!signal) return
        body.onAbort = () => fail(body, cancelledError())
        if (signal.aborted) body.onAbort()
        else signal.addEventListener('abort', body.onAbort, { once: true })
      },
      pull () {
        // Read from: no longer a body dropped unread. WebKit collects the
        // registered stream while a read goes on, which let a long body go
        // half way through.
        if (unread) unread.unregister(token)
        return ask(body)
      },
      cancel () {
        if (finish(body)) invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {})
      }
    }
    const stream = new ReadableStream(source)
    if (unread) unread.register(stream, { rid, close: body.close }, token)
    return stream
  }

  async function fetch (input, init = {}) {
    const signal = init.signal || (input instanceof Request ? input.signal : undefined)
    if (signal && signal.aborted) throw cancelledError()

    // Request does the body work a browser would: strings become UTF-8 with a
    // text type, forms get their boundary, a GET with a body is refused.
    const request = new Request(input, { ...init, signal: undefined })
    const body = request.body ? new Uint8Array(await request.arrayBuffer()) : new Uint8Array(0)
    const args = {
      method: request.method,
      url: request.url,
      headers: headerPairs(init.headers, request.headers)
    }
    if (signal && signal.aborted) throw cancelledError()

    let rid
    try {
      rid = await invoke('plugin:http|fetch', body, {
        headers: { args: encodeURIComponent(JSON.stringify(args)) }
      })
    } catch (err) {
      throw networkError(err)
    }

    let onAbort = null
    const aborted = new Promise((resolve, reject) => {
      if (!signal) return
      onAbort = () => {
        invoke('plugin:http|fetch_cancel', { rid }).catch(() => {})
        reject(cancelledError())
      }
      // The signal may have fired while the request was being handed over.
      if (signal.aborted) onAbort()
      else signal.addEventListener('abort', onAbort, { once: true })
    })
    let head
    try {
      head = await Promise.race([invoke('plugin:http|fetch_send', { rid }), aborted])
    } catch (err) {
      throw networkError(err)
    } finally {
      if (onAbort) signal.removeEventListener('abort', onAbort)
    }

    const meta = {
      status: head.status,
      url: head.url,
      redirected: head.url !== args.url
    }
    let stream = null
    if (NULL_BODY_STATUS.has(head.status)) {
      invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => {})
    } else {
      stream = bodyStream(rid, signal)
    }
    const shownStatus = head.status >= 200 && head.status <= 599 ? head.status : 200
    const response = new Response(stream, {
      status: shownStatus,
      statusText: head.statusText || '',
      headers: head.headers
    })
    return dress(response, meta)
  }

  g.http = Object.freeze({ fetch })
})()
