// Named slots over a fixed set of names, the base of the page registry. A
// slot is empty until its feature fills it; callers skip an empty slot (or say
// honestly that the feature is missing). The set is fixed so a misspelt slot
// is refused, not silently created.

/**
 * Slots over the fixed `names`; `kind` names them in errors ("page function").
 * Returns {provide(name, fn | null), get(name) → fn or null, call(name, args, fallback)}.
 */
export function makeHookSlots (names, kind) {
  const slots = new Map()
  const check = name => {
    if (!names.includes(name)) throw new RangeError(`Unknown ${kind}: ${name}`)
  }
  function provide (name, fn) {
    check(name)
    if (fn === null) slots.delete(name)
    else if (typeof fn === 'function') slots.set(name, fn)
    else throw new TypeError(`${kind[0].toUpperCase()}${kind.slice(1)} ${name} must be a function`)
  }
  function get (name) {
    check(name)
    return slots.get(name) || null
  }
  function call (name, args = [], fallback = undefined) {
    const fn = get(name)
    return fn ? fn(...args) : fallback
  }
  return Object.freeze({ provide, get, call })
}
