// The page's ways of reporting, in real Chromium on the real page: the shared
// confirm/prompt dialog, the error dialog, notices, status lines, busy
// buttons, the two window events and the request function.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProbeBrowser, openProbe, seedFakeGithub } from './studio-probe.js'
import { makeFakeGithub } from '../fakes/github.js'

let b
let page
before(async () => {
  b = await startProbeBrowser({ gh: seedFakeGithub(makeFakeGithub()) })
  page = await openProbe(b)
  await page.waitForFunction(() => !document.getElementById('app').hidden)
})
after(async () => { await b?.close() })

const activeId = p => p.evaluate(() => document.activeElement?.id || document.activeElement?.tagName)
const waitFocus = (p, id) => p.waitForFunction(i => document.activeElement?.id === i, id)

// Start a question from a button (so focus has somewhere to go back to) and
// keep its promise on the window until the test reads the answer.
async function ask (p, kind, opts) {
  await p.evaluate(([k, o]) => {
    document.getElementById('openSheetBtn').focus()
    window.__settled = false
    window.__pending = window.__probe[k](o)
    window.__pending.then(() => { window.__settled = true })
  }, [kind, opts])
  await p.waitForFunction(() => !document.getElementById('brixDlg').hidden)
}
const answer = p => p.evaluate(() => window.__pending)
const dialogState = p => p.evaluate(() => {
  const $ = id => document.getElementById(id)
  return {
    title: $('hdTitle').textContent,
    text: $('hdText').hidden ? null : $('hdText').textContent,
    input: $('hdInput').hidden ? null : { value: $('hdInput').value, placeholder: $('hdInput').getAttribute('placeholder') },
    ok: $('hdOk').textContent,
    cancel: $('hdCancel').textContent,
    danger: $('hdOk').classList.contains('danger')
  }
})

test('the shared dialog answers each way it can be closed', async t => {
  const cases = [
    { title: 'prompt confirmed empty gives "", not null', kind: 'brixPrompt', opts: { title: 'Name' }, act: () => page.click('#hdOk'), expect: '' },
    { title: 'prompt cancelled gives null', kind: 'brixPrompt', opts: { title: 'Name', value: 'kept' }, act: () => page.click('#hdCancel'), expect: null },
    { title: 'prompt closed with ✕ gives null', kind: 'brixPrompt', opts: { title: 'Name' }, act: () => page.click('#hdX'), expect: null },
    { title: 'prompt closed with Escape gives null', kind: 'brixPrompt', opts: { title: 'Name' }, act: () => page.keyboard.press('Escape'), expect: null },
    {
      title: 'Enter in the prompt gives the text as typed, untrimmed',
      kind: 'brixPrompt',
      opts: { title: 'Name', value: 'old' },
      act: async () => { await page.fill('#hdInput', '  My post  '); await page.press('#hdInput', 'Enter') },
      expect: '  My post  '
    },
    { title: 'confirm OK gives true', kind: 'brixConfirm', opts: { title: 'Delete?' }, act: () => page.click('#hdOk'), expect: true },
    { title: 'confirm Cancel gives false', kind: 'brixConfirm', opts: { title: 'Delete?' }, act: () => page.click('#hdCancel'), expect: false },
    { title: 'confirm Escape gives false', kind: 'brixConfirm', opts: { title: 'Delete?' }, act: () => page.keyboard.press('Escape'), expect: false }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      await ask(page, c.kind, c.opts)
      await c.act()
      assert.equal(await answer(page), c.expect)
      assert.equal(await page.evaluate(() => document.getElementById('brixDlg').hidden), true)
    })
  }
})

test('every open resets the shared dialog completely', async () => {
  await ask(page, 'brixPrompt', { title: 'Rename', text: 'Pick a new name.', value: 'draft one', placeholder: 'Post title', okText: 'Rename', cancelText: 'Keep' })
  assert.deepEqual(await dialogState(page), {
    title: 'Rename', text: 'Pick a new name.', input: { value: 'draft one', placeholder: 'Post title' }, ok: 'Rename', cancel: 'Keep', danger: false
  })
  // The prompt selects its text, so typing replaces it.
  await waitFocus(page, 'hdInput')
  assert.deepEqual(await page.evaluate(() => [hdInput.selectionStart, hdInput.selectionEnd]), [0, 'draft one'.length])
  await page.click('#hdCancel')
  await answer(page)

  await ask(page, 'brixConfirm', { title: 'Delete this post?', danger: true })
  assert.deepEqual(await dialogState(page), { title: 'Delete this post?', text: null, input: null, ok: 'OK', cancel: 'Cancel', danger: true })
  await waitFocus(page, 'hdOk')
  await page.click('#hdOk')
  assert.equal(await answer(page), true)

  await ask(page, 'brixPrompt', { title: 'Again' })
  assert.deepEqual(await dialogState(page), { title: 'Again', text: null, input: { value: '', placeholder: null }, ok: 'OK', cancel: 'Cancel', danger: false })
  await page.click('#hdOk')
  assert.equal(await answer(page), '')
  // Closing hands focus back to the button that opened it.
  await waitFocus(page, 'openSheetBtn')
})

