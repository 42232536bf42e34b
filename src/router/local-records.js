// The records that live only on this device: version snapshots, ideas,
// social drafts and saved shapes. Every ordering is a text comparison, as the
// interface sorts them too, so a list never reorders on the way to the screen.
import { byTextDescending, requireDoc } from './record-helpers.js'
import { compareSnapshots, snapshotSeq as seqOf } from '../shared/record-order.js'

export { compareSnapshots }

/** Snapshots kept per post; the oldest beyond this are removed. */
export const SNAPSHOT_LIMIT = 20

const ideaOrder = byTextDescending(idea => idea?.createdAt || idea?.id)
const idOrder = byTextDescending(record => record?.id)

const trimmedText = value => String(value ?? '').trim()

/**
 * The local-record routes over a storage object. `now` gives the current
 * Date and `newId(prefix, fallbackSuffix)` makes record ids.
 */
export function makeLocalRecords ({ storage, now, newId }) {
  const stamp = () => now().toISOString()

  async function snapshotsOf (slug) {
    const all = await storage.all('versions')
    return all.filter(v => v && v.slug === slug)
  }

  return {
    async listVersions (slug) {
      return { versions: (await snapshotsOf(slug)).sort(compareSnapshots) }
    },

    async createVersion (slug, body) {
      requireDoc(body.doc, 'snapshot')
      const mine = await snapshotsOf(slug)
      const seq = mine.reduce((max, v) => Math.max(max, seqOf(v)), 0) + 1
      const snap = {
        id: newId(`v-${slug}-`, `-${seq}`),
        slug,
        ts: stamp(),
        seq,
        label: typeof body.label === 'string' && body.label !== '' ? body.label : 'Snapshot',
        doc: body.doc,
        meta: body.meta ?? {}
      }
      await storage.put('versions', snap)
      const stale = [...mine, snap].sort(compareSnapshots).slice(SNAPSHOT_LIMIT)
      for (const old of stale) await storage.del('versions', old.id)
      return snap
    },

    async listIdeas () {
      return (await storage.all('ideas')).sort(ideaOrder)
    },

    async createIdea (body) {
      const idea = {
        id: newId('i-'),
        text: trimmedText(body.text),
        tags: Array.isArray(body.tags) ? body.tags : [],
        createdAt: body.createdAt || stamp()
      }
      return storage.put('ideas', idea)
    },

    // Overlays the body on the stored idea; an unknown id is created.
    async updateIdea (id, body) {
      const stored = (await storage.get('ideas', id)) || { id }
      const idea = { ...stored, ...body, id }
      if (idea.text !== undefined) idea.text = trimmedText(idea.text)
      if (!Array.isArray(idea.tags)) idea.tags = []
      return storage.put('ideas', idea)
    },

    async deleteIdea (id) {
      await storage.del('ideas', id)
      return { deleted: id }
    },

    async listSocialDrafts () {
      return (await storage.all('drafts')).sort(idOrder)
    },

    async createSocialDraft (body) {
      return storage.put('drafts', { id: newId('d-'), ...body })
    },

    async replaceSocialDraft (id, body) {
      return storage.put('drafts', { id, ...body })
    },

    async deleteSocialDraft (id) {
      await storage.del('drafts', id)
      return { deleted: id }
    },

    async listShapes () {
      return { shapes: (await storage.all('shapes')).sort(idOrder) }
    },

    async createShape (body) {
      const shape = { id: newId('s-'), name: body.name || 'Shape', viewBox: body.viewBox, strokes: body.strokes }
      return storage.put('shapes', shape)
    },

    async deleteShape (id) {
      await storage.del('shapes', id)
      return { deleted: id }
    }
  }
}
