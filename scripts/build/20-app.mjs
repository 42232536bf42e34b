// The studio page: app/index.html with the build settings filled in, and the
// page module app/main.js bundled to /app/main.js.
import * as esbuild from 'esbuild'
import fs from 'node:fs/promises'
import path from 'node:path'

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

  const out = await esbuild.build({
    entryPoints: [path.join(ctx.root, 'app/main.js')],
    bundle: true,
    format: 'esm',
    target: 'es2022',
    write: false,
    legalComments: 'none',
    logLevel: 'warning'
  })
  await ctx.emit('/app/main.js', out.outputFiles[0].contents)
}