test('a click on the backdrop answers nothing, and a second question never strands the first', async () => {
  await ask(page, 'brixConfirm', { title: 'Publish?' })
  await page.mouse.click(5, 5)
  assert.equal(await page.evaluate(() => window.__settled), false)
  assert.equal(await page.evaluate(() => document.getElementById('brixDlg').hidden), false)
  await page.evaluate(() => { window.__first = window.__pending })
  await ask(page, 'brixPrompt', { title: 'Second' })
  assert.equal(await page.evaluate(() => window.__first), false)
  await page.click('#hdOk')
  assert.equal(await answer(page), '')
})

test('Escape over an open sheet closes only the dialog, and no handler below sees it', async () => {
  await page.click('#openSheetBtn')
  await page.waitForFunction(() => document.getElementById('testSheet').classList.contains('open'))
  await page.evaluate(() => { window.__keysSeenBelow.length = 0 })
  await ask(page, 'brixConfirm', { title: 'Discard changes?' })
  await page.keyboard.press('Escape')
  assert.equal(await answer(page), false)
  assert.equal(await page.evaluate(() => document.getElementById('testSheet').classList.contains('open')), true)
  assert.deepEqual(await page.evaluate(() => window.__keysSeenBelow), [])
  // With the dialog gone, the next Escape is the sheet's again.
  await page.keyboard.press('Escape')
  assert.equal(await page.evaluate(() => document.getElementById('testSheet').classList.contains('open')), false)
  assert.deepEqual(await page.evaluate(() => window.__keysSeenBelow), ['Escape'])
})

const errorShown = p => p.evaluate(() => {
  const $ = id => document.getElementById(id)
  return {
    open: !$('errOverlay').hidden,
    title: $('errTitle').textContent,
    icon: $('errIco').textContent,
    message: $('errMsg').textContent,
    detail: $('errDetail').hidden ? null : $('errDetail').textContent,
    retry: !$('errRetry').hidden && getComputedStyle($('errRetry')).display !== 'none'
  }
})

test('the error dialog shows each kind of failure', async t => {
  const cases = [
    {
      title: 'a plain text is a failure without a status: a connection problem with the text as detail',
      value: 'socket hang up',
      expect: { open: true, title: 'Connection problem', icon: '📡', message: 'Could not reach GitHub — check your connection.', detail: 'socket hang up', retry: false }
    },
    {
      title: 'a classified error whose detail equals its message shows no detail block',
      value: { kind: 'server', message: 'Title is empty.', detail: 'Title is empty.', status: 422 },
      expect: { open: true, title: 'Something went wrong', icon: '⚠️', message: 'Title is empty.', detail: null, retry: false }
    },
    {
      title: 'a core error with a kind of its own is classified before it is shown',
      raw: { message: 'API rate limit exceeded for user ID 7.', status: 403, kind: 'rate_limit', code: 'GITHUB_RATE_LIMIT' },
      expect: { open: true, title: 'GitHub problem', icon: '🐙', message: 'GitHub rate limit hit — wait a minute, then retry.', detail: 'API rate limit exceeded for user ID 7.', retry: false }
    },
    {
      title: 'a caller’s title replaces the kind’s title',
      value: { kind: 'auth', message: 'Authentication failed — your GitHub token or AI key looks wrong. Fix it in Settings.', detail: 'Bad credentials', status: 401 },
      opts: { title: 'Could not publish' },
      expect: { open: true, title: 'Could not publish', icon: '🔑', message: 'Authentication failed — your GitHub token or AI key looks wrong. Fix it in Settings.', detail: 'Bad credentials', retry: false }
    }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      await page.evaluate(([value, raw, opts]) => {
        const v = raw ? Object.assign(new Error(raw.message), raw) : value
        window.__probe.showError(v, opts)
      }, [c.value ?? null, c.raw ?? null, c.opts ?? {}])
      assert.deepEqual(await errorShown(page), c.expect)
      await waitFocus(page, 'errClose')
      await page.click('#errDismiss')
      assert.equal((await errorShown(page)).open, false)
    })
  }
})

