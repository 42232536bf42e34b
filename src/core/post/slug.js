// Post slugs: made from titles here, and checked here before any of them
// becomes part of a repository path.
import { makeError } from '../../shared/errors.js'

export const SLUG_MAX = 60

// Anchored, so nothing but these characters gets through: no ".", "/", "\\",
// "%" or space, hence no "..", no "a/b" and no "%2F" in a path.
export const SLUG_PATTERN = /^[a-z0-9_][a-z0-9_-]{0,59}$/

const FALLBACK = 'post'

/** True when `slug` may name a post: lower-case letters, digits, `_` and `-`, at most 60, no leading dash. */
export const isSlug = slug => typeof slug === 'string' && SLUG_PATTERN.test(slug)

/**
 * `slug` itself when it may name a post; otherwise throws status 400.
 * Slugs reach repository paths: the router percent-decodes path segments, so
 * "a%2Fb" and ".." arrive here as written and are refused, once, for every caller.
 */
export function checkSlug (slug) {
  if (isSlug(slug)) return slug
  throw makeError({
    status: 400,
    code: 'BAD_SLUG',
    message: 'That post address can’t be used: a slug holds only lower-case letters, digits, underscores and dashes, at most 60 characters, and doesn’t start with a dash.'
  })
}

/**
 * The slug of a title: lower-cased, trimmed, every character outside a-z, 0-9,
 * `_`, whitespace and `-` removed (accented letters are dropped, not
 * transliterated), whitespace runs to one dash, dash runs to one dash, one
 * leading and one trailing dash removed, cut to 60. Empty gives `post`.
 */
export function slugify (title) {
  const slug = String(title ?? '')
    .toLowerCase()
    .trim()
    .replace(/[^a-z0-9_\s-]/g, '')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '')
    .slice(0, SLUG_MAX)
  return slug || FALLBACK
}

/**
 * `base` followed by `suffix`, within 60 characters: when it would be longer
 * the base is cut (and loses the dashes it then ends in), so a long title's
 * "-2" or "-copy" still gives a slug that passes the check.
 */
export function withSuffix (base, suffix) {
  if (base.length + suffix.length <= SLUG_MAX) return base + suffix
  return base.slice(0, SLUG_MAX - suffix.length).replace(/-+$/, '') + suffix
}
