// The studio page: app/index.html with the build settings filled in, and the
// page module app/main.js bundled to /app/main.js.
import * as esbuild from 'esbuild'
import fs from 'node:fs/promises'
import path from 'node:path'
import { checkPageImports } from './page-imports.mjs'

// Values land inside an inline script: "<" is escaped so no text can close it.
const jsValue = v => JSON.stringify(v).replace(/</g, '\\u003c')
const jsString = v => jsValue(String(v))

export default async function buildApp (ctx) {
  const s = ctx.settings
  const values = {
    GH_CLIENT_ID: jsString(s.ghClientId),
    RELAY_BASE: jsString(s.relayBase),
    BUILD: jsString(s.build),
    TEMPLATE: jsValue(s.template),
    HOSTED_ORIGIN: jsString(s.hostedOrigin)
  }
  const html = (await fs.readFile(path.join(ctx.root, 'app/index.html'), 'utf8'))
    .replace(/%%([A-Z_]+)%%/g, (m, name) => {
      if (!(name in values)) throw new Error(`app/index.html: unknown build setting ${m}`)
      return values[name]
    })
  await ctx.emit('/app/index.html', html)

  await ctx.emit('/app/main.js', await bundlePage(ctx.root, 'app/main.js'))
}

/**
 * The page bundle of `entry` (a path from `root`), refused with an error that
 * names the import chain when it pulls in the core beyond the shared helpers.
 */
export async function bundlePage (root, entry) {
  const out = await esbuild.build({
    entryPoints: [path.join(root, entry)],
    absWorkingDir: root,
    bundle: true,
    format: 'esm',
    target: 'es2022',
    write: false,
    metafile: true,
    legalComments: 'none',
    logLevel: 'warning'
  })
  checkPageImports(out.metafile, entry)
  return out.outputFiles[0].contents
}
