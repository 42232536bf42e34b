// Static files kept in public/ land at the same URL paths.
import path from 'node:path'

export default async function copyPublic (ctx) {
  await ctx.copyTree(path.join(ctx.root, 'public'), '/')
}
