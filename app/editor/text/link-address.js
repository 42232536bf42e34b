// What an address typed into the link popover becomes, and the post search
// behind "Link to a post". No DOM here, so node tests reach it.

export const BLOCKED_ADDRESS = 'about:blank#blocked'

/** Schemes a link in a post may use; any other is blocked, not passed on. */
export const LINK_SCHEMES = Object.freeze(['http', 'https', 'mailto', 'tel', 'sms', 'ftp'])

/** At most this many posts are listed in the search. */
export const MAX_POST_HITS = 30

// Browsers drop leading control characters and spaces, and tabs and line
// breaks anywhere, before they read a scheme; read it the same way, so
// "java\tscript:" is seen for what it is.
const asBrowserReads = text => text.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '')
const SCHEME = /^([a-z][a-z0-9+.-]*):/i
// "localhost:8080/x" is a host and a port, not a scheme.
const HOST_PORT = /^[a-z0-9.-]+:\d+(?:[/?#]|$)/i

/**
 * The address to store for `typed`: '' when it is empty (the popover just
 * closes); "/…", "#…" and addresses with an allowed scheme as typed; a bare
 * host name and path with "https://" in front; any other scheme (javascript:,
 * data:, vbscript:, file:…) the blocked address.
 */
export function normaliseLinkAddress (typed) {
  const address = String(typed ?? '').trim()
  if (!address) return ''
  if (address === BLOCKED_ADDRESS) return address
  const read = asBrowserReads(address)
  if (address.startsWith('/') || address.startsWith('#')) return address
  const scheme = SCHEME.exec(read)
  if (!scheme) return `https://${address}`
  const name = scheme[1].toLowerCase()
  if (name === 'javascript') return BLOCKED_ADDRESS
  if (LINK_SCHEMES.includes(name)) return address
  return HOST_PORT.test(read) ? `https://${address}` : BLOCKED_ADDRESS
}

/** The path a post link points at. */
export const postPath = slug => `/blog/${slug}/`

/**
 * The posts whose title or slug holds `query` (any case; empty: all), in the
 * list's order, at most MAX_POST_HITS, each as {slug, title, draft, path}.
 */
export function searchPosts (posts, query) {
  const q = String(query ?? '').trim().toLowerCase()
  const list = Array.isArray(posts) ? posts : []
  const hits = []
  for (const post of list) {
    if (!post || typeof post.slug !== 'string' || !post.slug) continue
    const title = typeof post.title === 'string' ? post.title : ''
    if (q && !title.toLowerCase().includes(q) && !post.slug.toLowerCase().includes(q)) continue
    hits.push({ slug: post.slug, title: title || post.slug, draft: post.draft === true, path: postPath(post.slug) })
    if (hits.length === MAX_POST_HITS) break
  }
  return hits
}
