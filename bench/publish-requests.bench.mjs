// Requests and round trips of one publish: a post file, its block sidecar and
// ten images committed as one commit, counted against the fake GitHub. The floor
// is one round trip per step of the Git data interface (blobs, head, head
// commit, tree, commit, branch update). The same publish is also timed with a
// fixed delay on every answer, which shows the round trips a real network
// would cost (bounded blob uploads come in waves); its images are small, so
// the time is the network's, not the fake's. Prints a table; never fails
// on a time.
import { performance } from 'node:perf_hooks'
import { makeGithub, BLOB_CONCURRENCY, INLINE_TEXT_BYTES } from '../src/core/repo/github.js'
import { makeFakeGithub } from '../tests/fakes/github.js'

const IMAGES = 10
const IMAGE_BYTES = 200 * 1024
const RUNS = 20
const GIT_DATA_STEPS = 6
const LATENCY_MS = 200
const LATENCY_RUNS = 3
// The client before blobs were sent together and small text rode in the tree:
// one round trip per file above the floor (measured with this benchmark).
const BEFORE = { 'publish, 12 files': 17, 'publish after one conflict': 22 }

function makeChanges (slug, imageBytes) {
  const image = i => Buffer.alloc(imageBytes, i).toString('base64')
  return [
    { path: `src/content/blog/${slug}.md`, content: `---\ntitle: ${slug}\n---\n\nBody of ${slug}.\n` },
    { path: `src/content/blog/_blocks/${slug}.json`, content: JSON.stringify({ version: 1, blocks: [] }) },
    ...Array.from({ length: IMAGES }, (_, i) => ({ path: `public/images/posts/${slug}/img-${i}.jpg`, base64: image(i) }))
  ]
}

async function measure ({ conflicts }, { runs = RUNS, latency = 0, imageBytes = IMAGE_BYTES } = {}) {
  const rows = []
  for (let run = 0; run < runs; run++) {
    const fake = makeFakeGithub()
    fake.addUser({ login: 'ada', token: 't' })
    fake.addRepo({ owner: 'ada', name: 'blog', files: { 'README.md': 'r' } })
    const gh = makeGithub({ owner: 'ada', repo: 'blog', token: 't' }, fake.fetch)
    if (latency) fake.delayEach(() => latency)
    let raced = 0
    fake.onRequest(r => {
      if (r.method === 'PATCH' && raced < conflicts) fake.writeFiles('ada', 'blog', { [`other-${raced++}.md`]: 'x' })
    })
    const changes = makeChanges(`post-${run}`, imageBytes)
    fake.clearRequests()
    const t0 = performance.now()
    await gh.commitMany(changes, `studio: publish post-${run}`)
    const ms = performance.now() - t0
    const sent = fake.requests.reduce((n, r) => n + (r.body ? JSON.stringify(r.body).length : 0), 0)
    rows.push({ requests: fake.requests.length, roundTrips: fake.roundTrips(), sent, ms })
  }
  const median = key => rows.map(r => r[key]).sort((a, b) => a - b)[Math.floor(rows.length / 2)]
  return { requests: median('requests'), roundTrips: median('roundTrips'), sent: median('sent'), ms: median('ms') }
}

const scenarios = [
  ['publish, 12 files', { conflicts: 0 }, GIT_DATA_STEPS],
  ['publish after one conflict', { conflicts: 1 }, GIT_DATA_STEPS + 5]
]

console.log(`commitMany of a post, its sidecar and ${IMAGES} images of ${IMAGE_BYTES / 1024} KiB (median of ${RUNS} runs; at ${LATENCY_MS} ms per answer, median of ${LATENCY_RUNS})`)
console.log(['scenario'.padEnd(30), 'requests', 'round trips', 'before', 'floor', 'KiB sent', 'ms in-process', `ms at ${LATENCY_MS} ms`, 'latency round trips'].join(' | '))
// The first request loads the fetch machinery; keep that out of the rows.
await measure({ conflicts: 0 }, { runs: 1, imageBytes: 1024 })
for (const [name, options, floor] of scenarios) {
  const r = await measure(options)
  const slow = await measure(options, { runs: LATENCY_RUNS, latency: LATENCY_MS, imageBytes: 1024 })
  console.log([
    name.padEnd(30), String(r.requests).padStart(8), String(r.roundTrips).padStart(11), String(BEFORE[name]).padStart(6), String(floor).padStart(5),
    String(Math.round(r.sent / 1024)).padStart(8), r.ms.toFixed(1).padStart(13), slow.ms.toFixed(0).padStart(`ms at ${LATENCY_MS} ms`.length),
    (slow.ms / LATENCY_MS).toFixed(1).padStart(19)
  ].join(' | '))
}
console.log(`Blobs upload ${BLOB_CONCURRENCY} at a time while the head is read; text files up to ${INLINE_TEXT_BYTES / 1024} KiB travel inside the tree.`)
