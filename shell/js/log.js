// Adds log to the shell's global object. The logging plugin is not part of
// the shell, and the capability allows none of its commands: every function
// exists and every call is refused ("Command plugin:log|… not allowed by ACL").
;(() => {
  const g = window.__QUIRELLE__
  if (!g) return
  const call = (name, args) => g.core.invoke(`plugin:log|${name}`, args)
  const LEVELS = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 }
  const log = {}
  for (const [name, level] of Object.entries(LEVELS)) {
    log[name] = (message, options = {}) => call('log', { level, message: String(message), ...options })
  }
  log.attachLogger = fn => call('attach', { handler: g.core.transformCallback(fn) })
  log.attachConsole = () => call('attach', { console: true })
  g.log = Object.freeze(log)
})()
