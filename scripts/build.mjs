// Builds the asset tree in dist/, laid out exactly as the URL paths. Each step
// lives in scripts/build/ and receives the same context; files are written only
// when their bytes change, so the shell's asset packer can skip an unchanged tree.
import fs from 'node:fs/promises'
import path from 'node:path'
import { pathToFileURL } from 'node:url'
import { makeBuildContext } from './build/context.mjs'

const ctx = makeBuildContext()
const stepsDir = path.join(ctx.root, 'scripts', 'build')
// Steps run in name order; the number prefix fixes it.
const steps = (await fs.readdir(stepsDir)).filter(f => /^\d\d-.*\.mjs$/.test(f)).sort()
for (const step of steps) {
  const mod = await import(pathToFileURL(path.join(stepsDir, step)).href)
  await mod.default(ctx)
}
const removed = await ctx.pruneStale()
console.log(`built dist/ (${ctx.written.size} files${removed ? `, ${removed} stale removed` : ''})`)