test('Retry repeats the caller’s action after closing, and a later error rebinds it', async () => {
  await page.evaluate(() => {
    window.__retries = []
    const err = window.__probe.classifyError({ raw: Object.assign(new Error('is at abc but expected def'), { status: 409 }) })
    window.__probe.showError(err, { onRetry: () => window.__retries.push(document.getElementById('errOverlay').hidden ? 'closed first' : 'still open') })
  })
  assert.equal((await errorShown(page)).retry, true)
  await waitFocus(page, 'errRetry')
  await page.click('#errRetry')
  assert.deepEqual(await page.evaluate(() => window.__retries), ['closed first'])

  await page.evaluate(() => { window.__probe.showError(new Error('x'), { onRetry: () => window.__retries.push('second') }) })
  await page.evaluate(() => { window.__probe.showError(new Error('y')) })
  assert.equal((await errorShown(page)).retry, false)
  // Even pressed by script, the hidden Retry repeats nothing.
  await page.evaluate(() => document.getElementById('errRetry').click())
  assert.deepEqual(await page.evaluate(() => window.__retries), ['closed first'])
  await page.evaluate(() => window.__probe.closeError())
})

test('the error dialog closes on its backdrop and on Escape, but not on a click inside', async () => {
  await page.evaluate(() => window.__probe.showError(new Error('one')))
  await page.click('#errMsg')
  assert.equal((await errorShown(page)).open, true)
  await page.mouse.click(5, 5)
  assert.equal((await errorShown(page)).open, false)
  await page.evaluate(() => window.__probe.showError(new Error('two')))
  await page.keyboard.press('Escape')
  assert.equal((await errorShown(page)).open, false)
})

test('Copy details writes kind, status, message and detail, and says when it could not', async () => {
  await b.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: b.url })
  await page.evaluate(() => window.__probe.showError(Object.assign(new Error('Not Found'), { status: 404 })))
  await page.click('#errCopy')
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Details copied')
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
    'github · 404\nNot found on GitHub — the repo, branch or file may be wrong (check Settings).\nNot Found')

  await page.evaluate(() => window.__probe.showError(new Error('')))
  await page.click('#errCopy')
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Details copied')
  // No status is an em dash; an empty detail leaves no trailing line.
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'network · —\nCould not reach GitHub — check your connection.')

  await page.evaluate(() => {
    document.getElementById('toast').textContent = ''
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'))
  })
  await page.click('#errCopy')
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Copy failed')
  assert.equal((await errorShown(page)).open, true)
  await page.click('#errDismiss')
})

test('without the error dialog in the page the message becomes a notice', async () => {
  const p = await openProbe(b)
  await p.evaluate(() => {
    document.getElementById('errOverlay').remove()
    window.__probe.showError(Object.assign(new Error('Not Found'), { status: 404 }))
  })
  assert.equal(await p.evaluate(() => document.getElementById('toast').textContent),
    'Not found on GitHub — the repo, branch or file may be wrong (check Settings).')
  assert.deepEqual(p.errors, [])
  await p.close()
})

test('a notice lasts three seconds from its latest text, and status lines six', async () => {
  // Paused time belongs to a whole browser: this test takes its own.
  const timed = await startProbeBrowser({ gh: seedFakeGithub(makeFakeGithub()) })
  const p = await openProbe(timed, { clock: true })
  await p.waitForFunction(() => !document.getElementById('app').hidden)
  const toastState = () => p.evaluate(() => ({ text: toast.textContent, show: toast.classList.contains('show') }))
  await p.evaluate(() => window.__probe.toast('First'))
  await p.clock.runFor(1000)
  await p.evaluate(() => window.__probe.toast('Second'))
  await p.clock.runFor(2900)
  assert.deepEqual(await toastState(), { text: 'Second', show: true })
  await p.clock.runFor(200)
  assert.deepEqual(await toastState(), { text: 'Second', show: false })

  // Status lines: shown only while they carry a kind; busy stays.
  await p.evaluate(() => {
    const line = document.createElement('div')
    line.id = 'testMsg'
    line.className = 'msg'
    document.getElementById('v-getting-started').append(line)
  })
  const line = () => p.evaluate(() => ({ text: testMsg.textContent, cls: testMsg.className, shown: getComputedStyle(testMsg).display !== 'none' }))
  assert.equal((await line()).shown, false)
  await p.evaluate(() => window.__probe.msg('testMsg', 'Saved.'))
  assert.deepEqual(await line(), { text: 'Saved.', cls: 'msg ok', shown: true })
  await p.clock.runFor(5000)
  // A newer line is not cut short by the older line's timer.
  await p.evaluate(() => window.__probe.msg('testMsg', 'Could not save.', 'err'))
  await p.clock.runFor(1500)
  assert.deepEqual(await line(), { text: 'Could not save.', cls: 'msg err', shown: true })
  await p.clock.runFor(4600)
  assert.deepEqual(await line(), { text: 'Could not save.', cls: 'msg', shown: false })
  await p.evaluate(() => window.__probe.msg('testMsg', 'Publishing…', 'busy'))
  await p.clock.runFor(60000)
  assert.deepEqual(await line(), { text: 'Publishing…', cls: 'msg busy', shown: true })
  assert.deepEqual(p.errors, [])
  await timed.close()
})

