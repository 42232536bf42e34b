// `make serve`: the studio as the hosted web app, from dist/ on 127.0.0.1.
import { startStaticServer } from './static-server.mjs'

const port = Number(process.env.PORT || 4173)
const { url } = await startStaticServer({ root: new URL('../dist', import.meta.url).pathname, port })
console.log(`Quirelle is served at ${url}/app/index.html (Ctrl+C to stop)`)
