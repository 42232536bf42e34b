export { SLOTS, SLOT_NAMES, isSlotName, unavailable, makeSeams } from './slots.js'
