// Serves the built asset tree the way the hosted web origin does: the same
// lookup order as the shell's asset server, and the policy on every HTML answer.
import http from 'node:http'
import fs from 'node:fs/promises'
import path from 'node:path'
import { contentSecurityPolicy } from './policy.mjs'

export const CONTENT_TYPES = Object.freeze({
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml',
  '.wasm': 'application/wasm',
  '.onnx': 'application/octet-stream',
  '.mp4': 'video/mp4',
  '.webm': 'video/webm'
})

export function contentTypeFor (file) {
  return CONTENT_TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream'
}

/** Candidate keys for a request path, in the order the asset server tries them. */
export function candidateKeys (urlPath) {
  let p
  try { p = decodeURIComponent(urlPath.split(/[?#]/)[0]) } catch { return [] }
  p = p.replace(/\/+$/, '')
  if (p === '') return ['/index.html']
  return [p, p + '.html', p + '/index.html', '/index.html']
}

async function findFile (root, urlPath) {
  for (const key of candidateKeys(urlPath)) {
    const file = path.resolve(root, '.' + key)
    // A decoded "%2e%2e" must not walk out of the tree.
    if (file !== root && !file.startsWith(root + path.sep)) continue
    try {
      const st = await fs.stat(file)
      if (st.isFile()) return file
    } catch {}
  }
  return null
}

/**
 * Start a server over `root`. Resolves to {server, port, url, close()}.
 * `route(req, res)` may answer a request first (tests mount fakes there); it
 * returns true when it did.
 */
export async function startStaticServer ({ root, port = 0, host = '127.0.0.1', route } = {}) {
  const absRoot = path.resolve(root)
  const policy = contentSecurityPolicy()
  const server = http.createServer(async (req, res) => {
    try {
      if (route && await route(req, res)) return
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        res.writeHead(405, { Allow: 'GET, HEAD' }).end()
        return
      }
      const file = await findFile(absRoot, new URL(req.url, 'http://x').pathname)
      if (!file) {
        res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found')
        return
      }
      const type = contentTypeFor(file)
      const headers = { 'Content-Type': type, 'Cache-Control': 'no-cache' }
      if (type.startsWith('text/html')) headers['Content-Security-Policy'] = policy
      const body = await fs.readFile(file)
      res.writeHead(200, headers).end(req.method === 'HEAD' ? undefined : body)
    } catch (err) {
      if (!res.headersSent) res.writeHead(500, { 'Content-Type': 'text/plain; charset=utf-8' })
      res.end(String(err && err.message))
    }
  })
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, host, resolve)
  })
  const actual = server.address().port
  return {
    server,
    port: actual,
    url: `http://${host}:${actual}`,
    close: () => new Promise(resolve => { server.closeAllConnections?.(); server.close(() => resolve()) })
  }
}
