// Shortcut hints in the keys the author's keyboard has: ⌘ on Apple systems,
// Ctrl everywhere else (Linux, Windows, Android).

/** True when `nav` (a Navigator) reports an Apple system. */
export function isApplePlatform (nav) {
  const platform = String(nav?.userAgentData?.platform || nav?.platform || '')
  return /mac|iphone|ipad|ipod/i.test(platform)
}

/** The hint for the modifier plus `key`: "⌘K" on Apple systems, else "Ctrl+K". */
export const shortcutLabel = (key, nav) => (isApplePlatform(nav) ? `⌘${key}` : `Ctrl+${key}`)
