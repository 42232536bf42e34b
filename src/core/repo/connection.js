// How the interface judges a failed GitHub call, and where the blog is served.

const NETWORK_WORDS = ['failed to fetch', 'networkerror', 'load failed', 'network request failed']
// A rate limit comes back as 403 with words that also speak of tokens; it is not a dead token.
const RATE_LIMIT_WORDS = ['rate limit', 'abuse detection', 'secondary rate']
const DEAD_TOKEN_WORDS = ['bad credentials', 'requires authentication', 'token expired', 'token has expired']

const messageOf = err => String((err && err.message) || '').toLowerCase()

/** True when the request never reached the service (no HTTP status, a fetch failure). */
export function isNetworkError (err) {
  if (!err) return false
  if (typeof err.status === 'number' && err.status !== 0) return false
  if (err.name === 'TypeError') return true
  const text = messageOf(err)
  return NETWORK_WORDS.some(w => text.includes(w))
}

/** True when GitHub refused the token itself (revoked, expired, bad): the author must sign in again. */
export function isDeadToken (err) {
  if (!err || isNetworkError(err)) return false
  const text = messageOf(err)
  if (RATE_LIMIT_WORDS.some(w => text.includes(w))) return false
  if (err.status === 401) return true
  return DEAD_TOKEN_WORDS.some(w => text.includes(w)) || /token.*revoked/.test(text)
}

const PAGES_DOMAIN = 'github.io'

/**
 * The blog's GitHub Pages address for {owner, repo}, or "" when either is
 * empty. A repository named "<owner>.github.io" is the user site, served at
 * the root of that host rather than under a path.
 */
export function blogUrl ({ owner, repo } = {}) {
  const o = String(owner ?? '').trim().toLowerCase()
  const r = String(repo ?? '').trim()
  if (!o || !r) return ''
  const host = `${o}.${PAGES_DOMAIN}`
  if (r.toLowerCase() === host) return `https://${host}/`
  return `https://${host}/${encodeURIComponent(r)}/`
}
