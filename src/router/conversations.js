// The two AI conversations kept on this device: the compose bar's thread per
// post and the writing partner's sessions.
import { makeError } from '../shared/errors.js'

/** Output allowance of one compose-bar answer. */
export const ASK_MAX_TOKENS = 900

const sessionMissing = id => makeError({
  status: 404,
  code: 'NOT_FOUND',
  message: `The writing-partner session “${id}” isn’t stored on this device — start a new one.`
})

/**
 * The conversation routes. The partner context (house style, voice examples,
 * post catalogue) is gathered on the first turn and kept for the life of the
 * route table; a failed gathering is not kept, so the next turn tries again.
 */
export function makeConversations ({ storage, posts, config, seams, now }) {
  let partnerContext = null

  function contextFor (partner) {
    if (!partnerContext) {
      const profile = config.getProfile()
      const studio = seams.get('studio')
      const style = typeof studio?.buildStyle === 'function' ? studio.buildStyle(profile) : (studio?.STUDIO_STYLE ?? '')
      partnerContext = Promise.resolve()
        .then(() => partner.gatherContext(posts, style, profile))
        .catch(err => {
          partnerContext = null
          throw err
        })
    }
    return partnerContext
  }

  async function storedSession (id) {
    const session = await storage.get('partner', id)
    if (!session) throw sessionMissing(id)
    return session
  }

  const keepSession = (session, id = session.sessionId) => storage.put('partner', { ...session, id })

  return {
    async readThread (id) {
      const thread = seams.need('thread', 'parseThread')
      const record = await storage.get('threads', id)
      if (record === null) return null
      return thread.parseThread(typeof record === 'string' ? record : JSON.stringify(record))
    },

    async writeThread (id, body) {
      const thread = seams.need('thread', 'parseThread')
      seams.need('thread', 'serializeThread')
      // Serialising and parsing again drops every turn and field that fails its check.
      const cleaned = thread.parseThread(thread.serializeThread(body))
      await storage.put('threads', { id, ...cleaned })
      return { ok: true }
    },

    async deleteThread (id) {
      await storage.del('threads', id)
      return { ok: true }
    },

    async composeAnswer (body) {
      const thread = seams.need('thread', 'buildAskPrompt')
      const ai = seams.need('ai', 'generateText')
      const { system, user, wantsInsertable } = thread.buildAskPrompt(body, config.getProfile())
      const answer = await ai.generateText({ system, prompt: user, maxTokens: ASK_MAX_TOKENS })
      return {
        text: answer?.text ?? '',
        insertable: Boolean(wantsInsertable),
        promptChars: String(system ?? '').length + String(user ?? '').length
      }
    },

    async partnerTurn (body) {
      const partner = seams.need('partner', 'runTurn')
      seams.need('partner', 'gatherContext')
      const ai = seams.need('ai')
      const session = body.sessionId ? await storage.get('partner', body.sessionId) : null
      const context = await contextFor(partner)
      const turn = await partner.runTurn({ session, message: body.message }, { ai, context })
      const next = { ...turn.session, updatedAt: now().toISOString() }
      await keepSession(next)
      return { sessionId: next.sessionId, reply: turn.reply, doc: turn.doc, meta: turn.meta, html: turn.html, version: turn.version }
    },

    async revertPartner (id, body) {
      const partner = seams.need('partner', 'revertSession')
      const session = await storedSession(id)
      const reverted = (await partner.revertSession(session, body.version)) ?? session
      await keepSession(reverted, id)
      return reverted
    },

    async publishPartner (id) {
      const partner = seams.need('partner', 'publishSession')
      return partner.publishSession(await storedSession(id), posts)
    },

    readPartner: storedSession
  }
}
