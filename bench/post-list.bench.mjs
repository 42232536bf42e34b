// Requests of the post list (what opening a new post and every pre-publish
// check ask for) in a blog of 62 posts, counted against the fake GitHub with a
// fixed delay on every answer: the first list, the same list again, and the
// list after one post changed. Prints a table; never fails on a time.
import { performance } from 'node:perf_hooks'
import { makeGithub } from '../src/core/repo/github.js'
import { makePosts } from '../src/core/repo/posts.js'
import { makeFakeGithub } from '../tests/fakes/github.js'

const POSTS = 62
const LATENCY_MS = 150
// Before the list kept its rows, every list read every post file.
const BEFORE_REQUESTS = POSTS + 1

const fake = makeFakeGithub()
fake.addUser({ login: 'ada', token: 't' })
const files = {}
for (let i = 0; i < POSTS; i++) files[`src/content/blog/post-${i}.md`] = `---\ntitle: "Post ${i}"\ndate: 2024-01-${String(1 + (i % 28)).padStart(2, '0')}\ntags: ["notes"]\n---\n\nBody ${i}.\n`
fake.addRepo({ owner: 'ada', name: 'blog', files })
const gh = makeGithub({ owner: 'ada', repo: 'blog', token: 't' }, fake.fetch)
const posts = makePosts(gh)
// The first request loads the fetch machinery; keep that out of the rows.
await gh.whoami()
fake.delayEach(() => LATENCY_MS)

async function row (name, before) {
  fake.clearRequests()
  const rate = fake.state.rate.remaining
  const t0 = performance.now()
  await posts.listPosts()
  const ms = performance.now() - t0
  const requests = fake.requests.length
  const notModified = fake.requests.filter(r => r.status === 304).length
  return { name, requests, notModified, spent: rate - fake.state.rate.remaining, ms, before }
}

const rows = [await row('first list of the session', BEFORE_REQUESTS), await row('the same list again', BEFORE_REQUESTS)]
fake.writeFiles('ada', 'blog', { 'src/content/blog/post-7.md': '---\ntitle: "Post seven"\ndate: 2024-02-01\n---\n' })
rows.push(await row('after one post changed', BEFORE_REQUESTS))
await gh.commitMany([{ path: 'src/content/blog/post-new.md', content: '---\ntitle: New\ndate: 2024-03-01\n---\n' }], 'studio: publish post-new')
rows.push(await row('after our own commit', BEFORE_REQUESTS))

console.log(`listPosts over ${POSTS} posts at ${LATENCY_MS} ms per answer`)
console.log(['case'.padEnd(28), 'requests', 'before', '304s', 'rate spent', 'ms'].join(' | '))
for (const r of rows) {
  console.log([r.name.padEnd(28), String(r.requests).padStart(8), String(r.before).padStart(6), String(r.notModified).padStart(4), String(r.spent).padStart(10), r.ms.toFixed(0).padStart(6)].join(' | '))
}
