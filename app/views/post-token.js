// The post-session token: an AI answer meant for the open post carries the
// token that was current when it was asked, and is applied only while that
// token is still current. Opening a post, starting a new one and leaving the
// editor each mint a new one.

let current = 0

/** End the current post-session and start another; returns the new token. */
export function mintPostSession () {
  current += 1
  return current
}

/** The token of the post-session now open. */
export const currentPostSession = () => current

/** True while `token` is still the current post-session. */
export const isCurrentPostSession = token => token === current
