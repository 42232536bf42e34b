// Every failure the author sees passes through classifyError once: a fixed,
// ordered list of rules turns a thrown error (with or without an HTTP-like
// status) into a kind, one sentence written for the author and the raw reason.
// Pure: no page access, and it never throws.
import { makeError } from '../../src/shared/errors.js'

export const ERROR_KINDS = Object.freeze(['network', 'auth', 'github', 'ai', 'server'])

/** The error dialog's title and icon per kind; any other kind takes the server row. */
export const KIND_LOOKS = Object.freeze({
  network: Object.freeze({ title: 'Connection problem', icon: '📡' }),
  auth: Object.freeze({ title: 'Sign-in / key problem', icon: '🔑' }),
  github: Object.freeze({ title: 'GitHub problem', icon: '🐙' }),
  ai: Object.freeze({ title: 'AI problem', icon: '✦' }),
  server: Object.freeze({ title: 'Something went wrong', icon: '⚠️' })
})

export const lookOfKind = kind => KIND_LOOKS[kind] || KIND_LOOKS.server

export const DETAIL_LIMIT = 400

export const MESSAGES = Object.freeze({
  aiCutOff: 'The AI reply was cut off before it finished — try a shorter source, or raise the output limit for this provider in Settings → AI.',
  aiFailed: 'The AI request failed — try again, or check your provider key in Settings → AI.',
  network: 'Could not reach GitHub — check your connection.',
  noAiKey: 'No AI key configured — add one in Settings, then try again.',
  noGithub: 'GitHub isn’t connected — add a token in Settings to publish.',
  auth: 'Authentication failed — your GitHub token or AI key looks wrong. Fix it in Settings.',
  aiRateLimit: 'Your AI provider is rate-limiting requests — wait a moment, then try again.',
  githubRateLimit: 'GitHub rate limit hit — wait a minute, then retry.',
  rateLimit: 'Hit a rate limit — wait a moment, then try again.',
  conflict: 'GitHub moved ahead of this app for a moment. Retry to rebuild your update on the latest version.',
  notFound: 'Not found on GitHub — the repo, branch or file may be wrong (check Settings).',
  aiUnavailable: 'The AI provider is unavailable right now — try again shortly.',
  aiUpstream: 'The AI request failed upstream — try again, or rephrase.',
  aiDeclined: 'The AI declined that request.',
  serverDown: 'Something went wrong on the server — try again in a moment.',
  generic: 'Something went wrong — please try again.'
})

const has = (text, ...words) => words.some(w => text.includes(w))
// "first, then second": the second word anywhere after the first.
const then = (text, first, second) => {
  const at = text.indexOf(first)
  return at >= 0 && text.indexOf(second, at + first.length) >= 0
}

const finiteOr = (...values) => values.find(v => typeof v === 'number' && Number.isFinite(v))

function readRaw (raw) {
  const thrown = raw !== null && typeof raw === 'object'
  let message = ''
  let name = ''
  let code = ''
  let status
  if (thrown) {
    if (raw.message != null) message = String(raw.message)
    if (typeof raw.name === 'string') name = raw.name
    if (typeof raw.code === 'string') code = raw.code
    status = raw.status
  }
  return { thrown, message, name, code, status }
}

// The rules, in order; the first that matches decides. Each gets the facts and
// answers {kind, message, retry?} or nothing.
const RULES = [
  // AI adapter errors that never reached an HTTP answer.
  f => f.code.startsWith('AI_') && f.status === 0 && {
    kind: 'ai',
    message: f.code === 'AI_PARSE' ? MESSAGES.aiCutOff : (f.message || MESSAGES.aiFailed)
  },
  f => (
    (f.thrown && f.name === 'TypeError') ||
    (f.thrown && has(f.text, 'failed to fetch', 'networkerror', 'load failed')) ||
    (f.status === 0 && !f.text.includes('not configured'))
  ) && { kind: 'network', message: MESSAGES.network, retry: true },
  f => (
    f.text.includes('no api key') || then(f.text, 'missing', 'key') || then(f.text, 'set', 'key') || then(f.text, 'configure', 'ai')
  ) && { kind: 'ai', message: MESSAGES.noAiKey },
  f => (
    has(f.text, 'github not configured', 'no github') || then(f.text, 'missing', 'token') || then(f.text, 'token', 'required')
  ) && { kind: 'auth', message: MESSAGES.noGithub },
  // GitHub answers a spent rate limit with 403 too; that is a wait, not a bad token.
  f => !f.text.includes('rate limit') && (
    f.status === 401 || f.status === 403 ||
    has(f.text, 'bad credentials', 'unauthor', 'forbidden') ||
    then(f.text, 'invalid', 'token') || then(f.text, 'invalid', 'key')
  ) && { kind: 'auth', message: MESSAGES.auth },
  f => {
    if (!f.text.includes('rate limit') && f.status !== 429) return null
    if (f.code.startsWith('AI_') || has(f.text, 'anthropic', 'openai', 'gemini', 'claude') || /\bgroq\b/.test(f.text)) {
      return { kind: 'ai', message: MESSAGES.aiRateLimit, retry: true }
    }
    if (has(f.text, 'rate limit', 'github', 'api.github')) return { kind: 'github', message: MESSAGES.githubRateLimit, retry: true }
    return { kind: 'server', message: MESSAGES.rateLimit, retry: true }
  },
  f => (
    f.status === 409 || has(f.text, 'conflict', 'sha', 'reference cannot be updated', 'but expected') || /fast.forward/.test(f.text)
  ) && { kind: 'github', message: MESSAGES.conflict, retry: true },
  f => f.status === 404 && { kind: 'github', message: MESSAGES.notFound },
  f => f.status === 503 && { kind: 'ai', message: MESSAGES.aiUnavailable, retry: true },
  f => f.status === 502 && { kind: 'ai', message: MESSAGES.aiUpstream, retry: true },
  f => f.status === 422 && has(f.text, 'refus', 'decline', 'cannot') && { kind: 'ai', message: f.detail || MESSAGES.aiDeclined },
  f => ({
    kind: 'server',
    message: f.status >= 500 ? MESSAGES.serverDown : (f.detail || MESSAGES.generic),
    retry: f.status >= 500
  })
]

function build ({ kind, message, retry }, { detail, status, code }) {
  const fields = { kind, message, detail, status }
  if (code) fields.code = code
  if (retry !== undefined) fields.retry = retry
  return makeError(fields)
}

/**
 * Classify one failure. `status` (a number) and `raw` (a thrown error) are both
 * optional. Returns an error whose message is the sentence for the author, with
 * {kind, message, detail (≤ 400 characters), status (0 when none), code (only
 * when the error had one), retry (where the rules say)}.
 */
export function classifyError (input) {
  try {
    const { status, raw } = input || {}
    const r = readRaw(raw)
    const passed = finiteOr(status)
    const facts = {
      thrown: r.thrown,
      name: r.name,
      code: r.code,
      message: r.message,
      text: r.message.toLowerCase(),
      status: finiteOr(passed, r.status) ?? 0,
      detail: (r.message || (passed ? `HTTP ${passed}` : '')).slice(0, DETAIL_LIMIT)
    }
    for (const rule of RULES) {
      const verdict = rule(facts)
      if (verdict) return build(verdict, facts)
    }
  } catch {}
  // Only a hostile value (a throwing getter) gets here.
  return makeError({ kind: 'server', message: MESSAGES.generic, detail: '', status: 0, retry: false })
}
