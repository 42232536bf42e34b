// A post's unpublished editor state: the block draft on this device, with the
// published post as the fallback when there is none.
import { makeError } from '../core/errors.js'
import { requireDoc } from './record-helpers.js'

/** The block-draft routes over the storage object and the post operations. */
export function makeBlockDrafts ({ storage, posts, now }) {
  return {
    async read (slug) {
      const draft = await storage.get('blockdrafts', slug)
      if (draft) {
        // The draft is what the author needs; the published date is only a label.
        const published = await Promise.resolve().then(() => posts.getPost(slug)).catch(() => null)
        return {
          source: 'draft',
          doc: draft.doc,
          data: draft.meta || {},
          draftSavedAt: draft.savedAt || null,
          publishedAt: published?.data?.date || null
        }
      }
      const blocks = await posts.getPostBlocks(slug)
      if (!blocks) {
        throw makeError({ status: 404, code: 'NOT_FOUND', message: `There is no draft or published post “${slug}”.` })
      }
      return blocks
    },

    async save (slug, body) {
      requireDoc(body.doc, 'draft')
      await storage.put('blockdrafts', { id: slug, doc: body.doc, meta: body.meta, savedAt: now().toISOString() })
      return { slug, saved: true }
    },

    async discard (slug) {
      await storage.del('blockdrafts', slug)
      return { slug, discarded: true }
    },

    async publish (slug, body) {
      const result = await posts.publishBlocks(slug, body.doc, body.meta ?? {})
      // The commit has landed: a draft we fail to remove only shadows an
      // identical published post, while an error here would tell the author
      // the publish failed and invite a second one.
      try {
        await storage.del('blockdrafts', slug)
      } catch {}
      return result
    }
  }
}
