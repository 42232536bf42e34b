// Routes served by the writing engines: each builds the engine's argument
// record from the body, adds the stored author profile (and the voice samples)
// where the engine writes in the author's voice, and calls it with the AI seam.
// Both come through their slots, so a build without them answers 503 before
// anything else is read.

/**
 * A route handler for the engine `name` of the studio slot.
 * `args(body)` picks the engine's arguments (default: the whole body);
 * `profile` adds the stored profile, `voice` the voice samples.
 */
export function engineRoute (name, { args = body => ({ ...body }), profile = false, voice = false } = {}) {
  return async (ctx, req) => {
    const studio = ctx.seams.need('studio', name)
    const ai = ctx.seams.need('ai')
    const input = args(req.body)
    // The stored profile wins over anything the body carries under that name.
    if (profile) input.profile = ctx.config.getProfile() ?? undefined
    if (voice) input.voicePosts = await ctx.postReads.voiceSamples()
    return studio[name](input, ai)
  }
}

const animateOf = body => body.animate || 'draw'
const paramsOf = body => body.params ?? {}

/** The engine rows' argument pickers, by engine name. */
export const ENGINE_ARGS = Object.freeze({
  suggestInteractive: b => ({ description: b.description }),
  tweakInteractive: b => ({ familyId: b.familyId, params: paramsOf(b), instruction: b.instruction }),
  inventInteractive: b => ({ description: b.description, base: b.base }),
  generateSticker: b => ({ description: b.description, genre: b.genre }),
  suggestFigure: b => ({ description: b.description, animate: animateOf(b) }),
  tweakFigure: b => ({ familyId: b.familyId, params: paramsOf(b), instruction: b.instruction, animate: animateOf(b) }),
  inventFigure: b => ({ description: b.description, animate: animateOf(b) }),
  vectoriseSketch: b => ({ image: b.image, mimeType: b.mimeType, animate: animateOf(b) }),
  suggestLabels: b => ({ description: b.description, svg: b.svg }),
  formatCitation: b => ({ raw: b.raw, style: b.style || 'vancouver' }),
  goblinMode: b => ({ topic: b.topic, seed: b.seed }),
  editorPass: b => ({ doc: b.doc }),
  repurposeThread: b => ({ source: b.source, format: b.format })
})

/** Expands an idea into an article and commits it as a draft post. */
export async function expandRoute (ctx, req) {
  const studio = ctx.seams.need('studio', 'expandToBlog')
  const ai = ctx.seams.need('ai')
  const article = await studio.expandToBlog({
    idea: req.body.idea,
    post: req.body.post,
    profile: ctx.config.getProfile() ?? undefined,
    voicePosts: await ctx.postReads.voiceSamples()
  }, ai)
  const title = typeof article?.title === 'string' ? article.title.trim() : ''
  const slug = await ctx.posts.suggestSlug(title || 'untitled')
  const doc = ctx.blocks.rawDocFromMarkdown(typeof article?.body === 'string' ? article.body : '')
  const meta = {
    title,
    description: typeof article?.description === 'string' ? article.description : '',
    tags: Array.isArray(article?.tags) ? article.tags : [],
    draft: true
  }
  const published = await ctx.posts.publishBlocks(slug, doc, meta)
  return {
    slug: published?.slug ?? slug,
    title,
    draft: true,
    url: published?.url,
    commit: published?.commit,
    note: 'Saved as a draft — review and publish from Posts'
  }
}
