// Slugs that hold work kept only on this device: a post whose title has
// given it a slug has its block draft (and its conversation) stored under
// that slug before anything is published, so a second post of the same
// title must not be handed the same slug.

/** The one slot per device that holds a titleless post; never a post's slug. */
export const PROVISIONAL_SLOT = '__untitled__'

/**
 * The slugs of the local block drafts and conversations in `storage`, and
 * the provisional slot's name. Storage that cannot be listed counts as
 * holding nothing (the repository still decides), and says so in the log.
 */
export async function localSlugs (storage) {
  const taken = new Set([PROVISIONAL_SLOT])
  for (const store of ['blockdrafts', 'threads']) {
    let ids
    try {
      ids = typeof storage.keys === 'function' ? await storage.keys(store) : (await storage.all(store)).map(r => r.id)
    } catch (err) {
      console.warn(`The local ${store} could not be listed for the slug check:`, err)
      continue
    }
    for (const id of ids) if (typeof id === 'string') taken.add(id)
  }
  return taken
}
