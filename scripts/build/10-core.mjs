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
    logLevel: 'warning',
    // Build settings the core needs but the page head does not publish.
    define: {
      __QUIRELLE_HOSTED_ORIGIN__: JSON.stringify(ctx.settings.hostedOrigin),
      __QUIRELLE_DEFAULT_RELAY__: JSON.stringify(ctx.settings.relayBase)
    }
  })
  await ctx.emit('/studio.js', out.outputFiles[0].contents)
}
