import { test } from 'node:test'
import assert from 'node:assert/strict'
import { isNativeOrigin, externalUrlToOpen } from '../../src/bridges/native-origin.js'
import { lockedViewport, DEFAULT_VIEWPORT } from '../../src/bridges/viewport-lock.js'
import { MIME_EXT, FILTER_LABELS, mimeExtension, extensionOf, filterLabel, downloadFileName, saveFilters } from '../../src/bridges/file-names.js'
import { decodeDataUrl, percentDecodeBytes } from '../../src/bridges/data-address.js'
import { makeBlobRegistry, _BLOB_REG_CAP } from '../../src/bridges/blob-registry.js'
import { initFromRequest, requestAddress } from '../../src/bridges/request-bridge.js'
import { makeNativeClipboard } from '../../src/bridges/clipboard-shim.js'
import { openInSystemBrowser } from '../../src/bridges/native-calls.js'
import { saveDownload, READ_FAILED } from '../../src/bridges/download-saver.js'

const text = bytes => new TextDecoder().decode(bytes)

test('isNativeOrigin: the shell scheme, its local host and sub-domains of it, in any case', () => {
  const cases = [
    ['quirelle://localhost/app/index.html', true],
    ['QUIRELLE://LOCALHOST/app/', true],
    ['http://quirelle.localhost/app/index.html', true],
    ['https://Quirelle.LocalHost:8443/', true],
    ['http://studio.quirelle.localhost:5173/', true],
    ['http://localhost:8080/app/', false],
    ['http://127.0.0.1:8080/app/', false],
    ['http://notquirelle.localhost/', false],
    ['http://quirelle.localhost.example.com/', false],
    ['https://quirelle.example/app/', false],
    ['file:///work/dist/app/index.html', false],
    ['not an address', false],
    ['', false],
    [null, false]
  ]
  for (const [href, expected] of cases) assert.equal(isNativeOrigin(href), expected, String(href))
  assert.equal(isNativeOrigin({ href: 'quirelle://localhost/' }), true, 'a Location-shaped object')
})

test('externalUrlToOpen: only http(s) addresses of another origin, resolved against the page', () => {
  const page = 'quirelle://localhost/app/index.html'
  const hosted = 'https://quirelle.example/app/index.html'
  const cases = [
    ['https://github.com/me/blog', page, 'https://github.com/me/blog'],
    ['http://example.com', page, 'http://example.com/'],
    ['//example.com/x', hosted, 'https://example.com/x'],
    ['/app/other.html', page, null],
    ['#top', page, null],
    ['quirelle://localhost/studio.js', page, null],
    ['mailto:me@example.com', page, null],
    ['tel:+441234', page, null],
    ['javascript:alert(1)', page, null],
    ['blob:quirelle://localhost/1234', page, null],
    ['data:text/plain,hi', page, null],
    ['https://quirelle.example/about', hosted, null],
    ['https://quirelle.example:444/about', hosted, 'https://quirelle.example:444/about'],
    ['http://quirelle.example/about', hosted, 'http://quirelle.example/about'],
    ['http://[bad', page, null],
    [null, page, null],
    [undefined, page, null]
  ]
  for (const [href, at, expected] of cases) assert.equal(externalUrlToOpen(href, at), expected, `${href} on ${at}`)
})

test('lockedViewport adds the zoom lock once, whatever the spelling of an existing one', () => {
  const lock = ', maximum-scale=1, user-scalable=no'
  const cases = [
    ['width=device-width, initial-scale=1', 'width=device-width, initial-scale=1' + lock],
    ['', DEFAULT_VIEWPORT + lock],
    [null, DEFAULT_VIEWPORT + lock],
    ['width=device-width, user-scalable=no', 'width=device-width, user-scalable=no'],
    ['width=device-width, User-Scalable = NO', 'width=device-width, User-Scalable = NO'],
    ['width=device-width, user-scalable=yes', 'width=device-width, user-scalable=yes' + lock]
  ]
  for (const [content, expected] of cases) assert.equal(lockedViewport(content), expected, String(content))
  assert.equal(lockedViewport(lockedViewport('width=device-width')), lockedViewport('width=device-width'))
})

