// The prose editors in Chromium on the studio page, over the real core: its
// sanitiser and its route table.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser, openStudio } from './harness.js'

const MODULES = {
  '/__t/prose-editors.js': 'app/editor/text/prose-editors.js',
  '/__t/link-popover.js': 'app/editor/text/link-popover.js',
  '/__t/inline-code.js': 'app/editor/text/inline-code.js',
  '/__t/prose-sanitiser.js': 'app/editor/text/prose-sanitiser.js'
}

let b, page

before(async () => {
  b = await startBrowser({ modules: MODULES })
  page = await openStudio(b)
  // Nothing leaves the machine, and a raw handler that did run would say so.
  await page.route(url => !String(url).startsWith(b.url), route => route.abort())
  await page.evaluate(async () => {
    const { makeProseEditors } = await import('/__t/prose-editors.js')
    const { makeLinkPopover } = await import('/__t/link-popover.js')
    const { wrapInlineCode } = await import('/__t/inline-code.js')
    const { makeProseSanitiser } = await import('/__t/prose-sanitiser.js')
    const t = window.__t = { dirty: 0, fired: 0 }
    window.__fire = () => { t.fired += 1 }
    t.editors = makeProseEditors({ doc: document, markDirty: () => { t.dirty += 1 }, sanitiseHtml: makeProseSanitiser(window) })
    t.popover = makeLinkPopover({ win: window, api: window.__studioApi })
    t.wrap = el => wrapInlineCode(el, window)
    t.mount = (type, block) => {
      const host = document.createElement('div')
      host.className = 'block'
      host.append(t.editors[type](block))
      document.body.append(host)
      t.block = block
      return host
    }
    t.selectText = (el, text) => {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT)
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const at = n.data.indexOf(text)
        if (at < 0) continue
        const r = document.createRange()
        r.setStart(n, at)
        r.setEnd(n, at + text.length)
        const s = getSelection()
        s.removeAllRanges()
        s.addRange(r)
        return true
      }
      return false
    }
  })
})
after(async () => { await b?.close() })

test('an image with an inline handler renders without it, stored or pasted', async () => {
  const result = await page.evaluate(async () => {
    const t = window.__t
    const stored = '<p>look <img src="/nowhere.png" onerror="window.__fire()"></p>'
    const host = t.mount('text', { id: 'b1', type: 'text', html: stored })
    const ce = host.querySelector('.be-ce')
    ce.focus()
    const r = document.createRange()
    r.selectNodeContents(ce)
    r.collapse(false)
    getSelection().removeAllRanges()
    getSelection().addRange(r)
    const dt = new DataTransfer()
    dt.setData('text/plain', 'pasted')
    dt.setData('text/html', '<span>pasted <img src="/nowhere-either.png" onerror="window.__fire()"></span>')
    ce.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }))
    // Both images have had their chance to fail and fire.
    await Promise.all([...ce.querySelectorAll('img')].map(img => img.complete ? null : new Promise(res => { img.onload = img.onerror = res })))
    await new Promise(res => setTimeout(res, 0))
    return { html: ce.innerHTML, stored: t.block.html, images: ce.querySelectorAll('img').length, fired: t.fired, dirty: t.dirty }
  })
  assert.equal(result.images, 2, 'the images themselves stay')
  assert.doesNotMatch(result.html, /onerror/i)
  assert.doesNotMatch(result.stored, /onerror/i, 'the block never stores the handler')
  assert.match(result.stored, /pasted/)
  assert.equal(result.fired, 0)
  assert.ok(result.dirty > 0, 'the paste marked the post dirty')
  // The detector works: the same markup unsanitised does fire.
  const raw = await page.evaluate(async () => {
    const d = document.createElement('div')
    d.innerHTML = '<img src="/nowhere-raw.png" onerror="window.__fire()">'
    document.body.append(d)
    await new Promise(res => { d.firstChild.addEventListener('error', () => setTimeout(res, 0)) })
    return window.__t.fired
  })
  assert.equal(raw, 1)
})

