// The built studio page whose page module also hands the editor's module
// surface to the caller as window.__editor, served under the page's policy;
// shared by the editor's browser tests and its benchmark.
import fs from 'node:fs/promises'
import path from 'node:path'
import * as esbuild from 'esbuild'
import { DIST } from './harness.js'
import { contentSecurityPolicy } from '../../scripts/policy.mjs'

const HERE = path.dirname(new URL(import.meta.url).pathname)
export const EDITOR_PAGE = '/app/editor-probe.html'
const PROBE = '/__test/editor-probe.js'

async function probeBundle () {
  const out = await esbuild.build({
    stdin: {
      contents: "import '../../app/main.js'\nimport * as editor from '../../app/editor/index.js'\nwindow.__editor = editor\n",
      resolveDir: HERE,
      loader: 'js'
    },
    bundle: true, format: 'esm', target: 'es2022', write: false, logLevel: 'error'
  })
  return out.outputFiles[0].text
}

/** A route answering the probe page and its module, then handing every other request to `next`. */
export function editorProbeRoute (next) {
  let bundle = null
  return async (req, res) => {
    const p = new URL(req.url, 'http://x').pathname
    if (p === PROBE) {
      bundle ??= probeBundle()
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(await bundle)
      return true
    }
    if (p === EDITOR_PAGE) {
      const html = await fs.readFile(path.join(DIST, 'app/index.html'), 'utf8')
      if (!html.includes('src="/app/main.js"')) throw new Error('the studio page no longer loads /app/main.js')
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': contentSecurityPolicy() })
        .end(html.replace('src="/app/main.js"', `src="${PROBE}"`))
      return true
    }
    return next ? next(req, res) : false
  }
}

/**
 * Runs in the page. The text and quote editors are later work; these
 * stand-ins follow their contract (an editable region that syncs its HTML,
 * hands keys to type-to-convert and pastes to the Markdown paste) so the
 * canvas's own handlers can be driven.
 */
export function installStandIns () {
  const E = window.__editor
  const prose = cls => block => {
    const ce = document.createElement('div')
    ce.className = cls
    ce.contentEditable = 'true'
    ce.innerHTML = block.html || ''
    ce.addEventListener('input', () => { block.html = ce.innerHTML; E.markDirty() })
    ce.addEventListener('keydown', e => E.maybeAutoformat(e, block, ce))
    ce.addEventListener('paste', e => E.maybeMdPaste(e, block, ce))
    ce.addEventListener('click', e => e.stopPropagation())
    return ce
  }
  E.registerBlockEditor('text', prose('be-ce'))
  E.registerBlockEditor('quote', prose('be-quote-ce'))
}
