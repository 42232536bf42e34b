// Features whose code belongs to subsystems that have not landed yet are
// reached through these named slots. A slot is null until the boot fills it,
// and asking an empty slot for its feature fails with an honest 503 rather
// than an invented answer. The set is fixed: a misspelt name is refused, so a
// wiring mistake shows up at once instead of as a feature that never arrives.
// They are the core's own: the page's functions have their registry in
// app/page-registry.js, which the page reaches without importing the core.
import { makeError } from '../shared/errors.js'

/** Slot name → what the author is told while the slot is empty. */
export const SLOTS = Object.freeze({
  ai: 'AI features aren’t available in this build of Quirelle.',
  studio: 'The AI writing tools aren’t available in this build of Quirelle.',
  partner: 'The writing partner isn’t available in this build of Quirelle.',
  thread: 'Compose-bar conversations aren’t available in this build of Quirelle.',
  playgrounds: 'Interactives aren’t available in this build of Quirelle.',
  figures: 'Figures aren’t available in this build of Quirelle.',
  stencils: 'Stencils aren’t available in this build of Quirelle.',
  stickers: 'Stickers aren’t available in this build of Quirelle.',
  r2: 'Video storage isn’t available in this build of Quirelle.'
})

export const SLOT_NAMES = Object.freeze(Object.keys(SLOTS))

/** True when `name` is one of the fixed slots. */
export const isSlotName = name => typeof name === 'string' && Object.hasOwn(SLOTS, name)

function checkName (name) {
  if (!isSlotName(name)) {
    throw makeError({ code: 'UNKNOWN_SLOT', message: `There is no feature slot named “${name}”. Known slots: ${SLOT_NAMES.join(', ')}.` })
  }
}

/** The 503 an empty slot answers with. */
export function unavailable (name) {
  checkName(name)
  return makeError({ status: 503, code: 'FEATURE_UNAVAILABLE', slot: name, message: SLOTS[name] })
}

/**
 * The slots over `fills` ({slot name: implementation}); names not given, or
 * given as null or undefined, stay empty. An unknown name throws.
 * Returns {get(name) → the implementation or null, need(name, member?) → the
 * implementation, or throws the slot's 503 when it is empty or, with
 * `member`, when the implementation has no function of that name}.
 */
export function makeSeams (fills = {}) {
  const slots = Object.fromEntries(SLOT_NAMES.map(name => [name, null]))
  for (const [name, impl] of Object.entries(fills || {})) {
    checkName(name)
    slots[name] = impl ?? null
  }
  Object.freeze(slots)

  function get (name) {
    checkName(name)
    return slots[name]
  }

  function need (name, member) {
    const impl = get(name)
    if (impl === null) throw unavailable(name)
    // A slot filled with an older or partial module is as unavailable as an empty one.
    if (member !== undefined && typeof impl[member] !== 'function') throw unavailable(name)
    return impl
  }

  return Object.freeze({ get, need })
}
