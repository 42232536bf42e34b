import { test } from 'node:test'
import assert from 'node:assert/strict'
import { normaliseDomain, isValidDomain, isApex, cnameFileContent, dnsRecordsFor, pagesDomainStatus, GH_PAGES_A, studioDomain } from '../../src/core/repo/domain.js'

test('normaliseDomain reduces what the author types to the bare host', () => {
  const cases = [
    ['  HTTPS://Blog.Example.com:8443/path/to?x=1#top.  ', 'blog.example.com'],
    ['https://example.com.', 'example.com'],
    ['git+ssh://example.com/repo', 'example.com'],
    ['example.com/', 'example.com'],
    ['Example.COM?ref=x', 'example.com'],
    ['example.com#a', 'example.com'],
    ['example.com:80', 'example.com'],
    ['', ''],
    ['   ', ''],
    [null, ''],
    [undefined, '']
  ]
  for (const [input, expected] of cases) assert.equal(normaliseDomain(input), expected, String(input))
})

test('isValidDomain and isApex', () => {
  const cases = [
    // [input, valid, apex]
    ['example.com', true, true],
    ['blog.example.com', true, false],
    ['https://Example.com/', true, true],
    ['a.b.c.example.org', true, false],
    ['xn--bcher-kva.example', true, true],
    ['example.co.uk', true, true],
    ['blog.example.co.uk', true, false],
    ['shop.example.com.au', true, false],
    ['example.com.au', true, true],
    ['co.uk', true, false],
    ['localhost', false, false],
    ['my_blog.example.com', false, false],
    [`${'a'.repeat(64)}.com`, false, false],
    [`${'a'.repeat(63)}.com`, true, true],
    ['example.c', false, false],
    ['example.1com', false, false],
    ['-bad.example.com', false, false],
    ['bad-.example.com', false, false],
    ['a..example.com', false, false],
    ['exa mple.com', false, false],
    [`${'a.'.repeat(126)}com`, false, false],
    ['', false, false]
  ]
  for (const [input, valid, apex] of cases) {
    assert.equal(isValidDomain(input), valid, `valid ${input}`)
    assert.equal(isApex(input), apex, `apex ${input}`)
  }
})

test('cnameFileContent is the bare host and a line feed, and refuses anything else', () => {
  assert.equal(cnameFileContent('https://Blog.Example.com/'), 'blog.example.com\n')
  assert.throws(() => cnameFileContent('not a domain'), { message: 'Enter a valid domain, e.g. example.com' })
})

test('dnsRecordsFor gives four A rows and a www CNAME for an apex, one CNAME for a sub-domain', () => {
  const apexRows = target => [
    ...GH_PAGES_A.map(value => ({ type: 'A', host: '@', value, note: 'GitHub Pages' })),
    { type: 'CNAME', host: 'www', value: target, note: 'so www also works' }
  ]
  const cases = [
    ['example.com', ' Ada ', apexRows('ada.github.io')],
    ['example.co.uk', 'ada', apexRows('ada.github.io')],
    ['blog.example.com', 'ada', [{ type: 'CNAME', host: 'blog', value: 'ada.github.io', note: 'GitHub Pages' }]],
    ['BLOG.Example.com/', 'ada', [{ type: 'CNAME', host: 'blog', value: 'ada.github.io', note: 'GitHub Pages' }]],
    ['a.b.example.com', 'ada', [{ type: 'CNAME', host: 'a.b', value: 'ada.github.io', note: 'GitHub Pages' }]],
    ['blog.example.co.uk', 'ada', [{ type: 'CNAME', host: 'blog', value: 'ada.github.io', note: 'GitHub Pages' }]],
    ['blog.example.com', '', [{ type: 'CNAME', host: 'blog', value: '<your-user>.github.io', note: 'GitHub Pages' }]],
    ['co.uk', 'ada', []],
    ['not valid', 'ada', []]
  ]
  for (const [domain, login, expected] of cases) assert.deepEqual(dnsRecordsFor(domain, login), expected, domain)
  assert.deepEqual(GH_PAGES_A, ['185.199.108.153', '185.199.109.153', '185.199.110.153', '185.199.111.153'])
})

test('pagesDomainStatus reads the Pages record against the expected domain', () => {
  const pages = (cname, state, enforced = true, status = 'built') => ({ status, cname, https_enforced: enforced, https_certificate: state ? { state } : undefined })
  const cases = [
    [null, 'example.com', { ok: false, configured: false, matches: false, message: 'GitHub Pages isn\'t reporting a site yet — publish once (or wait a moment after enabling Pages), then check again.' }],
    [pages(null, null), 'example.com', { ok: false, configured: false, message: 'No custom domain is set on GitHub yet. Add the DNS records above, press “Connect this domain”, then check again in a few minutes.' }],
    [pages('old.example.com', 'approved'), 'example.com', { ok: false, configured: true, matches: false, message: 'GitHub currently has a different domain set (old.example.com). Press “Connect this domain” again to switch it to example.com.' }],
    [pages('Example.com', 'approved'), 'https://example.com/', { ok: true, matches: true, certReady: true, httpsEnforced: true, built: true, message: 'example.com is verified and live over HTTPS ✓' }],
    [pages('example.com', 'approved', false), 'example.com', { ok: true, certReady: true, httpsEnforced: false, message: 'example.com is verified and its HTTPS certificate is ready ✓' }],
    [pages('example.com', 'new', true, 'building'), 'example.com', { ok: true, certState: 'new', certReady: false, built: false, message: 'example.com is set on GitHub. It\'s still provisioning the free HTTPS certificate — this can take a few minutes, up to an hour the first time. Check again shortly.' }],
    [pages('example.com', null), 'example.com', { certState: '', certReady: false }],
    [pages('example.com', 'approved'), '', { ok: true, matches: false, configured: true, message: 'example.com is verified and live over HTTPS ✓' }]
  ]
  for (const [record, expected, want] of cases) {
    const got = pagesDomainStatus(record, expected)
    for (const [k, v] of Object.entries(want)) assert.deepEqual(got[k], v, `${JSON.stringify(record)} / ${expected}: ${k}`)
  }
})

test('the published helper object holds exactly the domain helpers', () => {
  assert.deepEqual(Object.keys(studioDomain).sort(), ['GH_PAGES_A', 'cnameFileContent', 'dnsRecordsFor', 'isApex', 'isValidDomain', 'normaliseDomain', 'pagesDomainStatus'])
  assert.ok(Object.isFrozen(studioDomain) && Object.isFrozen(GH_PAGES_A))
})
