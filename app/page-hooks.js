// Named slots for page features that land later (the editor, the trust
// surface, the compose bar, the photo uploader, the tour card). A slot is
// empty until its feature provides it; callers ask for it and skip it when
// empty. The set is fixed so a misspelt slot is refused, not silently made.

export const PAGE_HOOKS = Object.freeze([
  // boot's timed steps
  'maybeWarnStorage', // storage health and backup reminder
  'maybeFirstRunQA', // first-run profile questions
  'sweepOrphanUntitledThread',
  'openFirstPostTour',
  // the editor
  'flushAutosaveNow',
  'refreshEditorBack', // the editor's back button label
  // the compose bar
  'chatOnViewChange',
  'maybeShowThreadHint',
  'hideThreadHint',
  // the photo uploader's start, given {api, toast, esc, gh}
  'initDarkroom',
  // Getting started
  'goSetup'
])

const slots = new Map()

function check (name) {
  if (!PAGE_HOOKS.includes(name)) throw new RangeError(`Unknown page hook: ${name}`)
}

/** Fill slot `name` with `fn` (null empties it again). */
export function provideHook (name, fn) {
  check(name)
  if (fn === null) slots.delete(name)
  else if (typeof fn === 'function') slots.set(name, fn)
  else throw new TypeError(`Page hook ${name} must be a function`)
}

/** The function in slot `name`, or null while the feature is absent. */
export function hookOf (name) {
  check(name)
  return slots.get(name) || null
}
