// Adds fs to the shell's global object: writing files within the file scope.
// Bodies cross as raw bytes; the path (percent-encoded) and the options (JSON)
// ride in headers. Reading, listing and changing files exist as calls and are
// refused by the capability.
;(() => {
  const g = window.__QUIRELLE__
  if (!g) return
  const call = (name, args, headers) => g.core.invoke(`plugin:fs|${name}`, args, { headers })
  const pathText = path => (path instanceof URL ? decodeURIComponent(path.pathname) : String(path))
  const toBytes = data => {
    if (data instanceof Uint8Array) return data
    if (data instanceof ArrayBuffer) return new Uint8Array(data)
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
    if (Array.isArray(data)) return Uint8Array.from(data)
    throw new TypeError('fs: file data must be bytes (Uint8Array, ArrayBuffer or an array of numbers)')
  }

  function writeFile (path, data, options = {}) {
    return call('write_file', toBytes(data), {
      path: encodeURIComponent(pathText(path)),
      options: JSON.stringify(options || {})
    })
  }

  async function open (path, options = {}) {
    const rid = await call('open', { path: pathText(path), options })
    return Object.freeze({
      rid,
      write: data => call('write', toBytes(data), { rid: String(rid) })
    })
  }

  const refused = name => (...args) => call(name, { args: args.map(a => (a instanceof URL ? a.href : a)) })
  const fs = {
    writeFile,
    writeTextFile: (path, text, options) => writeFile(path, new TextEncoder().encode(String(text)), options),
    open,
    create: path => open(path, { create: true }),
    BaseDirectory: Object.freeze({})
  }
  for (const name of ['readFile', 'readTextFile', 'readTextFileLines', 'readDir', 'mkdir', 'remove', 'rename',
    'copyFile', 'exists', 'stat', 'lstat', 'truncate', 'watch']) {
    fs[name] = refused(name.replace(/[A-Z]/g, c => '_' + c.toLowerCase()))
  }
  g.fs = Object.freeze(fs)
})()
