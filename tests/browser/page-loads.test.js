import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startBrowser, openStudio } from './harness.js'
import { contentSecurityPolicy } from '../../scripts/policy.mjs'

let b
before(async () => { b = await startBrowser() })
after(async () => { await b?.close() })

test('the studio page loads under its policy with both modules run and no console error', async () => {
  const res = await fetch(b.url + '/app/index.html')
  assert.equal(res.headers.get('content-security-policy'), contentSecurityPolicy())
  const page = await openStudio(b)
  assert.equal(await page.evaluate(() => document.documentElement.dataset.coreReady), '1')
  assert.equal(await page.evaluate(() => typeof window.__STUDIO_BUILD), 'string')
  assert.deepEqual(page.errors, [])
})
