// The page registry's window names, published on `window` for markup
// handlers, the shell and later subsystems. Each is an accessor over the
// registry: reading gives the current fill (undefined while the name is empty),
// and assigning fills the registry, so a function set on window from outside
// (a wrapper of renderBlocks, a later feature) is the one every module calls.
import { WINDOW_FUNCTIONS, WINDOW_ALIASES, WINDOW_VALUES, registry as pageRegistry } from './page-registry.js'

function define (win, name, get, set) {
  Object.defineProperty(win, name, { configurable: true, enumerable: true, get, set })
}

/** Publish `registry`'s window names on `win` (call once, before any module fills them). */
export function publishWindowFunctions (win = window, registry = pageRegistry) {
  const names = [...WINDOW_FUNCTIONS.map(n => [n, n]), ...Object.entries(WINDOW_ALIASES)]
  for (const [onWindow, name] of names) {
    // A function set before the page script ran (an earlier script of the page) joins the registry.
    const before = Object.hasOwn(win, onWindow) ? win[onWindow] : undefined
    if (typeof before === 'function') registry.provide(name, before)
    define(win, onWindow, () => registry.fnOf(name) ?? undefined, fn => registry.provide(name, fn ?? null))
  }
  for (const name of WINDOW_VALUES) {
    define(win, name, () => registry.valueOf(name) ?? undefined, value => registry.provideValue(name, value ?? null))
  }
}
