// The AI provider, key and model, and the author profile: local settings the
// router reads and writes through the settings accessor. The settings hold one
// provider and one key, so a key always belongs to the active provider.
import { isPlainObject } from './record-helpers.js'
import { unavailable } from '../seams/slots.js'

const text = v => (typeof v === 'string' ? v.trim() : '')

/** The AI-settings routes over the settings accessor and the seams. */
export function makeAiSettings ({ config, seams }) {
  async function capabilities () {
    const ai = seams.get('ai')
    if (!ai || typeof ai.capabilities !== 'function') return {}
    try {
      const caps = await ai.capabilities()
      return isPlainObject(caps) ? caps : {}
    } catch {
      return {}
    }
  }

  async function status () {
    const { provider, key, model } = config.getAi()
    return { default: provider, providers: { [provider]: { configured: key !== '', model, capabilities: await capabilities() } } }
  }

  async function save (body) {
    const stored = config.getAi()
    // A body without a provider keeps the stored one: reading it as a switch
    // would also clear the author's key.
    const provider = text(body.default) || stored.provider
    const providers = isPlainObject(body.providers) ? body.providers : {}
    const entry = Object.hasOwn(providers, provider) && isPlainObject(providers[provider]) ? providers[provider] : {}
    const patch = { aiProvider: provider }
    const key = text(entry.apiKey)
    if (key !== '') patch.aiKey = key
    else if (provider !== stored.provider) patch.aiKey = ''
    if (typeof entry.model === 'string') patch.aiModel = entry.model.trim()
    config.save(patch)
    return status()
  }

  // Model lists are best-effort: an empty answer lets the settings fall back to their defaults.
  async function models (query) {
    try {
      const ai = seams.need('ai', 'listModels')
      const list = await ai.listModels(query.provider || undefined)
      return { models: Array.isArray(list) ? list : [] }
    } catch {
      return { models: [] }
    }
  }

  async function latestModel (query) {
    try {
      const ai = seams.need('ai', 'resolveLatestModel')
      const model = await ai.resolveLatestModel(query.provider || undefined)
      return { model: typeof model === 'string' ? model : '' }
    } catch {
      return { model: '' }
    }
  }

  async function profile (method, body) {
    if (method === 'PUT') {
      config.saveProfile(isPlainObject(body.profile) ? body.profile : body)
      return { ok: true, profile: config.getProfile() }
    }
    // The questions belong to the writing engines; without them there is nothing honest to offer.
    const studio = seams.need('studio')
    if (!Array.isArray(studio.ONBOARDING_QUESTIONS)) throw unavailable('studio')
    return { profile: config.getProfile(), questions: studio.ONBOARDING_QUESTIONS }
  }

  return { status, save, models, latestModel, profile }
}
