// Requests and round trips of one publish: a post file, its block sidecar and
// ten images committed as one commit, counted against the fake GitHub. The floor
// is one round trip per step of the Git data interface (blobs, head, head
// commit, tree, commit, branch update). Prints a table; never fails on a time.
import { performance } from 'node:perf_hooks'
import { makeGithub } from '../src/core/repo/github.js'
import { makeFakeGithub } from '../tests/fakes/github.js'

const IMAGES = 10
const IMAGE_BYTES = 200 * 1024
const RUNS = 20
const GIT_DATA_STEPS = 6

function makeChanges (slug) {
  const image = i => Buffer.alloc(IMAGE_BYTES, i).toString('base64')
  return [
    { path: `src/content/blog/${slug}.md`, content: `---\ntitle: ${slug}\n---\n\nBody of ${slug}.\n` },
    { path: `src/content/blog/_blocks/${slug}.json`, content: JSON.stringify({ version: 1, blocks: [] }) },
    ...Array.from({ length: IMAGES }, (_, i) => ({ path: `public/images/posts/${slug}/img-${i}.jpg`, base64: image(i) }))
  ]
}

async function measure ({ conflicts }) {
  const rows = []
  for (let run = 0; run < RUNS; run++) {
    const fake = makeFakeGithub()
    fake.addUser({ login: 'ada', token: 't' })
    fake.addRepo({ owner: 'ada', name: 'blog', files: { 'README.md': 'r' } })
    const gh = makeGithub({ owner: 'ada', repo: 'blog', token: 't' }, fake.fetch)
    let raced = 0
    fake.onRequest(r => {
      if (r.method === 'PATCH' && raced < conflicts) fake.writeFiles('ada', 'blog', { [`other-${raced++}.md`]: 'x' })
    })
    const changes = makeChanges(`post-${run}`)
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

console.log(`commitMany of a post, its sidecar and ${IMAGES} images of ${IMAGE_BYTES / 1024} KiB (median of ${RUNS} runs)`)
console.log(['scenario'.padEnd(30), 'requests', 'round trips', 'floor', 'KiB sent', 'ms in-process'].join(' | '))
for (const [name, options, floor] of scenarios) {
  const r = await measure(options)
  console.log([name.padEnd(30), String(r.requests).padStart(8), String(r.roundTrips).padStart(11), String(floor).padStart(5), String(Math.round(r.sent / 1024)).padStart(8), r.ms.toFixed(1).padStart(13)].join(' | '))
}
console.log('Blobs are sent one after the other, so each file costs a round trip above the floor.')
