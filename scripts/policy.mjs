// The content-security policy, in one place: the shell compiles it in (CMake
// turns it into a generated header) and the hosted server sends it, so the two
// can never drift apart.

export const DEFAULT_HOSTED_ORIGIN = 'https://quirelle.example'

/** The hosted web origin of this build; a release sets QUIRELLE_HOSTED_ORIGIN. */
export function hostedOrigin (env = process.env) {
  const origin = (env.QUIRELLE_HOSTED_ORIGIN || DEFAULT_HOSTED_ORIGIN).replace(/\/+$/, '')
  if (!/^https:\/\/[a-z0-9.-]+(:\d+)?$/.test(origin)) {
    throw new Error(`QUIRELLE_HOSTED_ORIGIN must be an https origin, got ${origin}`)
  }
  return origin
}

/** The outside origins the page may connect to, in policy order (also the HTTP scope). */
export function connectOrigins (origin = hostedOrigin()) {
  return [
    origin,
    'https://api.anthropic.com',
    'https://api.openai.com',
    'https://generativelanguage.googleapis.com',
    'https://api.groq.com',
    'https://api.crossref.org',
    'https://github.com',
    'https://api.github.com',
    'https://*.workers.dev',
    'https://*.r2.dev',
    'https://*.r2.cloudflarestorage.com'
  ]
}

export const FRAME_ORIGINS = ['https://www.youtube-nocookie.com', 'https://player.vimeo.com']

/** The policy text attached to every HTML answer, directives joined by "; ". */
export function contentSecurityPolicy (origin = hostedOrigin()) {
  return [
    "default-src 'self'",
    "script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob: https:",
    "media-src 'self' blob: https:",
    ["connect-src 'self'", ...connectOrigins(origin)].join(' '),
    "font-src 'self'",
    ["frame-src 'self'", ...FRAME_ORIGINS].join(' '),
    "object-src 'none'",
    "base-uri 'self'"
  ].join('; ')
}

// `node scripts/policy.mjs` prints the policy; `--origins` prints the scope list, one per line.
if (import.meta.url === `file://${process.argv[1]}`) {
  const origin = hostedOrigin()
  process.stdout.write(process.argv.includes('--origins')
    ? connectOrigins(origin).join('\n') + '\n'
    : contentSecurityPolicy(origin))
}
