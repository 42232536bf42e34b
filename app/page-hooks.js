// Named slots for page features that land later (the editor, the trust
// surface, the compose bar, the photo uploader, the tour card). A slot is
// empty until its feature provides it; callers ask for it and skip it when
// empty. The set is fixed so a misspelt slot is refused, not silently made.

import { makeHookSlots } from './hook-slots.js'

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

const slots = makeHookSlots(PAGE_HOOKS, 'page hook')

/** Fill slot `name` with `fn` (null empties it again). */
export const provideHook = slots.provide

/** The function in slot `name`, or null while the feature is absent. */
export const hookOf = slots.get
