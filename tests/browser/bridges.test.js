// The native bridges in real Chromium. On a page of the shell's local host
// (quirelle.localhost resolves to loopback) a recording shell global stands in
// for the shell's command bridge, with the shell's real page-side http.fetch
// on top; on a plain 127.0.0.1 page the same global is present but nothing may
// be bridged.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import path from 'node:path'
import { startBrowser } from './harness.js'

const ROOT = path.resolve(new URL('../..', import.meta.url).pathname)

const PAGE = `<!doctype html>
<html lang="en-GB"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<title>bridges</title>
<link rel="icon" href="data:,">
<script type="module" src="/studio.js"></script>
</head><body>
<a id="ext" href="https://github.com/ada/blog">repository</a>
<a id="ext-span" href="https://example.com/docs"><span>docs</span></a>
<a id="internal" href="#section">section</a>
<a id="dl" download="notes">download</a>
<div id="toast"></div>
</body></html>`

// The recording shell: every command is kept in window.__calls, answered from
// window.__answers (a value, or {error}); the HTTP commands answer one JSON
// body in two chunks, each ending in the end flag.
function recordingShell () {
  const calls = []
  const answers = {}
  window.__calls = calls
  window.__answers = answers
  const encoder = new TextEncoder()
  const chunks = new Map()
  const bytesOf = args => (args instanceof Uint8Array || args instanceof ArrayBuffer) ? [...new Uint8Array(args)] : args
  async function invoke (cmd, args, options) {
    const headers = options && options.headers ? { ...options.headers } : undefined
    calls.push({ cmd, args: bytesOf(args), headers })
    if (Object.hasOwn(answers, cmd)) {
      const a = answers[cmd]
      if (a && a.error) throw new Error(a.error)
      return a
    }
    if (cmd === 'plugin:http|fetch') {
      const req = JSON.parse(decodeURIComponent(headers.args))
      chunks.set(1, [[...encoder.encode('{"ok":'), 0], [...encoder.encode('true}'), 0], [1]])
      window.__lastHttp = req
      return 1
    }
    if (cmd === 'plugin:http|fetch_send') {
      return { status: 200, statusText: 'OK', url: window.__lastHttp.url + '?final', headers: [['content-type', 'application/json'], ['x-answer', 'shell']] }
    }
    if (cmd === 'plugin:http|fetch_read_body') return chunks.get(args.rid).shift()
    return null
  }
  window.__QUIRELLE__ = {
    core: { invoke },
    opener: { openUrl: async url => { calls.push({ cmd: 'opener.openUrl', args: url }) } }
  }
}

let b
let shellHttp
let nativeUrl
before(async () => {
  shellHttp = await fs.readFile(path.join(ROOT, 'shell/js/http.js'), 'utf8')
  b = await startBrowser({
    route: (req, res) => {
      if (new URL(req.url, 'http://x').pathname !== '/bridges.html') return false
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(PAGE)
      return true
    }
  })
  nativeUrl = b.url.replace('127.0.0.1', 'quirelle.localhost')
})
after(async () => { await b?.close() })

async function openPage (base, { shell = true } = {}) {
  const page = await b.newPage()
  if (shell) {
    await page.addInitScript(recordingShell)
    await page.addInitScript(shellHttp)
  }
  await page.goto(base + '/bridges.html')
  await page.waitForFunction(() => document.documentElement.dataset.coreReady === '1')
  return page
}

const calls = (page, cmd) => page.evaluate(c => window.__calls.filter(x => !c || x.cmd === c), cmd)

