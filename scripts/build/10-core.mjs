// The core: src/ bundled into one module, /studio.js.
import * as esbuild from 'esbuild'
import path from 'node:path'

export default async function buildCore (ctx) {
  const out = await esbuild.build({
    entryPoints: [path.join(ctx.root, 'src/index.js')],
    bundle: true,
    format: 'esm',
    target: 'es2022',
    write: false,
    legalComments: 'none',
    logLevel: 'warning'
  })
  await ctx.emit('/studio.js', out.outputFiles[0].contents)
}
