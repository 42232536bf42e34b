export { makeRouter } from './router.js'
export { ROUTES, matchRoute, VIDEO_LOCAL_ONLY_MESSAGE } from './routes.js'
export { parseRequest } from './parse.js'