test('downloadFileName: separators, leading dots, empty names and missing extensions', () => {
  const cases = [
    ['notes', 'text/markdown', 'notes.md'],
    ['../x.png', 'image/png', '_x.png'],
    ['..\\..\\evil.sh', 'text/plain', '_.._evil.sh'],
    ['a//b\\\\c', 'image/gif', 'a_b_c.gif'],
    ['  .hidden  ', 'text/plain', 'hidden.txt'],
    ['', 'image/png', 'download.png'],
    ['...', 'application/zip', 'download.zip'],
    [null, 'application/zip', 'download.zip'],
    ['card', ' IMAGE/JPEG ; q=1', 'card.jpg'],
    ['card', 'application/x-unknown', 'card'],
    ['card', '', 'card'],
    ['flip.gif', 'image/png', 'flip.gif'],
    ['archive.tar.gz', 'application/zip', 'archive.tar.gz'],
    ['clip.verylongext', 'video/mp4', 'clip.verylongext.mp4'],
    ['report.', 'application/pdf', 'report..pdf'],
    ['song.MP3', 'audio/mpeg', 'song.MP3']
  ]
  for (const [attr, mime, expected] of cases) assert.equal(downloadFileName(attr, mime), expected, `${attr} (${mime})`)
})

test('extensions and save-dialog filters', () => {
  assert.equal(mimeExtension('audio/webm'), 'weba')
  assert.equal(mimeExtension('text/html; charset=utf-8'), 'html')
  assert.equal(mimeExtension('toString'), '', 'no inherited names')
  assert.equal(filterLabel('md'), 'Markdown file')
  assert.equal(filterLabel('JPEG'), 'JPEG image')
  assert.equal(filterLabel('weba'), 'WEBA file')
  assert.equal(filterLabel('constructor'), 'CONSTRUCTOR file')
  // Every extension the type table can add has a label of its own, but weba.
  const unlabelled = [...new Set(Object.values(MIME_EXT))].filter(ext => !Object.hasOwn(FILTER_LABELS, ext))
  assert.deepEqual(unlabelled, ['weba'])
  assert.equal(extensionOf('a.b.Txt'), 'Txt')
  assert.equal(extensionOf('noext'), '')
  assert.deepEqual(saveFilters('notes.md'), [{ name: 'Markdown file', extensions: ['md'] }])
  assert.deepEqual(saveFilters('Card.PNG'), [{ name: 'PNG image', extensions: ['PNG'] }])
  assert.deepEqual(saveFilters('README'), [])
})

test('decodeDataUrl: Base64 or percent-decoded UTF-8, with the type from the address', () => {
  const cases = [
    ['data:text/markdown,%23%20Hi%0A', '# Hi\n', 'text/markdown'],
    ['data:text/plain;charset=utf-8,caf%C3%A9 \u2014 ok', 'café — ok', 'text/plain'],
    ['data:,plain', 'plain', 'text/plain'],
    ['DATA:Text/HTML;BASE64,PGI+aGk8L2I+', '<b>hi</b>', 'text/html'],
    ['data:text/plain;base64,aGk%3D', 'hi', 'text/plain'],
    ['data:text/plain;base64,aG k=', 'hi', 'text/plain'],
    ['data:text/plain,100%', '100%', 'text/plain'],
    ['data:text/plain,%zz%4', '%zz%4', 'text/plain'],
    ['data:image/svg+xml;utf8,<svg/>', '<svg/>', 'image/svg+xml']
  ]
  for (const [url, body, mime] of cases) {
    const got = decodeDataUrl(url)
    assert.equal(text(got.bytes), body, url)
    assert.equal(got.mime, mime, url)
  }
  assert.deepEqual([...decodeDataUrl('data:application/octet-stream;base64,AP8=').bytes], [0, 255])
  for (const bad of ['data:text/plain;base64,***', 'data:no-comma', 'blob:quirelle://localhost/1', 'https://x/', null]) {
    assert.equal(decodeDataUrl(bad), null, String(bad))
  }
  // Escaped bytes are bytes, not characters: %FF stays one byte.
  assert.deepEqual([...percentDecodeBytes('%ff%00a')], [255, 0, 97])
})

test('blob registry: at most 128 addresses, the oldest forgotten first, revoked ones gone', () => {
  const reg = makeBlobRegistry()
  assert.equal(_BLOB_REG_CAP, 128)
  for (let i = 1; i <= 129; i++) reg.remember(`blob:x/${i}`, { n: i })
  assert.equal(reg.size, 128)
  assert.equal(reg.get('blob:x/1'), null, 'the 129th address forgets the first')
  assert.deepEqual(reg.get('blob:x/2'), { n: 2 })
  assert.deepEqual(reg.get('blob:x/129'), { n: 129 })
  reg.forget('blob:x/2')
  assert.equal(reg.get('blob:x/2'), null)
  reg.remember('blob:x/130', { n: 130 })
  assert.deepEqual(reg.get('blob:x/3'), { n: 3 }, 'a forgotten entry frees its place')
})

