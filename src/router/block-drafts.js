// A post's unpublished editor state: the block draft on this device, with the
// published post as the fallback when there is none.
import { makeError } from '../shared/errors.js'
import { requireDoc } from './record-helpers.js'

/** The device's one slot for a post without a title: it names no file in the repository. */
export const PROVISIONAL_ID = '__untitled__'

// A write stamp {tab, post, edits, at}: which page wrote a draft, for which
// post opened there, after how many of the page's edits, and when
// (milliseconds). Edits only grow within a page, so of two writes from one
// page the one with more edits is the newer, whatever order the two land in.
function stampOf (value) {
  if (!value || typeof value !== 'object') return null
  const { tab, post, edits, at } = value
  if (typeof tab !== 'string' || tab === '' || !Number.isFinite(edits)) return null
  const stamp = { tab, edits }
  if (typeof post === 'string' && post !== '') stamp.post = post
  if (Number.isFinite(at)) stamp.at = at
  return stamp
}

const sameTab = (a, b) => Boolean(a && b && a.tab === b.tab)
const savedMs = record => Date.parse(record?.savedAt)

// Why a stamped write must not replace `current`, or null when it may:
// "newer" when the stored draft holds later work, "taken" when a claim of a
// free slot finds another post's draft there (from this page or another).
function refusalOf (current, stamp, { claim, rescue }) {
  if (!current) return null
  const stored = stampOf(current.stamp)
  if (claim && !(stored?.post && stored.post === stamp.post)) return 'taken'
  if (sameTab(stored, stamp)) return stored.edits > stamp.edits ? 'newer' : null
  // A rescued write is replayed later: a draft saved since it was taken wins.
  if (rescue && !(savedMs(current) < stamp.at)) return 'newer'
  return null
}

// Whether a commit of the page's work up to `stamp`, started at `started`,
// covers the stored draft: never delete work newer than what was committed.
function coveredBy (current, stamp, started) {
  const stored = stampOf(current.stamp)
  if (stamp && sameTab(stored, stamp)) return stored.edits <= stamp.edits
  return !(savedMs(current) > started)
}

/** The block-draft routes over the storage object and the post operations. */
export function makeBlockDrafts ({ storage, posts, now }) {
  return {
    async read (slug) {
      const draft = await storage.get('blockdrafts', slug)
      // The untitled slot lives on this device only: GitHub is never asked about it.
      const local = slug === PROVISIONAL_ID
      if (draft) {
        // The draft is what the author needs; the published date is only a label.
        const published = local ? null : await Promise.resolve().then(() => posts.getPost(slug)).catch(() => null)
        return {
          source: 'draft',
          doc: draft.doc,
          data: draft.meta || {},
          draftSavedAt: draft.savedAt || null,
          publishedAt: published?.data?.date || null
        }
      }
      const blocks = local ? null : await posts.getPostBlocks(slug)
      if (!blocks) {
        throw makeError({ status: 404, code: 'NOT_FOUND', message: `There is no draft or published post “${slug}”.` })
      }
      return blocks
    },

    /**
     * Store {doc, meta}. With a `stamp` the write is decided against the stored
     * draft in one transaction: it never replaces later work of the same page;
     * `ifFree` claims the slot only when no other writer holds it; `rescue`
     * (work replayed after the page closed) yields to any draft saved since.
     * {slug, saved: true}, or {slug, saved: false, reason} when refused.
     */
    async save (slug, body) {
      requireDoc(body.doc, 'draft')
      const record = { id: slug, doc: body.doc, meta: body.meta, savedAt: now().toISOString() }
      const stamp = stampOf(body.stamp)
      if (!stamp) {
        await storage.put('blockdrafts', record)
        return { slug, saved: true }
      }
      const rules = { claim: body.ifFree === true, rescue: body.rescue === true }
      let reason = null
      await storage.update('blockdrafts', slug, current => {
        reason = refusalOf(current, stamp, rules)
        return reason ? undefined : { ...record, stamp }
      })
      return reason ? { slug, saved: false, reason } : { slug, saved: true }
    },

    async discard (slug) {
      await storage.del('blockdrafts', slug)
      return { slug, discarded: true }
    },

    async publish (slug, body) {
      const started = now().getTime()
      const stamp = stampOf(body.stamp)
      const result = await posts.publishBlocks(slug, body.doc, body.meta ?? {})
      // The commit has landed: a draft we fail to remove only shadows an
      // identical published post, while an error here would tell the author
      // the publish failed and invite a second one. A draft saved with work
      // typed while the commit ran is newer than the commit and stays.
      try {
        await storage.update('blockdrafts', slug, current => (current && coveredBy(current, stamp, started) ? null : undefined))
      } catch (err) {
        console.warn('The published post’s local draft could not be removed:', err)
      }
      return result
    }
  }
}
