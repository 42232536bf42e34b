import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { candidateKeys, startStaticServer } from '../../scripts/static-server.mjs'
import { contentSecurityPolicy } from '../../scripts/policy.mjs'

test('candidate keys follow the asset lookup order', () => {
  const cases = [
    ['/app/index.html', ['/app/index.html', '/app/index.html.html', '/app/index.html/index.html', '/index.html']],
    ['/app/', ['/app', '/app.html', '/app/index.html', '/index.html']],
    ['/', ['/index.html']],
    ['/a%20b.txt?x=1', ['/a b.txt', '/a b.txt.html', '/a b.txt/index.html', '/index.html']],
    ['/bad%zz', []]
  ]
  for (const [input, expected] of cases) assert.deepEqual(candidateKeys(input), expected, input)
})

test('the server answers HTML with the policy, falls back, and never leaves its root', async () => {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'q-serve-'))
  await fs.mkdir(path.join(root, 'app'))
  await fs.writeFile(path.join(root, 'app/index.html'), '<p>app</p>')
  await fs.writeFile(path.join(root, 'index.html'), '<p>root</p>')
  await fs.writeFile(path.join(root, 'studio.js'), 'export {}')
  await fs.writeFile(path.join(root, '..', 'q-serve-secret.txt'), 'secret')
  const s = await startStaticServer({ root })
  try {
    const app = await fetch(s.url + '/app/')
    assert.equal(await app.text(), '<p>app</p>')
    assert.equal(app.headers.get('content-security-policy'), contentSecurityPolicy())
    const js = await fetch(s.url + '/studio.js')
    assert.match(js.headers.get('content-type'), /^text\/javascript/)
    assert.equal(js.headers.get('content-security-policy'), null)
    assert.equal(await (await fetch(s.url + '/nowhere')).text(), '<p>root</p>')
    const escape = await fetch(s.url + '/%2e%2e/q-serve-secret.txt')
    assert.notEqual(await escape.text(), 'secret')
  } finally {
    await s.close()
    await fs.rm(path.join(root, '..', 'q-serve-secret.txt'), { force: true })
    await fs.rm(root, { recursive: true, force: true })
  }
})