test('request inputs: addresses of text, URL and Request; a Request turned into an init', async () => {
  assert.equal(requestAddress('https://api.github.com/user'), 'https://api.github.com/user')
  assert.equal(requestAddress(new URL('https://api.github.com/x')), 'https://api.github.com/x')
  assert.equal(requestAddress(new Request('https://api.github.com/y')), 'https://api.github.com/y')
  assert.equal(requestAddress({ url: 'https://api.github.com/z' }), null, 'a look-alike is not bridged')
  assert.equal(requestAddress(42), null)

  const post = new Request('https://api.example.com/v1', { method: 'POST', headers: { 'X-Key': 'k1', 'Content-Type': 'text/plain' }, body: 'hello' })
  const init = await initFromRequest(post)
  assert.equal(init.method, 'POST')
  assert.deepEqual(init.headers, [['content-type', 'text/plain'], ['x-key', 'k1']])
  assert.equal(text(init.body), 'hello')
  assert.equal(init.signal, post.signal)
  assert.equal(await post.text(), 'hello', 'the caller\'s request is left unread')

  const get = await initFromRequest(new Request('https://api.example.com/v1'))
  assert.equal(get.method, 'GET')
  assert.equal('body' in get, false)
  const empty = await initFromRequest(new Request('https://api.example.com/v1', { method: 'PUT', body: '' }))
  assert.equal('body' in empty, false, 'an empty body is no body')

  const over = await initFromRequest(new Request('https://api.example.com/v1', { method: 'DELETE', headers: { a: '1' } }), { headers: { b: '2' } })
  assert.equal(over.method, 'DELETE')
  assert.deepEqual(over.headers, { b: '2' }, 'the caller\'s init wins field by field')
})

// A window with a recording shell: `answers` maps a command to its answer
// (a function of the args, or a value); calls are kept in order.
function shellWindow ({ answers = {}, opener = true } = {}) {
  const calls = []
  const invoke = async (cmd, args, options) => {
    calls.push({ cmd, args, options })
    const answer = answers[cmd]
    if (answer instanceof Error) throw answer
    return typeof answer === 'function' ? answer(args) : answer
  }
  const g = { core: { invoke } }
  if (opener) g.opener = { openUrl: async url => { calls.push({ cmd: 'opener.openUrl', args: url }) } }
  return { win: { __QUIRELLE__: g, location: { href: 'quirelle://localhost/app/index.html' } }, calls }
}

test('openInSystemBrowser tries the opener, then core.invoke, then the internal bridge', () => {
  const a = shellWindow()
  assert.equal(openInSystemBrowser(a.win, 'https://example.com/'), true)
  assert.deepEqual(a.calls.map(c => c.cmd), ['opener.openUrl'])

  const b = shellWindow({ opener: false })
  assert.equal(openInSystemBrowser(b.win, 'https://example.com/'), true)
  assert.deepEqual(b.calls, [{ cmd: 'plugin:opener|open_url', args: { url: 'https://example.com/' }, options: undefined }])

  const internal = []
  const c = { __QUIRELLE_INTERNALS__: { invoke: async (cmd, args) => { internal.push([cmd, args]) } } }
  assert.equal(openInSystemBrowser(c, 'https://example.com/'), true)
  assert.deepEqual(internal, [['plugin:opener|open_url', { url: 'https://example.com/' }]])

  assert.equal(openInSystemBrowser({}, 'https://example.com/'), false)
  const refusing = { __QUIRELLE__: { opener: { openUrl: () => Promise.reject(new Error('url not allowed')) } } }
  assert.equal(openInSystemBrowser(refusing, 'https://example.com/'), true, 'a later refusal is the shell\'s to report')
})

