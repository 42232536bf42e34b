// One table for the classifier: each row is a failure the studio meets and
// the classified error the author must see for it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { classifyError, MESSAGES } from '../../app/net/classify-error.js'
import { makeError } from '../../src/shared/errors.js'

const err = (message, fields = {}) => makeError({ message, ...fields })
const typeError = message => new TypeError(message)
const long = 'x'.repeat(450)

// `expect` lists the fields that matter for the row; `code` and `retry` are
// checked for absence whenever a row leaves them out.
const CASES = [
  // AI adapter errors without a status
  { title: 'a cut-off AI reply names the output limit', input: { raw: err('Unexpected end of JSON', { code: 'AI_PARSE' }) }, expect: { kind: 'ai', message: MESSAGES.aiCutOff, code: 'AI_PARSE', status: 0, detail: 'Unexpected end of JSON' } },
  { title: 'another AI code without status keeps its own sentence', input: { raw: err('The model refused to answer.', { code: 'AI_REFUSAL' }) }, expect: { kind: 'ai', message: 'The model refused to answer.', code: 'AI_REFUSAL' } },
  { title: 'an AI code with an empty message gets the generic AI sentence', input: { raw: err('', { code: 'AI_TIMEOUT' }) }, expect: { kind: 'ai', message: MESSAGES.aiFailed, code: 'AI_TIMEOUT', detail: '' } },

  // network
  { title: 'a fetch TypeError is a connection problem', input: { raw: typeError('Failed to fetch') }, expect: { kind: 'network', message: MESSAGES.network, retry: true, detail: 'Failed to fetch' } },
  { title: 'Safari’s "Load failed" is a connection problem even with a status', input: { raw: err('Load failed'), status: 500 }, expect: { kind: 'network', status: 500, retry: true } },
  { title: 'Firefox’s NetworkError is a connection problem', input: { raw: err('NetworkError when attempting to fetch resource.') }, expect: { kind: 'network', retry: true } },
  { title: 'the network words need a thrown error: a bare status 500 is a server fault', input: { status: 500 }, expect: { kind: 'server', message: MESSAGES.serverDown, status: 500, detail: 'HTTP 500', retry: true } },
  { title: 'a plain error without a status reads as a connection problem', input: { raw: new Error('Quirelle is still loading — try again in a moment.') }, expect: { kind: 'network', message: MESSAGES.network, detail: 'Quirelle is still loading — try again in a moment.', retry: true } },
  { title: '"not configured" without a status falls through to the server rule with its own text', input: { raw: err('Video storage not configured.') }, expect: { kind: 'server', message: 'Video storage not configured.', status: 0, retry: false } },
  { title: 'nothing at all gives an empty detail and the generic network sentence', input: {}, expect: { kind: 'network', status: 0, detail: '', retry: true } },

  // missing keys and tokens
  { title: '"no api key" is a missing AI key', input: { raw: err('No API key for Groq', { status: 400 }) }, expect: { kind: 'ai', message: MESSAGES.noAiKey, status: 400 } },
  { title: '"missing … key" is a missing AI key', input: { raw: err('Missing provider key', { status: 400 }) }, expect: { kind: 'ai', message: MESSAGES.noAiKey } },
  { title: '"configure … ai" is a missing AI key', input: { raw: err('Configure an AI provider first', { status: 400 }) }, expect: { kind: 'ai', message: MESSAGES.noAiKey } },
  { title: '"github not configured" is GitHub not connected', input: { raw: err('GitHub not configured') }, expect: { kind: 'auth', message: MESSAGES.noGithub, status: 0 } },
  { title: '"token … required" is GitHub not connected', input: { raw: err('A token is required', { status: 400 }) }, expect: { kind: 'auth', message: MESSAGES.noGithub } },

  // refused credentials
  { title: 'a 401 is an authentication failure', input: { raw: err('Bad credentials', { status: 401 }), status: 401 }, expect: { kind: 'auth', message: MESSAGES.auth, status: 401 } },
  { title: 'a plain 403 is an authentication failure', input: { raw: err('Resource not accessible by personal access token', { status: 403 }) }, expect: { kind: 'auth', message: MESSAGES.auth, status: 403 } },
  { title: '"invalid … key" is an authentication failure', input: { raw: err('invalid x-api-key', { status: 400 }) }, expect: { kind: 'auth', message: MESSAGES.auth } },

  // rate limits
  { title: 'GitHub’s 403 rate-limit answer is a rate limit, not a bad token', input: { raw: err('API rate limit exceeded for user ID 1001.', { status: 403, code: 'GITHUB_RATE_LIMIT' }), status: 403 }, expect: { kind: 'github', message: MESSAGES.githubRateLimit, status: 403, code: 'GITHUB_RATE_LIMIT', retry: true } },
  { title: 'GitHub’s secondary rate limit on 403 is a rate limit', input: { raw: err('You have exceeded a secondary rate limit. Please wait a few minutes before you try again.', { status: 403 }) }, expect: { kind: 'github', message: MESSAGES.githubRateLimit, retry: true } },
  { title: 'an AI 429 is the provider rate-limiting', input: { raw: err('Too many requests', { status: 429, code: 'AI_HTTP' }) }, expect: { kind: 'ai', message: MESSAGES.aiRateLimit, status: 429, code: 'AI_HTTP', retry: true } },
  { title: 'a provider name in a 429 makes it an AI rate limit', input: { raw: err('groq: slow down', { status: 429 }) }, expect: { kind: 'ai', message: MESSAGES.aiRateLimit, retry: true } },
  { title: '"groq" must be a whole word', input: { raw: err('groqish throttle', { status: 429 }) }, expect: { kind: 'server', message: MESSAGES.rateLimit, retry: true } },
  { title: 'a bare 429 is a rate limit of unknown origin', input: { status: 429 }, expect: { kind: 'server', message: MESSAGES.rateLimit, detail: 'HTTP 429', retry: true } },

  // conflicts
  { title: 'a 409 is GitHub moving ahead', input: { raw: err('is at 1a2b but expected 3c4d', { status: 409 }) }, expect: { kind: 'github', message: MESSAGES.conflict, status: 409, retry: true } },
  { title: 'a 422 "fast forward" refusal is a conflict, before the 422 rule', input: { raw: err('Update is not a fast forward', { status: 422 }) }, expect: { kind: 'github', message: MESSAGES.conflict, status: 422, retry: true } },
  { title: '"fast-forward" with any one character between matches too', input: { raw: err('Not a fast-forward', { status: 422 }) }, expect: { kind: 'github', message: MESSAGES.conflict, retry: true } },
  { title: '"sha" is a plain substring: "share" counts', input: { raw: err('Could not share this post', { status: 400 }) }, expect: { kind: 'github', message: MESSAGES.conflict, retry: true } },

  // statuses
  { title: 'a 404 points at the repository settings', input: { raw: err('Not Found', { status: 404 }) }, expect: { kind: 'github', message: MESSAGES.notFound, status: 404 } },
  { title: 'a 503 is the AI provider unavailable', input: { raw: err('Overloaded', { status: 503 }) }, expect: { kind: 'ai', message: MESSAGES.aiUnavailable, retry: true } },
  { title: 'a 502 is an upstream AI failure', input: { raw: err('Bad gateway', { status: 502 }) }, expect: { kind: 'ai', message: MESSAGES.aiUpstream, retry: true } },
  { title: 'a 422 refusal shows the provider’s own words', input: { raw: err('The model declined to write that.', { status: 422 }) }, expect: { kind: 'ai', message: 'The model declined to write that.' } },
  { title: 'another 422 shows its own text as a server error', input: { raw: err('Title is empty.', { status: 422 }) }, expect: { kind: 'server', message: 'Title is empty.', retry: false } },
  { title: 'a 500 never shows its raw text as the sentence', input: { raw: err('stack overflow in worker', { status: 500 }) }, expect: { kind: 'server', message: MESSAGES.serverDown, detail: 'stack overflow in worker', retry: true } },
  { title: 'a 400 with no message gets the generic sentence', input: { raw: err('', { status: 400 }) }, expect: { kind: 'server', message: MESSAGES.generic, detail: '', retry: false } },

  // detail and status bookkeeping
  { title: 'a detail longer than 400 characters is cut to 400', input: { raw: err(long, { status: 400 }) }, expect: { kind: 'server', detail: 'x'.repeat(400), retry: false } },
  { title: 'the status passed in wins over the error’s own', input: { raw: err('Gone', { status: 500 }), status: 404 }, expect: { kind: 'github', status: 404, message: MESSAGES.notFound } },
  { title: 'a numeric DOMException-style code is not a code', input: { raw: err('quota', { status: 400, code: 22 }) }, expect: { kind: 'server', message: 'quota', retry: false } }
]

test('classifyError maps each failure to the error the author sees', async t => {
  for (const c of CASES) {
    await t.test(c.title, () => {
      const out = classifyError(c.input)
      assert.ok(out instanceof Error, 'a classified error is an error')
      for (const [field, value] of Object.entries(c.expect)) assert.deepEqual(out[field], value, field)
      assert.equal(out.message, c.expect.message ?? out.message)
      if (!('code' in c.expect)) assert.equal('code' in out, false, 'no code')
      if (!('retry' in c.expect)) assert.equal('retry' in out, false, 'no retry')
      assert.ok(out.detail.length <= 400)
    })
  }
})

test('classifyError never throws, whatever it is given', () => {
  const hostile = { get message () { throw new Error('boom') } }
  for (const input of [undefined, null, { raw: null }, { raw: 'text' }, { raw: 42 }, { raw: hostile }, { status: 'x' }]) {
    const out = classifyError(input ?? undefined)
    assert.ok(['network', 'server'].includes(out.kind), String(input))
    assert.equal(typeof out.message, 'string')
  }
})