test('the link popover: what is typed and what the link points at', async () => {
  const cases = [
    ['example.com/post', 'https://example.com/post'],
    ['/blog/hello/', '/blog/hello/'],
    ['#notes', '#notes'],
    ['mailto:me@example.org', 'mailto:me@example.org'],
    ['  JavaScript:alert(1)', 'about:blank#blocked'],
    ['data:text/html,hi', 'about:blank#blocked']
  ]
  for (const [typed, href] of cases) {
    await page.evaluate(() => {
      document.querySelectorAll('.block').forEach(el => el.remove())
      const host = window.__t.mount('text', { id: 'b2', type: 'text', html: '<p>read this now</p>' })
      window.__t.selectText(host.querySelector('.be-ce'), 'this')
      window.__t.popover.open(host.querySelector('.be-ce'), host, () => { window.__t.changed = (window.__t.changed || 0) + 1 })
    })
    await page.waitForFunction(() => document.activeElement?.classList.contains('lp-input'))
    await page.keyboard.type(typed)
    await page.keyboard.press('Enter')
    const got = await page.evaluate(() => ({
      href: document.querySelector('.be-ce a')?.getAttribute('href') ?? null,
      text: document.querySelector('.be-ce a')?.textContent ?? null,
      open: Boolean(document.querySelector('.link-pop'))
    }))
    assert.deepEqual(got, { href, text: 'this', open: false }, typed)
  }
  // Editing a link: Update sets the address, Remove leaves the words.
  const edited = await page.evaluate(async () => {
    const ce = document.querySelector('.be-ce')
    window.__t.selectText(ce, 'this')
    const pop = window.__t.popover.open(ce, ce.parentElement, () => {})
    const labels = [...pop.querySelectorAll('button')].map(x => x.textContent)
    pop.querySelector('.lp-input').value = '/blog/other/'
    pop.querySelector('.lp-go').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }))
    const href = ce.querySelector('a').getAttribute('href')
    window.__t.selectText(ce, 'this')
    const again = window.__t.popover.open(ce, ce.parentElement, () => {})
    again.querySelector('.lp-remove').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }))
    return { labels, href, html: ce.innerHTML }
  })
  assert.deepEqual(edited.labels, ['Update', 'Remove', '🔎 Link to a post'])
  assert.equal(edited.href, '/blog/other/')
  assert.equal(edited.html, '<p>read this now</p>')
  // A collapsed selection links nothing.
  const collapsed = await page.evaluate(() => {
    const ce = document.querySelector('.be-ce')
    const r = document.createRange()
    r.setStart(ce.firstChild.firstChild, 2)
    getSelection().removeAllRanges()
    getSelection().addRange(r)
    const pop = window.__t.popover.open(ce, ce.parentElement, () => {})
    pop.querySelector('.lp-input').value = 'example.com'
    pop.querySelector('.lp-go').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }))
    return { html: ce.innerHTML, open: window.__t.popover.isOpen() }
  })
  assert.deepEqual(collapsed, { html: '<p>read this now</p>', open: false })
})

test('inline code toggles on and off and keeps the words', async () => {
  const steps = await page.evaluate(() => {
    document.querySelectorAll('.block').forEach(el => el.remove())
    const host = window.__t.mount('text', { id: 'b3', type: 'text', html: '<p>call run now</p>' })
    const ce = host.querySelector('.be-ce')
    const out = []
    window.__t.selectText(ce, 'run')
    out.push(window.__t.wrap(ce), ce.innerHTML)
    window.__t.selectText(ce, 'run')
    out.push(window.__t.wrap(ce), ce.innerHTML)
    // Half of a bold word cannot be split into code: nothing changes.
    ce.innerHTML = '<p>a <strong>bold</strong> word</p>'
    const r = document.createRange()
    r.setStart(ce.querySelector('strong').firstChild, 2)
    r.setEnd(ce.querySelector('p').lastChild, 3)
    getSelection().removeAllRanges()
    getSelection().addRange(r)
    out.push(window.__t.wrap(ce), ce.innerHTML)
    return out
  })
  assert.deepEqual(steps, [
    true, '<p>call <code>run</code> now</p>',
    true, '<p>call run now</p>',
    false, '<p>a <strong>bold</strong> word</p>'
  ])
})

test('headings show the nearest level and switch size without a repaint', async () => {
  const got = await page.evaluate(() => {
    document.querySelectorAll('.block').forEach(el => el.remove())
    const block = { id: 'b4', type: 'heading', level: 5, text: 'Deep' }
    const host = window.__t.mount('heading', block)
    const on = () => [...host.querySelectorAll('.be-h-seg button.on')].map(x => x.textContent)
    const input = host.querySelector('input')
    const first = { on: on(), cls: input.className, ph: input.placeholder }
    host.querySelector('[data-level="3"]').click()
    return { first, after: { on: on(), cls: host.querySelector('input').className, same: host.querySelector('input') === input, level: block.level } }
  })
  assert.deepEqual(got.first, { on: ['H4'], cls: 'be-h-text h4', ph: 'Heading text…' })
  assert.deepEqual(got.after, { on: ['H3'], cls: 'be-h-text h3', same: true, level: 3 })
})
