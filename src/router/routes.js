// The route table: rows tested in this order, the first match answers. Where
// two rows could both match a call, the earlier one wins, so the order below
// is part of the contract and is tested as such.
//
// Paths: literal segments, ":name" for one non-empty segment, and a final "*"
// for any number of further segments (none included). A row of one or two
// segments matches calls of exactly that length, so GET /posts/x never reads
// as GET /posts. A call's fourth segment counts only for rows that name one:
// /posts/x/blocks/extra is /posts/x/blocks. Later segments never count.
import { makeError } from '../shared/errors.js'
import { getSiteConfig, putSiteConfig, getTopicsConfig, putTopicsConfig } from '../core/repo/site-config.js'
import { engineRoute, expandRoute, ENGINE_ARGS } from './engines.js'

export const VIDEO_LOCAL_ONLY_MESSAGE = 'Video upload and transcoding need a server-side backend, which this app does not have. Use the BYOK R2 route in Settings → Video storage.'

const ANY = 'ANY'

function compile (path) {
  const parts = path.replace(/^\/+/, '').split('/')
  const rest = parts[parts.length - 1] === '*'
  return Object.freeze({ parts: Object.freeze(rest ? parts.slice(0, -1) : parts), rest })
}

function row (method, path, run) {
  return Object.freeze({ method, path, pattern: compile(path), run })
}

/** The {name: value} of the segments when `pattern` matches them, else null. */
export function matchPattern ({ parts, rest }, segments) {
  const n = parts.length
  const fits = rest || n >= 3 ? segments.length >= n : segments.length === n
  if (!fits) return null
  const params = {}
  for (let i = 0; i < n; i++) {
    const part = parts[i]
    const seg = segments[i]
    if (part.startsWith(':')) {
      if (seg === '') return null
      params[part.slice(1)] = seg
    } else if (part !== seg) {
      return null
    }
  }
  return params
}

/** The first row of `routes` answering `method` and `segments`: {route, params}, or null. */
export function matchRoute (routes, method, segments) {
  for (const route of routes) {
    if (route.method !== ANY && route.method !== method) continue
    const params = matchPattern(route.pattern, segments)
    if (params) return { route, params }
  }
  return null
}

const videoLocalOnly = () => {
  throw makeError({ status: 503, code: 'VIDEO_LOCAL_ONLY', message: VIDEO_LOCAL_ONLY_MESSAGE })
}

const engine = (name, options) => engineRoute(name, { args: ENGINE_ARGS[name], ...options })
const withProfile = { profile: true }
const slugOf = req => req.params.slug

async function check (ctx, doc, meta, slug) {
  const knownSlugs = await ctx.postReads.knownSlugs()
  return ctx.prepublish.checkDoc({ doc, meta, slug, knownSlugs })
}

async function lint (ctx, req, slug) {
  return ctx.prepublish.lintResult(await check(ctx, req.body.doc, req.body.meta, slug))
}

const draftRoute = engine('draftPost', { args: b => ({ ...b }), profile: true, voice: true })

