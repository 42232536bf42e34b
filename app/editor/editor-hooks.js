// Named slots through which later editor features plug into the canvas. A
// slot is empty until its feature fills it, and callers skip an empty slot
// (or say honestly that the feature is missing). The set is fixed so a
// misspelt slot is refused, not silently created.

import { makeHookSlots } from '../hook-slots.js'

export const EDITOR_HOOKS = Object.freeze([
  // the save state and autosave; called by markDirty after every change
  'sessionDirty',
  // the block picker, given the index the new block goes to (null: the end)
  'openPicker',
  // citation markers across the canvas, after every repaint
  'renumberCiteMarkers',
  // the compose bar: is it on, bind a block to it, release its binding silently
  'isChatOn',
  'chatBind',
  'chatRelease',
  // the prose editors' inline code and link popover
  'wrapInlineCode',
  'openLinkPopover',
  'closeLinkPopover',
  'isLinkPopoverOpen',
  // the inline AI bar element, so the format bar can stack above it
  'inlineAiBar',
  // the image resizer: a picked file to {base64}
  'resizeImage'
])

const slots = makeHookSlots(EDITOR_HOOKS, 'editor hook')

/** Fill slot `name` with `fn` (null empties it again). */
export const provideEditorHook = slots.provide

/** The function in slot `name`, or null while its feature is absent. */
export const editorHookOf = slots.get

/** Call slot `name` when it is filled; its result, or `fallback` when empty. */
export const callEditorHook = slots.call
