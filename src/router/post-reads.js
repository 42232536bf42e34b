// Reads of the posts list that some routes lean on without depending on them:
// the known slugs of the checker and the voice samples of the drafting engines.

/** How many of the newest posts the drafting engines see as voice samples. */
export const VOICE_SAMPLE_COUNT = 2

async function readVoiceSamples (posts) {
  try {
    const rows = await posts.listPosts()
    const samples = []
    for (const row of (Array.isArray(rows) ? rows : []).slice(0, VOICE_SAMPLE_COUNT)) {
      const post = await posts.getPost(row.slug)
      if (post) samples.push({ title: post.data?.title ?? row.title ?? '', body: post.body ?? '' })
    }
    return samples
  } catch {
    return []
  }
}

/** Post-derived context for one route table; the voice samples are read once and kept. */
export function makePostReads (posts) {
  let voice = null
  return {
    /** [{title, body}] of the newest posts; [] when they cannot be read (also kept). */
    voiceSamples () {
      voice ??= readVoiceSamples(posts)
      return voice
    },
    /** The slugs of the posts list, or null when it cannot be listed (internal links then go unchecked). */
    async knownSlugs () {
      try {
        const rows = await posts.listPosts()
        return Array.isArray(rows) ? rows.map(row => row.slug) : null
      } catch {
        return null
      }
    }
  }
}
