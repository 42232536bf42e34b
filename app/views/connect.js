// The Connect view: whether the studio can reach the author's repository,
// and what is wrong when it cannot (a repository or branch that is not
// there, a connection that is down), with the way to change it.
import { openOnboarding } from '../boot.js'

export const CONNECT_TEXTS = Object.freeze({
  title: 'Connection',
  checking: 'Checking…',
  reachable: '✓ Backend reachable',
  unreachable: '✗ Not reachable',
  origin: 'Origin:',
  noteStart: 'Quirelle talks to GitHub with the token and repo you set in',
  noteBold: 'Settings',
  noteEnd: '. If the status above is not reachable, open Settings and reconnect.',
  row: 'Connection',
  rowNote: 'Local-only (this device · bring your own keys)',
  change: 'Change…'
})

/**
 * The view over `win` with the page's `api` and `classifyError`. Returns {loadConnect,
 * refreshConnStatus}; `loadConnect` resolves when the status line is final.
 */
export function makeConnectView ({ win, api, classifyError }) {
  const doc = win.document
  const el = id => doc.getElementById(id)
  let run = 0

  function paint () {
    const view = el('v-connect')
    if (!view || el('connStatus')) return view
    const t = CONNECT_TEXTS
    const make = (tag, props = {}, ...children) => {
      const node = Object.assign(doc.createElement(tag), props)
      node.append(...children)
      return node
    }
    const bar = make('div', { className: 'bar' }, make('h1', { textContent: t.title }))
    const status = make('p', { id: 'connStatus', className: 'conn-status', role: 'status' })
    const problem = make('p', { id: 'connProblem', className: 'conn-problem', hidden: true })
    const origin = make('p', { className: 'conn-origin' }, `${t.origin} `, make('code', { id: 'connOrigin' }))
    const note = make('p', { className: 'sub conn-note' }, `${t.noteStart} `, make('strong', { textContent: t.noteBold }), t.noteEnd)
    const change = make('button', { id: 'connChange', type: 'button', className: 'btn ghost', textContent: t.change })
    change.addEventListener('click', () => openOnboarding(win))
    const row = make('div', { id: 'connRow', className: 'set-row' },
      make('div', {}, make('strong', { textContent: t.row }), make('span', { className: 'sub', textContent: t.rowNote })),
      change)
    view.append(bar, status, problem, origin, note, row)
    return view
  }

  function setStatus (ok, problemText = '') {
    const status = el('connStatus')
    status.textContent = ok === null ? CONNECT_TEXTS.checking : ok ? CONNECT_TEXTS.reachable : CONNECT_TEXTS.unreachable
    status.dataset.state = ok === null ? 'checking' : ok ? 'ok' : 'bad'
    const problem = el('connProblem')
    problem.textContent = problemText
    problem.hidden = !problemText
  }

  /** The connection row: shown only while the page has a settings object. */
  function refreshConnStatus () {
    const row = el('connRow')
    if (row) row.hidden = !win.__studioConfig
  }

  // The repository first (a missing one reads as an empty blog to the posts
  // list), then the posts list itself.
  async function problemNow () {
    const gh = win.__studioGh
    if (gh && typeof gh.checkRepo === 'function') {
      const check = await gh.checkRepo()
      if (!check.ok) return check.message
    }
    await api('/posts')
    return ''
  }

  async function loadConnect () {
    if (!paint()) return
    const mine = ++run
    el('connOrigin').textContent = win.location.origin
    refreshConnStatus()
    setStatus(null)
    let problem
    try {
      problem = await problemNow()
    } catch (err) {
      problem = classifyError({ raw: err }).message
    }
    if (mine !== run) return
    setStatus(problem === '', problem)
  }

  return { loadConnect, refreshConnStatus }
}
