// When a failed delete means the post is gone already. Pure: node tests import it.

const NOT_FOUND = /\bnot found\b/i
const ALREADY_GONE = /\balready\b.*\b(?:deleted|gone)\b/is

/** True when `err` (a classified error) says the post no longer exists, so the delete counts as done. */
export function isAlreadyGone (err) {
  if (!err || typeof err !== 'object') return false
  if (Number(err.status) === 404) return true
  return [err.message, err.detail].some(text => typeof text === 'string' && (NOT_FOUND.test(text) || ALREADY_GONE.test(text)))
}
