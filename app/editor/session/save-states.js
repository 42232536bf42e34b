// The editor bar's one save state: which states exist, their default labels,
// whether each means uncaptured work, and the dot colour the indicator shows.

export const SAVE_STATES = Object.freeze({
  idle: Object.freeze({ label: 'New post', dirty: false, dot: 'grey' }),
  loading: Object.freeze({ label: 'Loading…', dirty: false, dot: 'grey' }),
  dirty: Object.freeze({ label: 'Unsaved changes', dirty: true, dot: '#f59e0b' }),
  saving: Object.freeze({ label: 'Saving…', dirty: true, dot: '#fbbf24' }),
  saved: Object.freeze({ label: 'Saved', dirty: false, dot: '#34d399' }),
  error: Object.freeze({ label: 'Save failed', dirty: true, dot: '#f472b6' })
})

/** The labels the session itself uses. */
export const LABELS = Object.freeze({
  newPost: 'New post',
  loading: 'Loading…',
  draftSaved: 'Draft · saved',
  untitledKept: 'Unsaved title · draft kept',
  foreignSlot: 'Unsaved · add a title to save',
  loadFailed: 'Couldn’t load'
})

/** The chat presentation shows every "saved" state with this label. */
export const CHAT_SAVED_LABEL = '✓ saved'

/**
 * What the indicator shows for `state` with `label` (none: the default):
 * {state, label, dirty}. `chat` is true while the conversation presentation
 * is on. An unknown state is a programming error.
 */
export function resolveSaveState (state, label, { chat = false } = {}) {
  const row = Object.hasOwn(SAVE_STATES, state) ? SAVE_STATES[state] : null
  if (!row) throw new RangeError(`Unknown save state: ${state}`)
  const text = state === 'saved' && chat ? CHAT_SAVED_LABEL : (label || row.label)
  return { state, label: text, dirty: row.dirty }
}
