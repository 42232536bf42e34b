// The page bundle's import check, run through the same bundling the build
// uses, on small entries that pull in what the page must not hold.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import path from 'node:path'
import { bundlePage } from '../../scripts/build/20-app.mjs'

const ROOT = path.resolve(new URL('../..', import.meta.url).pathname)
const FIXTURES = 'tests/fixtures/build'

test('a page bundle that pulls in the core is refused, naming the import chain', async () => {
  const cases = [
    ['the router through a helper', 'pulls-router.js', [
      `the route table (src/router/local-records.js): ${FIXTURES}/pulls-router.js → ${FIXTURES}/orders-snapshots.js → src/router/local-records.js`
    ]],
    ['the HTML sanitiser and its DOMPurify', 'pulls-sanitiser.js', [
      `the HTML sanitiser (src/core/sanitise/sanitise-html.js): ${FIXTURES}/pulls-sanitiser.js → src/core/sanitise/sanitise-html.js`,
      /^ {2}the HTML sanitiser \(.*node_modules\/dompurify\/.*\): tests\/fixtures\/build\/pulls-sanitiser\.js → src\/core\/sanitise\/sanitise-html\.js → .*dompurify/m
    ]],
    ['any other core module', 'pulls-core.js', [
      `a core module (src/core/post/slug.js): ${FIXTURES}/pulls-core.js → src/core/post/slug.js`
    ]]
  ]
  for (const [title, file, expected] of cases) {
    const entry = `${FIXTURES}/${file}`
    await assert.rejects(bundlePage(ROOT, entry), err => {
      assert.match(err.message, new RegExp(`^${entry.replace(/[.]/g, '\\.')}: the page must reach the core through its published objects`), title)
      for (const line of expected) {
        if (typeof line === 'string') assert.ok(err.message.split('\n').includes(`  ${line}`), `${title}: ${line}\n${err.message}`)
        else assert.match(err.message, line, title)
      }
      return true
    }, title)
  }
})

test('the shared helpers and the real page pass the check', async () => {
  for (const entry of [`${FIXTURES}/shared-only.js`, 'app/main.js']) {
    const bytes = await bundlePage(ROOT, entry)
    assert.ok(bytes.length > 0, entry)
  }
})
