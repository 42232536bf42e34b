// The slice of a GitHub client the page uses directly (the token check, the
// photo uploader's commit, the custom domain), as window.__studioGh.
import { makeGithub } from '../core/repo/github.js'
import { checkRepository } from '../core/repo/repo-check.js'

/**
 * {byok, getFile, commitMany, whoami, checkRepo, listTree, setPagesDomain,
 * getPages, repo()} over a new client of `config`'s GitHub settings.
 * `checkRepo()` resolves to {ok} or {ok: false, message} (what is wrong). `byok` is whether
 * the settings were complete when this was made; `repo()` reads them afresh.
 */
export function makeGithubSubset (config, request) {
  const gh = makeGithub(() => config.getGithub(), request)
  return Object.freeze({
    byok: config.isConfigured(),
    getFile: gh.getFile,
    commitMany: gh.commitMany,
    whoami: gh.whoami,
    checkRepo: () => checkRepository(gh),
    listTree: gh.listTree,
    setPagesDomain: gh.setPagesDomain.bind(gh),
    getPages: gh.getPages,
    repo () {
      const { owner, repo, branch } = config.getGithub()
      return { owner, repo, branch }
    }
  })
}