export const ROUTES = Object.freeze([
  // Interactives, figures and their engines.
  row(ANY, '/playgrounds', c => c.seams.need('playgrounds', 'listFamilies').listFamilies()),
  row(ANY, '/playgrounds/:family/preset/:preset', async (c, r) => ({
    params: await c.seams.need('playgrounds', 'getPreset').getPreset(r.params.family, r.params.preset)
  })),
  row(ANY, '/playgrounds/build', async (c, r) => ({
    block: await c.seams.need('playgrounds', 'buildInstance').buildInstance(r.body.familyId, r.body.params ?? {}, r.body.domId)
  })),
  row(ANY, '/playgrounds/suggest', engine('suggestInteractive', withProfile)),
  row(ANY, '/playgrounds/tweak', engine('tweakInteractive', withProfile)),
  row(ANY, '/playgrounds/invent', engine('inventInteractive', withProfile)),
  row(ANY, '/figures', async c => ({ families: await c.seams.need('figures', 'listFamilies').listFamilies() })),
  row(ANY, '/figures/stencils', async c => ({ stencils: await c.seams.need('stencils', 'listStencils').listStencils() })),
  row(ANY, '/figures/stickers', async c => ({ stickers: await c.seams.need('stickers', 'listStickers').listStickers() })),
  row(ANY, '/figures/sticker', engine('generateSticker', withProfile)),
  row(ANY, '/figures/build', async (c, r) => {
    const animation = r.body.animate || 'draw'
    const built = await c.seams.need('figures', 'build').build(r.body.familyId, r.body.params ?? {}, { animate: animation })
    return { block: { type: 'figure', svg: built?.svg, animation } }
  }),
  row(ANY, '/figures/suggest', engine('suggestFigure', withProfile)),
  row(ANY, '/figures/tweak', engine('tweakFigure', withProfile)),
  row(ANY, '/figures/invent', engine('inventFigure', withProfile)),
  row(ANY, '/figures/vectorise', engine('vectoriseSketch', withProfile)),
  row(ANY, '/figures/label-suggest', engine('suggestLabels', withProfile)),

  // Writing engines.
  row(ANY, '/citations/format', engine('formatCitation')),
  row(ANY, '/goblin', engine('goblinMode', withProfile)),
  row(ANY, '/editor/pass', engine('editorPass', withProfile)),
  row(ANY, '/social/repurpose', engine('repurposeThread', withProfile)),
  row(ANY, '/ai/draft', draftRoute),
  row(ANY, '/ai/social-pack', engine('socialPack', withProfile)),
  row(ANY, '/ai/structure', engine('structureNotes', withProfile)),
  row(ANY, '/ai/alt-text', engine('altText')),
  row(ANY, '/ai/seo', engine('seoSuggest', withProfile)),
  row(ANY, '/ai/rewrite', engine('rewriteText', withProfile)),
  row(ANY, '/ai/generate-image', engine('genImage')),
  row(ANY, '/ai/read-document', engine('importDocument')),
  row(ANY, '/draft', draftRoute),

  // Preview, checks and import.
  row(ANY, '/posts/:slug/preview', (c, r) => ({
    html: c.blocks.renderPreviewHtml(Array.isArray(r.body.doc?.blocks) ? r.body.doc.blocks : [], { slug: slugOf(r) })
  })),
  row(ANY, '/posts/:slug/check', (c, r) => check(c, r.body.doc, r.body.meta, slugOf(r))),
  // POST only: with any method this row would answer GET, PUT and DELETE of
  // the post whose slug is "lint" with a lint result and never reach that post.
  row('POST', '/posts/lint', (c, r) => lint(c, r, r.body.slug || 'post')),
  row(ANY, '/posts/:slug/lint', (c, r) => lint(c, r, slugOf(r))),
  row(ANY, '/md-to-blocks', (c, r) => c.blocks.blocksFromMarkdown(typeof r.body.markdown === 'string' ? r.body.markdown : '')),

  // Media: only the repository's images are served here; video goes to the author's own storage.
  row(ANY, '/media/images', async c => ({ groups: await c.posts.listMediaImages() })),
  row(ANY, '/video/*', videoLocalOnly),
  row(ANY, '/media/*', videoLocalOnly),

  // Posts.
  row('GET', '/posts', c => c.posts.listPosts()),
  row(ANY, '/topics', c => c.posts.getTopics()),
  row(ANY, '/slug', (c, r) => c.posts.suggestSlug(r.query.title || 'untitled')),
  row(ANY, '/templates', c => c.templates.list()),
  row('GET', '/posts/:slug', (c, r) => c.posts.getPost(slugOf(r))),
  row('PUT', '/posts/:slug', (c, r) => c.posts.updatePost(slugOf(r), r.body)),
  row('GET', '/posts/:slug/blocks', (c, r) => c.blockDrafts.read(slugOf(r))),
  row('PUT', '/posts/:slug/blocks', (c, r) => c.blockDrafts.save(slugOf(r), r.body)),
  row('DELETE', '/posts/:slug/blocks', (c, r) => c.blockDrafts.discard(slugOf(r))),
  row(ANY, '/posts/:slug/publish', (c, r) => c.blockDrafts.publish(slugOf(r), r.body)),
  row('GET', '/posts/:slug/versions', (c, r) => c.records.listVersions(slugOf(r))),
  row('POST', '/posts/:slug/versions', (c, r) => c.records.createVersion(slugOf(r), r.body)),
  row(ANY, '/posts/:slug/republish', (c, r) => c.posts.republishPost(slugOf(r))),
  row(ANY, '/posts/:slug/takedown', (c, r) => c.posts.takedownPost(slugOf(r))),
  row(ANY, '/posts/:slug/duplicate', (c, r) => c.posts.duplicatePost(slugOf(r))),
  row('DELETE', '/posts/:slug', (c, r) => c.posts.deletePost(slugOf(r))),
  row('GET', '/posts/:slug/photos', () => []),
  row(ANY, '/expand', expandRoute),

  // Writing partner.
  row(ANY, '/partner/turn', (c, r) => c.conversations.partnerTurn(r.body)),
  row(ANY, '/partner/:id/revert', (c, r) => c.conversations.revertPartner(r.params.id, r.body)),
  row(ANY, '/partner/:id/publish', (c, r) => c.conversations.publishPartner(r.params.id)),
  row('GET', '/partner/:id', (c, r) => c.conversations.readPartner(r.params.id)),

  // Ideas and social drafts.
  row('GET', '/ideas', c => c.records.listIdeas()),
  row('POST', '/ideas', (c, r) => c.records.createIdea(r.body)),
  row('PUT', '/ideas/:id', (c, r) => c.records.updateIdea(r.params.id, r.body)),
  row('DELETE', '/ideas/:id', (c, r) => c.records.deleteIdea(r.params.id)),
  row('GET', '/drafts', c => c.records.listSocialDrafts()),
  row('POST', '/drafts', (c, r) => c.records.createSocialDraft(r.body)),
  row('PUT', '/drafts/:id', (c, r) => c.records.replaceSocialDraft(r.params.id, r.body)),
  row('DELETE', '/drafts/:id', (c, r) => c.records.deleteSocialDraft(r.params.id)),

  // Compose-bar conversations.
  row('POST', '/thread/turn', (c, r) => c.conversations.composeAnswer(r.body)),
  row('GET', '/thread/:id', (c, r) => c.conversations.readThread(r.params.id)),
  row('PUT', '/thread/:id', (c, r) => c.conversations.writeThread(r.params.id, r.body)),
  row('DELETE', '/thread/:id', (c, r) => c.conversations.deleteThread(r.params.id)),

  // Saved drawing shapes.
  row('GET', '/figures/shapes', c => c.records.listShapes()),
  row('POST', '/figures/shapes', (c, r) => c.records.createShape(r.body)),
  row('DELETE', '/figures/shapes/:id', (c, r) => c.records.deleteShape(r.params.id)),

  // Settings.
  row('GET', '/settings/ai/models', (c, r) => c.aiSettings.models(r.query)),
  row('GET', '/settings/ai/latest-model', (c, r) => c.aiSettings.latestModel(r.query)),
  row('GET', '/settings/ai', c => c.aiSettings.status()),
  row('PUT', '/settings/ai', (c, r) => c.aiSettings.save(r.body)),
  row(ANY, '/settings/profile', (c, r) => c.aiSettings.profile(r.method, r.body)),
  row(ANY, '/settings/site', async (c, r) => {
    if (r.method !== 'PUT') return getSiteConfig(c.gh)
    const { commit } = await putSiteConfig(c.gh, r.body.data, r.body.sha)
    return { ok: true, commit }
  }),
  row(ANY, '/settings/topics', async (c, r) => {
    if (r.method !== 'PUT') return getTopicsConfig(c.gh)
    const { commit } = await putTopicsConfig(c.gh, r.body.data, r.body.sha)
    return { ok: true, commit }
  })
])