test('storage-full and model-switched events become notices', async t => {
  const cases = [
    { title: 'storage full', event: 'studio:storage-full', detail: null, text: 'Browser storage is full — free some space; your keys and settings weren’t saved.' },
    { title: 'a known provider', event: 'studio:model-switched', detail: { provider: 'google', from: 'gemini-1.0-pro', to: 'gemini-2.5-flash' }, text: 'Gemini retired gemini-1.0-pro — switched to gemini-2.5-flash.' },
    { title: 'an unknown provider id is shown as it is', event: 'studio:model-switched', detail: { provider: 'mistral', from: 'a', to: 'b' }, text: 'mistral retired a — switched to b.' },
    { title: 'nothing known', event: 'studio:model-switched', detail: {}, text: 'The provider retired the old model — switched to a current one.' }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      await page.evaluate(([name, detail]) => {
        window.dispatchEvent(detail ? new CustomEvent(name, { detail }) : new Event(name))
      }, [c.event, c.detail])
      assert.equal(await page.evaluate(() => document.getElementById('toast').textContent), c.text)
    })
  }
})

test('a busy button is disabled, keeps its size and hides its label; idle restores it', async () => {
  const state = () => page.evaluate(() => {
    const btn = document.getElementById('testSheetBtn')
    const r = btn.getBoundingClientRect()
    return { busy: btn.getAttribute('aria-busy'), disabled: btn.disabled, colour: getComputedStyle(btn).color, size: [Math.round(r.width), Math.round(r.height)] }
  })
  await page.click('#openSheetBtn')
  const idle = await state()
  await page.evaluate(() => { window.setBusy(document.getElementById('testSheetBtn'), true); window.setBusy(null, true) })
  const busy = await state()
  assert.deepEqual({ ...busy, colour: undefined }, { busy: 'true', disabled: true, colour: undefined, size: idle.size })
  assert.equal(busy.colour, 'rgba(0, 0, 0, 0)')
  await page.evaluate(() => window.setBusy(document.getElementById('testSheetBtn'), false))
  assert.deepEqual(await state(), idle)
  await page.evaluate(() => window.closeIllusPicker())
})

test('api hands calls to the current route table and classifies its failures', async t => {
  // Route tables by name: the page's policy allows no code made from text.
  const run = name => page.evaluate(async n => {
    const routes = {
      none: undefined,
      echo: (path, opts) => Promise.resolve({ path, opts }),
      conflict: () => Promise.reject(Object.assign(new Error('Update is not a fast forward'), { status: 422 })),
      throws: () => { throw Object.assign(new Error('not found: /nope'), { status: 404 }) }
    }
    window.__studioApi = routes[n]
    try {
      return { value: await window.__probe.api('/posts', { method: 'POST', body: '{"a":1}' }) }
    } catch (e) {
      return { error: { kind: e.kind, message: e.message, detail: e.detail, status: e.status, code: e.code ?? null } }
    }
  }, name)
  await page.evaluate(() => { window.__savedApi = window.__studioApi })
  const cases = [
    {
      title: 'without the core every call fails at once as still loading',
      route: 'none',
      expect: { error: { kind: 'network', message: 'Could not reach GitHub — check your connection.', detail: 'Quirelle is still loading — try again in a moment.', status: 0, code: null } }
    },
    {
      title: 'the route’s result comes back unchanged, with the same two arguments',
      route: 'echo',
      expect: { value: { path: '/posts', opts: { method: 'POST', body: '{"a":1}' } } }
    },
    {
      title: 'a rejection is classified once, with its status',
      route: 'conflict',
      expect: { error: { kind: 'github', message: 'GitHub moved ahead of this app for a moment. Retry to rebuild your update on the latest version.', detail: 'Update is not a fast forward', status: 422, code: null } }
    },
    {
      title: 'a route that throws synchronously is classified too',
      route: 'throws',
      expect: { error: { kind: 'github', message: 'Not found on GitHub — the repo, branch or file may be wrong (check Settings).', detail: 'not found: /nope', status: 404, code: null } }
    }
  ]
  for (const c of cases) {
    await t.test(c.title, async () => {
      assert.deepEqual(await run(c.route), c.expect)
    })
  }
  await page.evaluate(() => { window.__studioApi = window.__savedApi })
  assert.deepEqual(page.errors, [])
})
