import { test } from 'node:test'
import assert from 'node:assert/strict'
import { blogUrl, isNetworkError, isDeadToken, removeBySlug, isAlreadyDeleted, studioConnection, studioPostList } from '../../src/core/local/data-care.js'

const err = (message, extra = {}) => Object.assign(new Error(message), extra)

test('blogUrl: the Pages address of the repository, and the bare user site for <owner>.github.io', () => {
  const cases = [
    [{ owner: 'Ann', repo: 'blog' }, 'https://ann.github.io/blog/'],
    [{ owner: '  ann ', repo: ' my blog ' }, 'https://ann.github.io/my%20blog/'],
    [{ owner: 'ann', repo: 'ann.github.io' }, 'https://ann.github.io/'],
    [{ owner: 'Ann', repo: 'Ann.GitHub.io' }, 'https://ann.github.io/'],
    [{ owner: 'ann', repo: 'bob.github.io' }, 'https://ann.github.io/bob.github.io/'],
    [{ owner: '', repo: 'blog' }, ''],
    [{ owner: 'ann', repo: '   ' }, ''],
    [{}, ''],
    [undefined, '']
  ]
  for (const [input, expected] of cases) assert.equal(blogUrl(input), expected, JSON.stringify(input))
})

test('network failures are told apart from answers with a status', () => {
  const cases = [
    [null, false],
    [new TypeError('Failed to fetch'), true],
    [new TypeError('anything at all'), true],
    [err('NetworkError when attempting to fetch resource.'), true],
    [err('Load failed'), true],
    [err('Network request failed'), true],
    [err('Failed to fetch', { status: 0 }), true],
    [err('Failed to fetch', { status: 502 }), false],
    [Object.assign(new TypeError('x'), { status: 401 }), false],
    [err('Bad credentials', { status: 401 }), false],
    [err('something else'), false]
  ]
  for (const [e, expected] of cases) assert.equal(isNetworkError(e), expected, String(e && e.message))
})

test('only a refused token counts as dead: rate limits and network failures do not', () => {
  const cases = [
    [null, false],
    [err('Bad credentials', { status: 401 }), true],
    [err('', { status: 401 }), true],
    [err('Requires authentication'), true],
    [err('The token expired'), true],
    [err('Your token has expired.'), true],
    [err('This token was revoked by the owner'), true],
    [err('revoked token'), false],
    [err('API rate limit exceeded for user', { status: 403 }), false],
    [err('You have triggered an abuse detection mechanism', { status: 403 }), false],
    [err('You have exceeded a secondary rate limit; token ok', { status: 401 }), false],
    [new TypeError('Failed to fetch'), false],
    [err('Not Found', { status: 404 }), false],
    [err('Resource not accessible by integration', { status: 403 }), false]
  ]
  for (const [e, expected] of cases) assert.equal(isDeadToken(e), expected, String(e && e.message))
  assert.deepEqual(Object.keys(studioConnection), ['blogUrl', 'isNetworkError', 'isDeadToken'])
})

test('removeBySlug drops the rows of one slug and empty entries', () => {
  const posts = [{ slug: 'a' }, null, { slug: 'b' }, { slug: 'a', draft: true }, undefined, { slug: 'c' }]
  assert.deepEqual(removeBySlug(posts, 'a'), [{ slug: 'b' }, { slug: 'c' }])
  assert.deepEqual(removeBySlug(posts, 'zzz'), [{ slug: 'a' }, { slug: 'b' }, { slug: 'a', draft: true }, { slug: 'c' }])
  assert.equal(posts.length, 6, 'the given list is left alone')
  for (const notList of [null, undefined, 'a', { slug: 'a' }]) assert.deepEqual(removeBySlug(notList, 'a'), [])
})

test('a failed delete of a post that is already gone is recognised', () => {
  const cases = [
    [err('anything', { status: 404 }), true],
    [err('Not Found'), true],
    [err('file not found on branch'), true],
    [err('notfound'), false],
    [err('cannot found a thing'), false],
    [err('That post was already deleted'), true],
    [err('post already gone'), true],
    [err('already  deleted'), false],
    [err('', { detail: 'Not Found' }), true],
    [Object.assign({}, { detail: 'already gone' }), true],
    [err('Conflict', { status: 409 }), false],
    [null, false]
  ]
  for (const [e, expected] of cases) assert.equal(isAlreadyDeleted(e), expected, String(e && (e.message || e.detail)))
  assert.deepEqual(Object.keys(studioPostList), ['removeBySlug', 'isAlreadyDeleted'])
})
