// The opener's link-click script. A primary click, without Meta or Alt, that
// the page has not handled, on a link that opens a new window (target _blank,
// or Ctrl or Shift held) to an http, https, mailto or tel address, goes to
// the system browser instead; the studio's window stays where it is.
;(() => {
  const g = window.__QUIRELLE__
  if (!g || !g.opener) return
  const OPENABLE = new Set(['http:', 'https:', 'mailto:', 'tel:'])
  const linkOf = event => {
    const path = typeof event.composedPath === 'function' ? event.composedPath() : []
    for (const node of path) {
      if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.href) return node
    }
    return null
  }
  // Bubble phase on window: every page handler has had its say first.
  window.addEventListener('click', event => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return
    const link = linkOf(event)
    if (!link) return
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return
    let url
    try {
      url = new URL(link.href, window.location.href)
    } catch {
      return
    }
    if (!OPENABLE.has(url.protocol)) return
    event.preventDefault()
    g.opener.openUrl(url.href).catch(err => console.error(err))
  })
})()
