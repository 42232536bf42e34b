// Adds dialog to the shell's global object. save(options) opens the native
// save chooser and resolves to the chosen path, or null when cancelled; the
// other dialogs exist and are refused by the capability.
;(() => {
  const g = window.__QUIRELLE__
  if (!g) return
  const call = (name, args) => g.core.invoke(`plugin:dialog|${name}`, args)
  g.dialog = Object.freeze({
    save: (options = {}) => call('save', { options }),
    open: (options = {}) => call('open', { options }),
    message: (message, options = {}) => call('message', { message, ...options }),
    ask: (message, options = {}) => call('ask', { message, ...options }),
    confirm: (message, options = {}) => call('confirm', { message, ...options })
  })
})()
