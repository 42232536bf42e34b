// Custom-domain helpers for a blog on GitHub Pages: normalising what the author
// types, the DNS records to add at their registrar, and reading GitHub's Pages
// record back as a status line. Pure; only cnameFileContent throws.

/** GitHub Pages' published apex addresses, in their documented order. */
export const GH_PAGES_A = Object.freeze(['185.199.108.153', '185.199.109.153', '185.199.110.153', '185.199.111.153'])

const PAGES_USER_DOMAIN = 'github.io'
const LOGIN_PLACEHOLDER = '<your-user>'

// Registries that sell names one level below a second-level label: under these
// "example.co.uk" is the apex, not a sub-domain of "co.uk". The common ones, not
// the whole public suffix list; an unlisted one is read as a plain TLD.
const TWO_LEVEL_SUFFIXES = new Set([
  'co.uk', 'org.uk', 'me.uk', 'ltd.uk', 'plc.uk', 'net.uk', 'sch.uk', 'ac.uk', 'gov.uk',
  'com.au', 'net.au', 'org.au', 'edu.au', 'gov.au', 'id.au', 'asn.au',
  'co.nz', 'net.nz', 'org.nz', 'ac.nz', 'school.nz', 'geek.nz', 'gen.nz', 'kiwi.nz',
  'co.jp', 'ne.jp', 'or.jp', 'ac.jp', 'go.jp', 'gr.jp',
  'co.za', 'org.za', 'net.za', 'web.za',
  'co.in', 'net.in', 'org.in', 'firm.in', 'gen.in', 'ind.in',
  'co.kr', 'or.kr', 'co.id', 'or.id', 'web.id', 'my.id', 'co.il', 'org.il', 'ac.il',
  'co.th', 'in.th', 'co.ke', 'or.ke', 'co.tz', 'co.ug', 'co.zw', 'co.at', 'or.at',
  'com.br', 'net.br', 'org.br', 'com.mx', 'org.mx', 'com.ar', 'com.co', 'com.pe', 'com.uy', 'com.ve',
  'com.cn', 'net.cn', 'org.cn', 'com.tw', 'org.tw', 'com.hk', 'org.hk', 'com.sg', 'org.sg',
  'com.my', 'com.ph', 'com.pk', 'com.bd', 'com.vn', 'com.tr', 'com.ua', 'com.pl', 'com.es',
  'com.pt', 'com.gr', 'com.cy', 'com.mt', 'com.ng', 'com.gh', 'com.eg', 'com.sa', 'com.qa',
  'com.kw', 'com.lb', 'com.np', 'com.lk'
])

/** The bare host of a typed domain: no scheme, path, query, fragment, port or final dot. */
export function normaliseDomain (input) {
  let d = String(input ?? '').trim().toLowerCase()
  if (d === '') return ''
  d = d.replace(/^[a-z][a-z0-9+.-]*:\/\//, '')
  d = d.replace(/[/?#].*$/, '')
  d = d.replace(/:\d+$/, '')
  return d.replace(/\.$/, '')
}

const LABEL = /^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$/
const TLD = /^[a-z][a-z0-9-]*$/

/** True for a bare host name of at least two labels with a real-looking top-level domain. */
export function isValidDomain (input) {
  const d = normaliseDomain(input)
  if (d === '' || d.length > 253) return false
  const labels = d.split('.')
  if (labels.length < 2) return false
  const tld = labels[labels.length - 1]
  if (tld.length < 2 || !TLD.test(tld)) return false
  return labels.every(l => l.length >= 1 && l.length <= 63 && LABEL.test(l))
}

/** How many trailing labels make the registered name: three under a two-level suffix, else two. */
function apexLength (labels) {
  return TWO_LEVEL_SUFFIXES.has(labels.slice(-2).join('.')) ? 3 : 2
}

/** True when the domain is the registered name itself (example.com, example.co.uk). */
export function isApex (input) {
  if (!isValidDomain(input)) return false
  const labels = normaliseDomain(input).split('.')
  return labels.length === apexLength(labels)
}

/** The text of public/CNAME: the bare host and a line feed. */
export function cnameFileContent (input) {
  if (!isValidDomain(input)) throw new Error('Enter a valid domain, e.g. example.com')
  return normaliseDomain(input) + '\n'
}

/** The DNS rows {type, host, value, note} that point `domain` at the author's Pages host. */
export function dnsRecordsFor (domain, login) {
  if (!isValidDomain(domain)) return []
  const labels = normaliseDomain(domain).split('.')
  const user = String(login ?? '').trim().toLowerCase() || LOGIN_PLACEHOLDER
  const target = `${user}.${PAGES_USER_DOMAIN}`
  const apex = apexLength(labels)
  // A bare registry suffix ("co.uk") is nobody's to point anywhere.
  if (labels.length < apex) return []
  if (labels.length === apex) {
    return [
      ...GH_PAGES_A.map(value => ({ type: 'A', host: '@', value, note: 'GitHub Pages' })),
      { type: 'CNAME', host: 'www', value: target, note: 'so www also works' }
    ]
  }
  return [{ type: 'CNAME', host: labels.slice(0, labels.length - apex).join('.'), value: target, note: 'GitHub Pages' }]
}

/** GitHub's Pages record (or null) read against the domain the author expects (may be empty). */
export function pagesDomainStatus (pages, expected) {
  const host = normaliseDomain(expected)
  const cname = pages ? normaliseDomain(pages.cname ?? '') : ''
  const built = Boolean(pages && pages.status === 'built')
  const httpsEnforced = Boolean(pages && pages.https_enforced)
  const cert = pages && pages.https_certificate
  const certState = cert && cert.state !== undefined && cert.state !== null ? String(cert.state) : ''
  const certReady = certState === 'approved'
  const configured = cname !== ''
  const matches = configured && host !== '' && cname === host
  const ok = matches || (configured && host === '')
  let message
  if (!pages) {
    message = 'GitHub Pages isn\'t reporting a site yet — publish once (or wait a moment after enabling Pages), then check again.'
  } else if (!configured) {
    message = 'No custom domain is set on GitHub yet. Add the DNS records above, press “Connect this domain”, then check again in a few minutes.'
  } else if (host !== '' && !matches) {
    message = `GitHub currently has a different domain set (${cname}). Press “Connect this domain” again to switch it to ${host}.`
  } else {
    const name = host || cname
    if (certReady && httpsEnforced) message = `${name} is verified and live over HTTPS ✓`
    else if (certReady) message = `${name} is verified and its HTTPS certificate is ready ✓`
    else message = `${name} is set on GitHub. It's still provisioning the free HTTPS certificate — this can take a few minutes, up to an hour the first time. Check again shortly.`
  }
  return { configured, matches, cname, built, httpsEnforced, certState, certReady, ok, message }
}

/** The helpers the page reaches as window.__studioDomain. */
export const studioDomain = Object.freeze({
  normaliseDomain, isValidDomain, isApex, cnameFileContent, GH_PAGES_A, dnsRecordsFor, pagesDomainStatus
})