test('on the shell\'s origin cross-origin requests go through the shell\'s HTTP plugin, and only those', async () => {
  const page = await openPage(nativeUrl)
  const got = await page.evaluate(async () => {
    const res = await fetch('https://api.github.com/user', { headers: { Authorization: 'Bearer tok' } })
    const own = await fetch('/studio.js')
    const data = await fetch('data:text/plain,local')
    return {
      status: res.status,
      url: res.url,
      cloneUrl: res.clone().url,
      header: res.headers.get('x-answer'),
      body: await res.json(),
      own: own.status,
      ownType: own.headers.get('content-type'),
      data: await data.text()
    }
  })
  assert.deepEqual(got, {
    status: 200,
    url: 'https://api.github.com/user?final',
    cloneUrl: 'https://api.github.com/user?final',
    header: 'shell',
    body: { ok: true },
    own: 200,
    ownType: 'text/javascript; charset=utf-8',
    data: 'local'
  })
  const http = await calls(page, 'plugin:http|fetch')
  assert.equal(http.length, 1, 'the page\'s own asset and the data: address stay local')
  assert.deepEqual(JSON.parse(decodeURIComponent(http[0].headers.args)), {
    method: 'GET', url: 'https://api.github.com/user', headers: [['authorization', 'Bearer tok']]
  })
  const reads = await calls(page, 'plugin:http|fetch_read_body')
  assert.equal(reads.length, 3, 'the body is read until the chunk whose end flag is set')

  // A Request object: its method, headers and body reach the plugin as an init.
  const posted = await page.evaluate(async () => {
    const res = await fetch(new Request('https://api.openai.com/v1/chat/completions', {
      method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Trace': 't1' }, body: '{"q":1}'
    }))
    return res.json()
  })
  assert.deepEqual(posted, { ok: true })
  const second = (await calls(page, 'plugin:http|fetch'))[1]
  const args = JSON.parse(decodeURIComponent(second.headers.args))
  assert.equal(args.method, 'POST')
  assert.deepEqual(args.headers, [['content-type', 'application/json'], ['x-trace', 't1']])
  assert.equal(new TextDecoder().decode(Uint8Array.from(second.args)), '{"q":1}')

  // A refusal by the shell's scope rejects the fetch with the shell's reason.
  const refused = await page.evaluate(async () => {
    window.__answers['plugin:http|fetch'] = { error: 'url not allowed on the configured scope: https://evil.example/' }
    try { await fetch('https://evil.example/'); return 'resolved' } catch (e) { return e.message }
  })
  assert.equal(refused, 'url not allowed on the configured scope: https://evil.example/')
  assert.deepEqual(page.errors, [])
})

test('on the shell\'s origin the viewport is locked and outside links, new windows and clipboard writes go to the shell', async () => {
  const page = await openPage(nativeUrl)
  assert.equal(await page.getAttribute('meta[name="viewport"]', 'content'),
    'width=device-width, initial-scale=1, viewport-fit=cover, maximum-scale=1, user-scalable=no')

  const before = page.url()
  await page.click('#ext')
  await page.click('#ext-span span')
  await page.click('#internal')
  // A Ctrl-click is left to the shell's own link script.
  await page.evaluate(() => document.addEventListener('click', e => e.preventDefault()))
  await page.click('#ext', { modifiers: ['Control'] })
  assert.deepEqual((await calls(page, 'opener.openUrl')).map(c => c.args), ['https://github.com/ada/blog', 'https://example.com/docs'])
  assert.equal(page.url().split('#')[0], before, 'the studio stayed in its window')

  const opened = await page.evaluate(() => {
    const a = window.open('https://example.com/share?x=1', '_blank')
    const b = window.open('about:blank')
    const result = { external: a, localIsWindow: b !== null }
    if (b) b.close()
    return result
  })
  assert.deepEqual(opened, { external: null, localIsWindow: true })
  assert.deepEqual((await calls(page, 'opener.openUrl')).map(c => c.args).slice(2), ['https://example.com/share?x=1'])

  await page.evaluate(() => navigator.clipboard.writeText('copied text'))
  await page.evaluate(() => navigator.clipboard.writeText(null))
  assert.deepEqual((await calls(page, 'plugin:clipboard-manager|write_text')).map(c => c.args), [{ text: 'copied text' }, { text: '' }])
  assert.deepEqual(page.errors, [])
})

