// Helpers for the posts list after a delete.

/** `posts` without the rows of `slug` and without empty entries; [] when not a list. */
export function removeBySlug (posts, slug) {
  if (!Array.isArray(posts)) return []
  return posts.filter(p => p && p.slug !== slug)
}

/** True when a failed delete means the post is gone already (404, "not found", "already deleted/gone"). */
export function isAlreadyDeleted (err) {
  if (!err) return false
  if (err.status === 404) return true
  const raw = typeof err === 'string' ? err : (err.message || err.detail || '')
  const text = String(raw).toLowerCase()
  return /\bnot found\b/.test(text) || /already (?:deleted|gone)/.test(text)
}
