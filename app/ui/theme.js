// The colour scheme: light is the product default, dark an explicit choice.
import { provideAll } from '../page-registry.js'
import { tico } from './markup.js'

export const THEME_KEY = 'brix-theme'
export const THEME_MIGRATED_V2 = 'brix-theme-v2'
export const THEME_MIGRATED_V3 = 'brix-theme-v3'
/** The browser's own bars follow the scheme through the theme-color meta. */
export const THEME_COLOURS = Object.freeze({ light: '#eef1f6', dark: '#04060c' })
export const THEME_BUTTON_IDS = Object.freeze(['themeToggleMain', 'themeToggleEditor', 'themeToggleSettings'])

// Storage can be blocked outright (private windows, policies): the scheme then
// simply is not remembered, and nothing else breaks.
function safeStorage (storage) {
  return {
    get (k) { try { return storage ? storage.getItem(k) : null } catch { return null } },
    set (k, v) { try { storage?.setItem(k, v) } catch {} },
    remove (k) { try { storage?.removeItem(k) } catch {} }
  }
}

/**
 * Run the two one-time migrations on `storage` and return the scheme to show
 * at load, "light" or "dark". The first clears any stored choice once; the
 * second clears a stored "dark" once. Only a theme button stores a choice
 * afterwards, and the system colour preference is never consulted.
 */
export function schemeAtLoad (storage) {
  const s = safeStorage(storage)
  if (s.get(THEME_MIGRATED_V2) === null) {
    s.remove(THEME_KEY)
    s.set(THEME_MIGRATED_V2, '1')
  }
  if (s.get(THEME_MIGRATED_V3) === null) {
    if (s.get(THEME_KEY) === 'dark') s.remove(THEME_KEY)
    s.set(THEME_MIGRATED_V3, '1')
  }
  return s.get(THEME_KEY) === 'dark' ? 'dark' : 'light'
}

/**
 * The theme switch over a document and a storage.
 * Returns {setTheme(value, persist), toggleTheme(), currentScheme()}.
 */
export function makeThemeSwitch ({ doc, storage }) {
  const s = safeStorage(storage)

  function setTheme (value, persist) {
    const light = value === 'light'
    doc.documentElement.dataset.theme = light ? 'light' : ''
    if (persist) s.set(THEME_KEY, light ? 'light' : 'dark')
    doc.querySelector('meta[name="theme-color"]')?.setAttribute('content', light ? THEME_COLOURS.light : THEME_COLOURS.dark)
    for (const id of THEME_BUTTON_IDS) {
      const btn = doc.getElementById(id)
      if (!btn) continue
      btn.innerHTML = tico(light ? 'sun' : 'moon')
      btn.setAttribute('aria-label', light ? 'Use dark colours' : 'Use light colours')
    }
  }

  const currentScheme = () => doc.documentElement.dataset.theme === 'light' ? 'light' : 'dark'

  // The only path that stores a choice.
  const toggleTheme = () => setTheme(currentScheme() === 'light' ? 'dark' : 'light', true)

  return { setTheme, toggleTheme, currentScheme }
}

/** Apply the scheme at load and fill setTheme and toggleTheme in the page registry. */
export function installTheme (win = window) {
  let storage = null
  try { storage = win.localStorage } catch {}
  const theme = makeThemeSwitch({ doc: win.document, storage })
  theme.setTheme(schemeAtLoad(storage), false)
  provideAll({ setTheme: theme.setTheme, toggleTheme: theme.toggleTheme })
  return theme
}
