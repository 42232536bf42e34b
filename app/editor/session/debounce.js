// A restartable one-shot timer over injected timer functions, so the tests
// move time themselves instead of waiting for it.

/**
 * `run` fires `ms` after the last `arm()`. `timers` = {setTimeout,
 * clearTimeout}. Returns {arm(), cancel(), flush() → run's result (the
 * pending timer, if any, is cancelled first), pending()}.
 */
export function makeDebounce ({ ms, run, timers }) {
  let handle = null

  function cancel () {
    if (handle === null) return
    timers.clearTimeout(handle)
    handle = null
  }

  function arm () {
    cancel()
    handle = timers.setTimeout(() => {
      handle = null
      run()
    }, ms)
  }

  function flush () {
    cancel()
    return run()
  }

  return { arm, cancel, flush, pending: () => handle !== null }
}
