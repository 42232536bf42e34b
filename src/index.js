// The core module, served as /studio.js. Runs before the page module.
import { stripUnsafeHtml } from './core/sanitise-html.js'

window.__studioSanitise = stripUnsafeHtml
document.documentElement.dataset.coreReady = '1'
