// The core module, served as /studio.js. Runs before the page module and
// leaves the page its service objects and route table on window.
import { startCore } from './app/core.js'

const core = startCore(window)

export const buildApi = core.buildApi
export const refresh = core.refresh
export const renderOnboarding = core.renderOnboarding
export { resolveRelayBase } from './app/relay-base.js'

document.documentElement.dataset.coreReady = '1'
