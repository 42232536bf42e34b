// The page stylesheet /app/main.css: the font faces, then app/styles/index.css
// with its @imports inlined in order. Asset URLs stay absolute paths of the
// asset tree, so the sheet works from the shell's origin and the hosted one.
import * as esbuild from 'esbuild'
import path from 'node:path'
import { fontFaceCss } from './40-fonts.mjs'

export default async function buildStyles (ctx) {
  const out = await esbuild.build({
    entryPoints: [path.join(ctx.root, 'app/styles/index.css')],
    bundle: true,
    write: false,
    outdir: path.join(ctx.dist, 'app'),
    external: ['/fonts/*', '/icons-sprite.svg', '/icons-ui.svg'],
    target: ['chrome110', 'safari16'],
    legalComments: 'none',
    logLevel: 'warning'
  })
  const css = out.outputFiles.find(f => f.path.endsWith('.css'))
  await ctx.emit('/app/main.css', fontFaceCss() + new TextDecoder().decode(css.contents))
}
