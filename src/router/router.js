// The in-page local API: the interface asks for data as if it talked to a
// REST server, and this function answers from the core's modules and the
// local record database.
import { makeError } from '../shared/errors.js'
import { renderPreviewHtml } from '../core/post/preview.js'
import { blocksFromMarkdown, rawDocFromMarkdown } from '../core/post/markdown-import.js'
import { checkDoc, lintResult } from '../core/post/prepublish.js'
import { makeTemplates } from '../core/post/templates.js'
import { makeSeams, SLOT_NAMES } from '../seams/slots.js'
import { parseRequest } from './parse.js'
import { ROUTES, matchRoute } from './routes.js'
import { makeIds, platformUuid } from './record-helpers.js'
import { makeLocalRecords } from './local-records.js'
import { makeBlockDrafts } from './block-drafts.js'
import { makeAiSettings } from './ai-settings.js'
import { makeConversations } from './conversations.js'
import { makePostReads } from './post-reads.js'

/** Dependencies every route table needs. */
export const REQUIRED_DEPENDENCIES = Object.freeze(['posts', 'storage', 'config', 'gh'])
/** Pure core modules, defaulting to this build's own. */
export const LOCAL_DEPENDENCIES = Object.freeze(['blocks', 'prepublish', 'templates'])

const KNOWN_DEPENDENCIES = new Set([...REQUIRED_DEPENDENCIES, ...LOCAL_DEPENDENCIES, ...SLOT_NAMES])

const DEFAULT_BLOCKS = Object.freeze({ renderPreviewHtml, blocksFromMarkdown, rawDocFromMarkdown })
const DEFAULT_PREPUBLISH = Object.freeze({ checkDoc, lintResult })

function checkDependencies (deps) {
  for (const name of Object.keys(deps)) {
    if (!KNOWN_DEPENDENCIES.has(name)) {
      throw makeError({ code: 'UNKNOWN_DEPENDENCY', message: `makeRouter has no dependency named “${name}”.` })
    }
  }
  for (const name of REQUIRED_DEPENDENCIES) {
    if (!deps[name]) throw makeError({ code: 'MISSING_DEPENDENCY', message: `makeRouter needs the “${name}” dependency.` })
  }
}

/**
 * Builds one route table and returns its `api(rawPath, {method, body})`,
 * which resolves to the route's result (plain data) or rejects with an error
 * carrying `status` (and often `code`): 404 "not found: <path>" for a call no
 * route answers, 503 for video and for features whose slot is empty, and the
 * called module's own error otherwise.
 *
 * `deps`: {posts, storage, config, gh} (required); {blocks, prepublish,
 * templates} (default: the core's own); and the feature slots {ai, studio,
 * partner, thread, playgrounds, figures, stencils, stickers}, each optional.
 * `options.now` gives the current Date and `options.randomUUID` record ids
 * (null: ids fall back to the time).
 */
export function makeRouter (deps = {}, { now = () => new Date(), randomUUID = platformUuid() } = {}) {
  checkDependencies(deps)
  const { posts, storage, config, gh } = deps
  const seams = makeSeams(Object.fromEntries(SLOT_NAMES.filter(name => name in deps).map(name => [name, deps[name]])))
  const newId = makeIds({ now, randomUUID })

  const ctx = Object.freeze({
    posts,
    storage,
    config,
    gh,
    seams,
    blocks: deps.blocks || DEFAULT_BLOCKS,
    prepublish: deps.prepublish || DEFAULT_PREPUBLISH,
    templates: deps.templates || makeTemplates(),
    records: makeLocalRecords({ storage, now, newId }),
    blockDrafts: makeBlockDrafts({ storage, posts, now }),
    aiSettings: makeAiSettings({ config, seams }),
    conversations: makeConversations({ storage, posts, config, seams, now }),
    postReads: makePostReads(posts)
  })

  return async function api (rawPath, options) {
    const req = parseRequest(rawPath, options)
    const hit = matchRoute(ROUTES, req.method, req.segments)
    if (!hit) throw makeError({ status: 404, code: 'NOT_FOUND', message: `not found: ${req.rawPath}` })
    return hit.route.run(ctx, { ...req, params: hit.params })
  }
}