test('on the shell\'s origin blob: and data: downloads are saved through the dialog and the file writer', async () => {
  const page = await openPage(nativeUrl)
  const toast = () => page.evaluate(() => ({ text: document.getElementById('toast').textContent, shown: document.getElementById('toast').classList.contains('show') }))
  const waitToast = text => page.waitForFunction(t => document.getElementById('toast').textContent === t, text)

  // A blob of the registry, named without an extension.
  await page.evaluate(() => {
    window.__answers['plugin:dialog|save'] = '/home/ada/Documents/notes.md'
    document.getElementById('dl').href = URL.createObjectURL(new Blob(['# Notes\n'], { type: 'Text/Markdown; charset=utf-8' }))
  })
  await page.click('#dl')
  await waitToast('Saved notes.md')
  assert.deepEqual(await toast(), { text: 'Saved notes.md', shown: true })
  const [dialog] = await calls(page, 'plugin:dialog|save')
  assert.deepEqual(dialog.args, { options: { defaultPath: 'notes.md', filters: [{ name: 'Markdown file', extensions: ['md'] }] } })
  const [write] = await calls(page, 'plugin:fs|write_file')
  assert.equal(decodeURIComponent(write.headers.path), '/home/ada/Documents/notes.md')
  assert.equal(write.headers.options, '{}')
  assert.equal(new TextDecoder().decode(Uint8Array.from(write.args)), '# Notes\n')
  assert.equal(page.url().endsWith('/bridges.html'), true, 'the click did not navigate')

  // A data: address whose name tries to leave its folder.
  await page.evaluate(() => {
    window.__answers['plugin:dialog|save'] = '/home/ada/Pictures/_x.png'
    const a = document.getElementById('dl')
    a.href = 'data:image/png;base64,iVBORw0KGgo='
    a.download = '../x.png'
  })
  await page.click('#dl')
  await waitToast('Saved _x.png')
  const dialogs = await calls(page, 'plugin:dialog|save')
  assert.deepEqual(dialogs[1].args.options, { defaultPath: '_x.png', filters: [{ name: 'PNG image', extensions: ['png'] }] })
  const writes = await calls(page, 'plugin:fs|write_file')
  assert.deepEqual(writes[1].args, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])

  // The 129th object address forgets the first; that one is then read by fetching it.
  const first = await page.evaluate(() => {
    const url = URL.createObjectURL(new Blob(['first blob'], { type: 'text/plain' }))
    for (let i = 0; i < 128; i++) URL.createObjectURL(new Blob([String(i)]))
    window.__fetched = []
    const bridged = window.fetch
    window.fetch = (input, init) => { window.__fetched.push(String(input)); return bridged(input, init) }
    window.__answers['plugin:dialog|save'] = '/home/ada/Downloads/first.txt'
    const a = document.getElementById('dl')
    a.href = url
    a.download = 'first'
    return url
  })
  await page.click('#dl')
  await waitToast('Saved first.txt')
  assert.deepEqual(await page.evaluate(() => window.__fetched), [first])
  assert.equal(new TextDecoder().decode(Uint8Array.from((await calls(page, 'plugin:fs|write_file'))[2].args)), 'first blob')

  // Cancelling the dialog shows nothing and writes nothing; a refused write says why.
  await page.evaluate(() => {
    document.getElementById('toast').textContent = ''
    window.__answers['plugin:dialog|save'] = null
    const a = document.getElementById('dl')
    a.href = 'data:text/plain,cancel me'
    a.download = 'cancelled.txt'
  })
  await page.click('#dl')
  await page.waitForFunction(() => window.__calls.filter(c => c.cmd === 'plugin:dialog|save').length === 4)
  assert.equal((await toast()).text, '')
  await page.evaluate(() => {
    window.__answers['plugin:dialog|save'] = '/etc/passwd'
    window.__answers['plugin:fs|write_file'] = { error: 'path not allowed on the configured scope: /etc/passwd' }
  })
  await page.click('#dl')
  await waitToast('Save failed: path not allowed on the configured scope: /etc/passwd')
  const written = (await calls(page, 'plugin:fs|write_file')).map(c => decodeURIComponent(c.headers.path))
  assert.deepEqual(written.slice(3), ['/etc/passwd'], 'the cancelled download wrote nothing')
  assert.deepEqual(page.errors, [])
})

test('on the shell\'s origin without a shell global the page still boots and links still work', async () => {
  const page = await openPage(nativeUrl, { shell: false })
  const state = await page.evaluate(async () => {
    let prevented = null
    window.addEventListener('click', e => { prevented = e.defaultPrevented; e.preventDefault() }, { once: true })
    document.getElementById('ext').click()
    let err
    try { await window.__studioApi('/nope') } catch (e) { err = e.message }
    return { prevented, err }
  })
  assert.deepEqual(state, { prevented: false, err: 'not found: /nope' })
  assert.deepEqual(page.errors, [])
})

test('on a plain loopback origin nothing is bridged: the browser\'s own fetch, window.open, clipboard and downloads', async () => {
  const page = await openPage(b.url)
  const state = await page.evaluate(async target => {
    const natives = {
      fetch: String(window.fetch).includes('[native code]'),
      open: String(window.open).includes('[native code]'),
      clipboard: navigator.clipboard instanceof Clipboard,
      createObjectURL: String(URL.createObjectURL).includes('[native code]')
    }
    let prevented = null
    window.addEventListener('click', e => { prevented = e.defaultPrevented; e.preventDefault() }, { once: true })
    document.getElementById('ext').click()
    // Cross-origin to the same server under another name: the browser's fetch answers.
    const res = await fetch(target + '/studio.js', { mode: 'no-cors' })
    return { natives, prevented, opaque: res.type }
  }, nativeUrl)
  assert.deepEqual(state, {
    natives: { fetch: true, open: true, clipboard: true, createObjectURL: true },
    prevented: false,
    opaque: 'opaque'
  })
  assert.equal(await page.getAttribute('meta[name="viewport"]', 'content'), 'width=device-width, initial-scale=1, viewport-fit=cover')

  await page.evaluate(() => {
    const a = document.getElementById('dl')
    a.href = 'data:text/markdown,%23%20Hi'
    a.download = 'notes.md'
  })
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#dl')])
  assert.equal(download.suggestedFilename(), 'notes.md')
  assert.deepEqual(await calls(page), [], 'the shell global was never called')
  assert.deepEqual(page.errors, [])
})
