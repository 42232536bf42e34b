// Whether the repository the studio is set to write to is really there: the
// repository itself, then its branch. Onboarding checks before it saves, and
// the Connect view says what is wrong with a connection saved earlier.

const name = ({ owner, repo }) => `${owner}/${repo}`

export const REPO_TEXTS = Object.freeze({
  checking: 'Checking your repo…',
  unreachable: 'Couldn’t reach GitHub to check your repo — check your connection, then try again.',
  noRepo: where => `GitHub has no repo “${name(where)}” that this token can open — check the owner and repo names, and that the token may use that repo.`,
  empty: where => `“${name(where)}” is empty — add a first file on GitHub (a README will do), then try again.`,
  noBranch: (where, defaultBranch) => `“${name(where)}” has no branch “${where.branch}”` +
    (defaultBranch ? ` — its default branch is “${defaultBranch}”.` : '.'),
  refused: (where, message) => `GitHub wouldn’t show “${name(where)}”${message ? `: ${message}` : '.'}`
})

/** What is wrong with `check` (a GitHub client's checkRepo answer) for {owner, repo, branch}, or "" when nothing is. */
export function repoProblem (check, where) {
  if (!check || check.repo !== true) return REPO_TEXTS.noRepo(where)
  if (check.empty) return REPO_TEXTS.empty(where)
  if (check.branch !== true) return REPO_TEXTS.noBranch(where, check.defaultBranch)
  return ''
}

/**
 * Check the repository of `gh` (a GitHub client with checkRepo and repo()).
 * Resolves to {ok: true} or {ok: false, message}; network failures are thrown
 * as they came, so the caller can say the connection is down.
 */
export async function checkRepository (gh) {
  const where = gh.repo()
  const message = repoProblem(await gh.checkRepo(), where)
  return message ? { ok: false, message } : { ok: true }
}
