// A per-id write queue: the units of one id run one after another, each
// starting once the previous unit of that id has settled (succeeded or
// failed), so two writes to the same record never interleave. Ids are lanes
// of their own; different ids never wait on each other. The editor's
// provisional slot and the conversation store share one queue.

/**
 * A fresh queue. `run(id, unit)` queues `unit()` (sync or async) on lane `id`
 * and resolves or rejects with its outcome; `settled(id)` resolves once every
 * unit queued on `id` so far has settled; `busy(id)` is true while it has any.
 */
export function makeWriteQueue () {
  const tails = new Map()

  function run (id, unit) {
    const key = String(id)
    const prev = tails.get(key) || Promise.resolve()
    const result = prev.then(() => unit())
    // The lane goes on whatever this unit did; a failure belongs to its caller.
    const tail = result.then(() => {}, () => {})
    tails.set(key, tail)
    tail.then(() => { if (tails.get(key) === tail) tails.delete(key) })
    return result
  }

  const settled = id => tails.get(String(id)) || Promise.resolve()
  const busy = id => tails.has(String(id))

  return { run, settled, busy }
}
