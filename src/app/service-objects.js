// The objects the page reaches the core through, published on window in this
// order. A row whose subsystem is not in this build is a named slot (null):
// nothing is published under its name, so the page sees the feature as
// absent rather than a stand-in that pretends to work.
import { studioDomain } from '../core/repo/domain.js'
import { studioThemes } from '../core/onboarding/themes.js'
import { stripUnsafeHtml } from '../core/sanitise/sanitise-html.js'
import { studioPostList, studioConnection, studioDrafts, studioBackupNudge, studioReset } from '../core/local/data-care.js'

/** [global name, (core) → the object, or null for a slot not filled in this build]. */
export const SERVICE_OBJECTS = Object.freeze([
  ['__studioConfig', core => core.config],
  ['__studioRefresh', core => core.refresh],
  ['__studioOnboard', core => core.renderOnboarding],
  ['__studioDomain', () => studioDomain],
  ['__studioTour', null], // first-post tour
  ['__studioQuotes', null], // quote library
  ['__studioCalendar', null], // post calendar
  ['__studioShare', null], // share intents
  ['__studioPostList', () => studioPostList],
  ['__studioSanitise', () => stripUnsafeHtml],
  ['__studioConnection', () => studioConnection],
  ['__studioStorage', core => core.storage],
  ['__studioDrafts', () => studioDrafts],
  ['__studioBackupNudge', () => studioBackupNudge],
  ['__studioReset', core => core.reset || studioReset],
  ['__studioThemes', () => studioThemes],
  ['__studioThread', null] // composer thread helpers
].map(row => Object.freeze(row)))

/** Sets every filled row's object on `win`, in order. Returns the names published. */
export function publishServiceObjects (win, core) {
  const published = []
  for (const [name, make] of SERVICE_OBJECTS) {
    if (!make) continue
    win[name] = make(core)
    published.push(name)
  }
  return published
}
