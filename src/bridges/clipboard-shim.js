// Clipboard writes go to the native clipboard: the web view grants page
// clipboard writes only in moments the studio cannot always arrange.
import { isNativeOrigin } from './native-origin.js'
import { invokeNative } from './native-calls.js'

const unavailable = what => Promise.reject(new Error(`clipboard.${what} unavailable`))

/** The clipboard object that writes text natively and leaves the rest to `own` (the web view's, or null). */
export function makeNativeClipboard (win, own) {
  const ownFn = name => (own && typeof own[name] === 'function' ? own[name].bind(own) : null)
  const ownWriteText = ownFn('writeText')
  const ownReadText = ownFn('readText')
  const ownWrite = ownFn('write')
  const ownRead = ownFn('read')
  return {
    async writeText (text) {
      const value = text === null || text === undefined ? '' : String(text)
      try {
        await invokeNative(win, 'plugin:clipboard-manager|write_text', { text: value })
      } catch (err) {
        if (!ownWriteText) throw err
        return ownWriteText(value)
      }
    },
    readText () {
      return ownReadText ? ownReadText() : invokeNative(win, 'plugin:clipboard-manager|read_text', {})
    },
    write (items) {
      return ownWrite ? ownWrite(items) : unavailable('write')
    },
    read () {
      return ownRead ? ownRead() : unavailable('read')
    }
  }
}

/** Replaces `navigator.clipboard` on the shell's origin (or only its writeText). Returns true when installed. */
export function installClipboardShim (win) {
  if (!isNativeOrigin(win.location)) return false
  const nav = win.navigator
  const own = nav.clipboard || null
  const shim = makeNativeClipboard(win, own)
  try {
    Object.defineProperty(nav, 'clipboard', { value: shim, configurable: true, enumerable: true })
    if (nav.clipboard === shim) return true
  } catch {}
  if (!own) return false
  // Where the property cannot be redefined, the web view's own object at least writes natively.
  Object.defineProperty(own, 'writeText', { value: shim.writeText, configurable: true, writable: true })
  return true
}
