// Build settings. The page head sets the public ones as page globals; the
// build compiles the rest into the core (see scripts/build/10-core.mjs).
// Outside a build (tests bundling a source module) they are empty.

/* global __QUIRELLE_HOSTED_ORIGIN__, __QUIRELLE_DEFAULT_RELAY__ */
/** The product's hosted web origin, home of the sign-in relay. */
export const HOSTED_ORIGIN = typeof __QUIRELLE_HOSTED_ORIGIN__ === 'string' ? __QUIRELLE_HOSTED_ORIGIN__ : ''
/** The relay path used when the page names none. */
export const DEFAULT_RELAY_PATH = typeof __QUIRELLE_DEFAULT_RELAY__ === 'string' ? __QUIRELLE_DEFAULT_RELAY__ : '/api/github'

const text = v => (typeof v === 'string' ? v : '')

/** {ghClientId, relayBase} as the page head set them; "" for each one absent. */
export function readBuildSettings (win) {
  return { ghClientId: text(win.__STUDIO_GH_CLIENT_ID), relayBase: text(win.__STUDIO_RELAY_BASE) }
}