test('native clipboard: text to the plugin, the web view as fallback, the rest left to the web view', async () => {
  const own = {
    written: [],
    async writeText (t) { this.written.push(t) },
    async readText () { return 'from the web view' }
  }
  const ok = shellWindow()
  const clip = makeNativeClipboard(ok.win, own)
  await clip.writeText('hello')
  await clip.writeText(null)
  await clip.writeText(undefined)
  await clip.writeText(42)
  assert.deepEqual(ok.calls.map(c => c.args.text), ['hello', '', '', '42'])
  assert.deepEqual(own.written, [])
  assert.equal(await clip.readText(), 'from the web view')
  await assert.rejects(clip.write([]), { message: 'clipboard.write unavailable' })
  await assert.rejects(clip.read(), { message: 'clipboard.read unavailable' })

  const failing = shellWindow({ answers: { 'plugin:clipboard-manager|write_text': new Error('no clipboard') } })
  await makeNativeClipboard(failing.win, own).writeText('fallback')
  assert.deepEqual(own.written, ['fallback'], 'the web view writes when the plugin fails')
  await assert.rejects(makeNativeClipboard(failing.win, null).writeText('x'), { message: 'no clipboard' })

  const bare = shellWindow({ answers: { 'plugin:clipboard-manager|read_text': 'native text' } })
  assert.equal(await makeNativeClipboard(bare.win, null).readText(), 'native text')
})

test('saving a download: dialog, then write, then one notice', async () => {
  const cases = [
    {
      title: 'a data: Markdown file is offered as notes.md and written to the chosen path',
      href: 'data:text/markdown,%23%20Notes',
      name: 'notes',
      answers: { 'plugin:dialog|save': '/home/a/Documents/my notes.md', 'plugin:fs|write_file': null },
      dialog: { options: { defaultPath: 'notes.md', filters: [{ name: 'Markdown file', extensions: ['md'] }] } },
      written: ['/home/a/Documents/my notes.md', '# Notes'],
      notices: ['Saved my notes.md'],
      result: '/home/a/Documents/my notes.md'
    },
    {
      title: 'a name without an extension or a known type gets no filter',
      href: 'data:application/x-thing,abc',
      name: 'thing',
      answers: { 'plugin:dialog|save': '/tmp/thing', 'plugin:fs|write_file': null },
      dialog: { options: { defaultPath: 'thing' } },
      written: ['/tmp/thing', 'abc'],
      notices: ['Saved thing'],
      result: '/tmp/thing'
    },
    {
      title: 'cancelling the dialog shows nothing and writes nothing',
      href: 'data:text/plain,x',
      name: 'x.txt',
      answers: { 'plugin:dialog|save': null },
      dialog: { options: { defaultPath: 'x.txt', filters: [{ name: 'Text file', extensions: ['txt'] }] } },
      written: null,
      notices: [],
      result: null
    },
    {
      title: 'a refused write says so with the shell\'s reason',
      href: 'data:text/plain,x',
      name: 'x.txt',
      answers: { 'plugin:dialog|save': '/etc/x.txt', 'plugin:fs|write_file': new Error('path not allowed on the configured scope: /etc/x.txt') },
      dialog: { options: { defaultPath: 'x.txt', filters: [{ name: 'Text file', extensions: ['txt'] }] } },
      written: ['/etc/x.txt', 'x'],
      notices: ['Save failed: path not allowed on the configured scope: /etc/x.txt'],
      result: null
    },
    {
      title: 'a failure without a message is still reported',
      href: 'data:text/plain,x',
      name: 'x.txt',
      answers: { 'plugin:dialog|save': new Error('') },
      dialog: { options: { defaultPath: 'x.txt', filters: [{ name: 'Text file', extensions: ['txt'] }] } },
      written: null,
      notices: ['Save failed'],
      result: null
    },
    {
      title: 'an unreadable file never opens the dialog',
      href: 'data:text/plain;base64,***',
      name: 'x.txt',
      answers: {},
      dialog: null,
      written: null,
      notices: [READ_FAILED],
      result: null
    }
  ]
  for (const c of cases) {
    const { win, calls } = shellWindow({ answers: c.answers })
    const notices = []
    const result = await saveDownload(win, { href: c.href, name: c.name, registry: null, notice: t => notices.push(t) })
    assert.equal(result, c.result, c.title)
    assert.deepEqual(notices, c.notices, c.title)
    const dialog = calls.find(x => x.cmd === 'plugin:dialog|save')
    assert.deepEqual(dialog ? dialog.args : null, c.dialog, c.title)
    const write = calls.find(x => x.cmd === 'plugin:fs|write_file')
    assert.deepEqual(write ? [decodeURIComponent(write.options.headers.path), text(write.args)] : null, c.written, c.title)
    if (write) assert.equal(write.options.headers.options, '{}', c.title)
  }
})
