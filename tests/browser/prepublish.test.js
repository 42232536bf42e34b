import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser, openStudio } from './harness.js'

let b
before(async () => { b = await startBrowser({ modules: { '/__test/prepublish.js': 'src/core/post/prepublish.js' } }) })
after(async () => { await b?.close() })

test('widget scripts are syntax-checked inside the page under the studio policy, without eval', async () => {
  const page = await openStudio(b)
  const results = await page.evaluate(async () => {
    const { checkDoc, scriptSyntaxError } = await import('/__test/prepublish.js')
    const pg = js => checkDoc({ doc: { version: 1, blocks: [{ id: 'b1', type: 'text', html: 'x' }, { id: 'b2', type: 'playground', html: '<p>x</p>', js }] }, meta: { title: 't' } })
    let evalBlocked = false
    try { (0, eval)('1') } catch { evalBlocked = true }
    return {
      evalBlocked,
      good: pg('const n = root.querySelector("[data-role=n]"); n.textContent = 1').errors,
      broken: pg('function f() {').errors.map(e => e.message),
      direct: scriptSyntaxError('let x = ;')
    }
  })
  assert.equal(results.evalBlocked, true, 'the page policy must forbid eval for this test to mean anything')
  assert.deepEqual(results.good, [])
  assert.equal(results.broken.length, 1)
  assert.match(results.broken[0], /^Playground script won’t run — syntax error: Unexpected token/)
  assert.match(results.direct, /Unexpected token/)
  assert.deepEqual(page.errors.filter(e => !/Content Security Policy|unsafe-eval/.test(e)), [])
})
