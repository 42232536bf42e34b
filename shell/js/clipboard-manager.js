// Adds clipboardManager to the shell's global object. Only text writes are
// allowed; reads and the other calls exist and are refused by the capability.
;(() => {
  const g = window.__QUIRELLE__
  if (!g) return
  const call = (name, args = {}) => g.core.invoke(`plugin:clipboard-manager|${name}`, args)
  g.clipboardManager = Object.freeze({
    writeText: text => call('write_text', { text }),
    readText: () => call('read_text'),
    writeHtml: (html, altText) => call('write_html', { html, altText }),
    writeImage: image => call('write_image', { image }),
    readImage: () => call('read_image'),
    clear: () => call('clear')
  })
})()
