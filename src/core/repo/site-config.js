// The blog's own configuration files in its repository: src/data/site.json and
// src/data/topics.json. Every writer sends the whole object back, so fields the
// studio does not know survive a save.
import { makeError } from '../../shared/errors.js'

export const SITE_PATH = 'src/data/site.json'
export const TOPICS_PATH = 'src/data/topics.json'
export const CNAME_PATH = 'public/CNAME'

export const SITE_COMMIT_MESSAGE = 'studio: update site settings'
export const TOPICS_COMMIT_MESSAGE = 'studio: update topics'

const isObject = v => v !== null && typeof v === 'object' && !Array.isArray(v)

/** The file format both files share: two-space JSON and one line feed. */
export const configFileText = data => JSON.stringify(data, null, 2) + '\n'

// A hand-edited file may start with a byte-order mark, which JSON.parse refuses.
const parseConfig = text => JSON.parse(String(text).replace(/^\uFEFF/, ''))

// A file of the wrong shape must fail the read: a form shown empty over it
// would save that emptiness over the author's real configuration.
const wrongShape = (path, what) => makeError({
  status: 422,
  code: 'CONFIG_SHAPE',
  message: `${path} does not hold ${what} — fix the file on GitHub, then reload.`
})

/** {data, sha} of site.json; an absent file reads as {data: {nav: [], core: ''}, sha: null}. */
export async function getSiteConfig (gh) {
  const file = await gh.getFile(SITE_PATH)
  const data = file ? parseConfig(file.content) : {}
  if (!isObject(data)) throw wrongShape(SITE_PATH, 'a JSON object')
  if (!Array.isArray(data.nav)) data.nav = []
  if (typeof data.core !== 'string') data.core = ''
  return { data, sha: file ? file.sha : null }
}

/** Write site.json whole; `sha` guards against overwriting a newer file. {commit}. */
export async function putSiteConfig (gh, data, sha) {
  if (!isObject(data)) throw makeError({ status: 400, code: 'CONFIG_SHAPE', message: 'Site settings must be an object.' })
  return gh.putFile(SITE_PATH, configFileText(data), SITE_COMMIT_MESSAGE, sha || undefined)
}

/** {data: the topic list, sha}; an absent file reads as {data: [], sha: null}. */
export async function getTopicsConfig (gh) {
  const file = await gh.getFile(TOPICS_PATH)
  const data = file ? parseConfig(file.content) : []
  if (!Array.isArray(data)) throw wrongShape(TOPICS_PATH, 'a JSON list')
  return { data, sha: file ? file.sha : null }
}

/** Write topics.json whole; {commit}. */
export async function putTopicsConfig (gh, data, sha) {
  if (!Array.isArray(data)) throw makeError({ status: 400, code: 'CONFIG_SHAPE', message: 'Topics must be a list.' })
  return gh.putFile(TOPICS_PATH, configFileText(data), TOPICS_COMMIT_MESSAGE, sha || undefined)
}
