// Adds opener to the shell's global object: openUrl hands an address in the
// opener's scope (http, https, mailto, tel) to the desktop's default handler.
;(() => {
  const g = window.__QUIRELLE__
  if (!g) return
  const call = (name, args) => g.core.invoke(`plugin:opener|${name}`, args)
  g.opener = Object.freeze({
    openUrl: (url, openWith) => call('open_url', { url: String(url), with: openWith }),
    openPath: (path, openWith) => call('open_path', { path: String(path), with: openWith }),
    revealItemInDir: path => call('reveal_item_in_dir', { path })
  })
})()
