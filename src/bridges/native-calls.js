// The one road from the core to the shell's commands: the global object's
// `core.invoke`, or the internal call bridge when the global object has none.

/** The shell's global object on `win`, or null off the shell. */
export function nativeGlobal (win) {
  const g = win.__QUIRELLE__
  return g && typeof g === 'object' ? g : null
}

function invoker (win) {
  const core = nativeGlobal(win)?.core
  if (core && typeof core.invoke === 'function') return core.invoke.bind(core)
  const internals = win.__QUIRELLE_INTERNALS__
  if (internals && typeof internals.invoke === 'function') return internals.invoke.bind(internals)
  return null
}

/** Sends `cmd` to the shell; rejects when there is no shell to send it to. */
export async function invokeNative (win, cmd, args, options) {
  const invoke = invoker(win)
  if (!invoke) throw new Error(`${cmd} is not available outside the desktop app`)
  return invoke(cmd, args, options)
}

function openers (win) {
  const g = nativeGlobal(win)
  const internals = win.__QUIRELLE_INTERNALS__
  const list = []
  if (g?.opener && typeof g.opener.openUrl === 'function') list.push(url => g.opener.openUrl(url))
  if (g?.core && typeof g.core.invoke === 'function') list.push(url => g.core.invoke('plugin:opener|open_url', { url }))
  if (internals && typeof internals.invoke === 'function') list.push(url => internals.invoke('plugin:opener|open_url', { url }))
  return list
}

/**
 * Hands `url` to the system browser: the opener's own `openUrl`, else the
 * command through `core.invoke`, else through the internal bridge. Returns
 * true when one of them took it; a later refusal by the shell is swallowed.
 */
export function openInSystemBrowser (win, url) {
  let list
  try { list = openers(win) } catch { return false }
  for (const open of list) {
    try {
      Promise.resolve(open(url)).catch(() => {})
      return true
    } catch {}
  }
  return false
}
