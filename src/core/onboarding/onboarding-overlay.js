// The onboarding overlay: the first-run card that connects the studio to a
// blog repository. It is made by script, appended to the page body and lives
// until a road that succeeded reloads the page, or until it is closed on a
// studio that is already configured. The roads themselves are onboarding.js.
import {
  TONES, TEXTS, AI_PROVIDERS, keepingTexts, HERO_FIGURES, DEFAULT_HERO, RELOAD_DELAY_MS,
  templateOf, keyPlaceholder, providerOf, verificationLink, markTourPending,
  saveAndStart, signIn, useRepo, createBlog
} from './onboarding.js'
import { makeGithub } from '../repo/github.js'
import { makeDeviceAuth } from '../repo/device-auth.js'
import { BAKED_CATALOGUE, DEFAULT_THEME, mountThemePicker, fetchLiveCatalogue } from './themes.js'
import { h, fragment } from '../../shared/markup.js'

export const OVERLAY_ID = 'byok-overlay'
const SIGNUP_URL = 'https://github.com/signup'

const NO_SPELL = { autocomplete: 'off', autocapitalize: 'off', spellcheck: 'false' }
const field = (...children) => h('div', { class: 'byok-field' }, ...children)
const box = (attrs, ...children) => h('div', { ...attrs, class: 'byok-box' }, ...children)
const outLink = (attrs, text) => h('a', { ...attrs, target: '_blank', rel: 'noopener noreferrer' }, text)

const manualFields = () => fragment(
  field(
    h('label', { for: 'byok-owner' }, 'GitHub owner / repo'),
    h('div', { class: 'byok-pair' },
      h('input', { id: 'byok-owner', type: 'text', placeholder: 'owner', ...NO_SPELL }),
      h('span', { 'aria-hidden': 'true' }, '/'),
      h('input', { id: 'byok-repo', type: 'text', placeholder: 'repo', 'aria-label': 'Repository', ...NO_SPELL }))),
  field(
    h('label', { for: 'byok-branch' }, 'Branch'),
    h('input', { id: 'byok-branch', type: 'text', placeholder: 'main', ...NO_SPELL })),
  field(
    h('label', { for: 'byok-token' }, 'GitHub token (fine-grained, contents: read & write)'),
    h('input', { id: 'byok-token', type: 'password', placeholder: 'github_pat_…', autocomplete: 'off', spellcheck: 'false' })))

const options = rows => rows.map(([id, label]) => h('option', { value: String(id) }, String(label)))

const signInBlock = () => h('div', { id: 'gh-signin' },
  h('div', { id: 'gh-signedin', class: 'gh-chip', hidden: true },
    h('span', { 'aria-hidden': 'true' }, '✓'), h('span', { id: 'gh-signedin-text' }, 'Signed in')),
  h('div', { id: 'gh-signin-cta' },
    h('button', { id: 'gh-start', class: 'btn', type: 'button' }, 'Sign in with GitHub'),
    h('p', { class: 'byok-hint' }, 'Recommended — no token to create. GitHub shows a page where you type a short code.'),
    box({},
      h('p', null, h('strong', null, 'No GitHub account? It\'s free, takes about 2 minutes.')),
      h('p', null, outLink({ href: SIGNUP_URL }, 'Create one (free) →')),
      h('p', null, 'It\'s just where your blog\'s files live — no coding. Once you\'ve made it, come back here.'),
      h('p', null, h('a', { id: 'gh-have-account', class: 'byok-link', href: '#gh-start' }, 'I\'ve got one — continue ↑')))),
  box({ id: 'gh-codebox', hidden: true },
    h('p', null, 'Enter this code on GitHub (copied for you):'),
    h('div', { id: 'gh-code', class: 'gh-code' }),
    h('p', null, outLink({ id: 'gh-open', href: 'https://github.com/login/device' }, 'Open GitHub →')),
    h('p', { id: 'gh-poll', class: 'gh-poll', role: 'status', 'aria-live': 'polite' }, 'Waiting for you to authorise…')),
  box({ id: 'gh-create', hidden: true },
    h('h3', { class: 'byok-h3' }, 'Create a new blog'),
    h('p', null, 'A fresh public repo from the blog template — pick a look and it builds itself. Recommended.'),
    field(
      h('label', { for: 'nb-name' }, 'Blog name'),
      h('input', { id: 'nb-name', type: 'text', placeholder: 'e.g. Second Breakfast', autocomplete: 'off' })),
    field(
      h('span', { class: 'byok-label label', id: 'nb-theme-label' }, 'Theme'),
      h('div', { id: 'nb-theme-picker', 'aria-labelledby': 'nb-theme-label' }),
      h('input', { id: 'nb-theme', type: 'hidden', value: DEFAULT_THEME })),
    field(
      h('label', { for: 'nb-core' }, 'Hero figure'),
      h('select', { id: 'nb-core' }, options(HERO_FIGURES))),
    h('button', { id: 'nb-go', class: 'btn', type: 'button' }, 'Create my blog'),
    h('p', { id: 'nb-status', class: 'nb-status', role: 'status', 'aria-live': 'polite' }),
    h('div', { class: 'gh-or' }, 'or use an existing repo')),
  box({ id: 'gh-picker', hidden: true },
    field(
      h('label', { for: 'gh-repo-select' }, 'Choose the repo to write to'),
      h('select', { id: 'gh-repo-select' })),
    h('button', { id: 'gh-repo-use', class: 'btn ghost', type: 'button' }, 'Use this repo & start'),
    h('p', { class: 'byok-hint' }, 'Only public repos appear (sign-in grants ', h('code', null, 'public_repo'), '). Need a private one? Use a token below.')),
  h('details', { class: 'byok-adv' },
    h('summary', null, 'Advanced — use a GitHub token instead'),
    manualFields()))

// The lead and note say where this device keeps the secrets; they are built
// from the store's own description, so they go in as text.
const cardMarkup = (signInOffered, keeping) => h('div', { class: 'byok-card', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'byok-title' },
  h('button', { id: 'byok-close', class: 'byok-close', type: 'button', 'aria-label': 'Close setup', title: 'Close' }, '×'),
  h('h2', { id: 'byok-title', class: 'byok-title' }, 'Set up ', h('span', { class: 'byok-brand' }, 'Quirelle')),
  h('p', { class: 'byok-lead' }, String(keeping.lead ?? '')),
  h('p', { class: 'byok-note' }, String(keeping.note ?? '')),
  signInOffered ? signInBlock() : manualFields(),
  h('hr', { class: 'byok-sep' }),
  field(
    h('label', { for: 'byok-prov' }, 'AI provider'),
    h('select', { id: 'byok-prov' }, options(AI_PROVIDERS))),
  field(
    h('label', { for: 'byok-key' }, 'AI key ', h('span', { class: 'byok-dim' }, '(optional)')),
    h('input', { id: 'byok-key', type: 'password', autocomplete: 'off', spellcheck: 'false' })),
  h('button', { id: 'byok-save', class: 'btn', type: 'button' }, 'Save & start'),
  h('p', { id: 'byok-msg', class: 'byok-msg', role: 'alert', 'aria-live': 'polite' }),
  h('p', { class: 'byok-hint' }, 'You can change these any time in Settings.'))

/** An element with `text` as its text (never markup), and optional class. */
function el (doc, tag, text, className) {
  const node = doc.createElement(tag)
  if (text !== undefined) node.textContent = text
  if (className) node.className = className
  return node
}

function link (doc, href, text) {
  const a = el(doc, 'a', text)
  a.href = href
  a.target = '_blank'
  a.rel = 'noopener noreferrer'
  return a
}

/**
 * `renderOnboarding` over the page `win` and the core's `config`, `refresh`,
 * device sign-in settings (`ghClientId`, `relayBase`) and `request`. `sleep`
 * and `setTimer` default to the page's timers.
 */
export function makeOnboarding ({ win, config, refresh, ghClientId = '', relayBase = '', request, sleep, setTimer } = {}) {
  const send = request || ((...args) => win.fetch(...args))
  const timer = setTimer || ((fn, ms) => win.setTimeout(fn, ms))
  const wait = sleep || (ms => new Promise(resolve => timer(resolve, ms)))
  const makeClient = settings => makeGithub(settings, send)
  const reload = () => win.location.reload()

  async function copyText (value) {
    try {
      await win.navigator.clipboard.writeText(value)
      return true
    } catch {
      return false
    }
  }

  /** Show the overlay; nothing without a document or while it is already open. */
  function renderOnboarding () {
    const doc = win.document
    if (!doc || !doc.body || doc.getElementById(OVERLAY_ID)) return
    const signInOffered = String(ghClientId || '').trim() !== ''
    const saved = config.all()
    const github = config.getGithub()

    // Focus goes back where it was when the overlay closes (opened from Settings).
    const opener = doc.activeElement && doc.activeElement !== doc.body ? doc.activeElement : null
    // Styled by onboarding.css, which the page stylesheet bundles.
    const overlay = el(doc, 'div', undefined, 'pp-overlay byok-overlay')
    overlay.id = OVERLAY_ID
    overlay.innerHTML = String(cardMarkup(signInOffered, keepingTexts(config.secretStorage?.())))
    doc.body.appendChild(overlay)
    const $ = id => doc.getElementById(id)

    const say = (node, message, tone) => {
      node.textContent = message
      node.style.color = TONES[tone] || ''
    }
    const msg = $('byok-msg')

    // Prefilled from the settings, as values, never as markup.
    $('byok-owner').value = github.owner
    $('byok-repo').value = github.repo
    $('byok-branch').value = github.branch || 'main'
    $('byok-token').value = github.token
    const prov = $('byok-prov')
    prov.value = providerOf(saved.aiProvider)
    const key = $('byok-key')
    key.value = typeof saved.aiKey === 'string' ? saved.aiKey : ''
    key.placeholder = keyPlaceholder(prov.value)
    prov.addEventListener('change', () => { key.placeholder = keyPlaceholder(prov.value) })

    function close () {
      if (!config.isConfigured()) {
        say(msg, TEXTS.notConfigured, 'neutral')
        return
      }
      doc.removeEventListener('keydown', onKeydown)
      overlay.remove()
      if (opener?.isConnected) opener.focus()
    }
    function onKeydown (e) {
      if (e.key === 'Escape') close()
    }
    doc.addEventListener('keydown', onKeydown)
    $('byok-close').addEventListener('click', close)

    const afterSave = button => {
      if (button) button.disabled = true
      say(msg, TEXTS.saved, 'success')
      timer(reload, RELOAD_DELAY_MS)
    }

    const saveBtn = $('byok-save')
    saveBtn.addEventListener('click', async () => {
      if (saveBtn.disabled) return
      saveBtn.disabled = true
      const values = {
        owner: $('byok-owner').value,
        repo: $('byok-repo').value,
        branch: $('byok-branch').value,
        token: $('byok-token').value,
        provider: prov.value,
        key: key.value
      }
      let out
      try {
        out = await saveAndStart({ values, signInOffered, config, makeClient, refresh, report: (t, tone) => say(msg, t, tone) })
      } catch (err) {
        out = { ok: false, message: err?.message || TEXTS.badToken }
      }
      if (!out.ok) {
        say(msg, out.message, 'error')
        saveBtn.disabled = false
        return
      }
      afterSave(saveBtn)
    })

    if (signInOffered) wireSignIn({ doc, $, say, msg, afterSave })
    $(signInOffered ? 'gh-start' : 'byok-owner').focus()
  }

  function wireSignIn ({ doc, $, say, msg, afterSave }) {
    let token = ''
    const start = $('gh-start')
    const codebox = $('gh-codebox')
    const create = $('gh-create')
    const picker = $('gh-picker')
    const select = $('gh-repo-select')

    const showChip = login => {
      $('gh-signedin-text').textContent = login ? `Signed in as @${login}` : 'Signed in'
      $('gh-signedin').hidden = false
    }

    // The picker shows the built-in copy at once and the live one when it comes.
    const host = $('nb-theme-picker')
    const hidden = $('nb-theme')
    const mount = catalogue => mountThemePicker(host, {
      catalogue,
      selected: hidden.value || DEFAULT_THEME,
      onSelect: id => { hidden.value = id }
    })
    try { mount(BAKED_CATALOGUE) } catch {}
    fetchLiveCatalogue(send).then(live => {
      if (live !== BAKED_CATALOGUE && host.isConnected && $('nb-theme-picker') === host) mount(live)
    }).catch(() => {})

    const savedLogin = config.getGithubUser().login
    if (savedLogin) {
      showChip(savedLogin)
      if (!config.isConfigured()) create.hidden = false
    }

    $('gh-have-account').addEventListener('click', e => {
      e.preventDefault()
      if (start.disabled) return
      start.scrollIntoView({ block: 'center', behavior: 'smooth' })
      start.click()
    })

    start.addEventListener('click', async () => {
      if (start.disabled) return
      start.disabled = true
      say(msg, '', 'neutral')
      $('gh-poll').textContent = 'Waiting for you to authorise…'
      $('gh-code').textContent = ''
      codebox.hidden = false
      const auth = makeDeviceAuth({ clientId: ghClientId, relayBase }, send)
      try {
        const out = await signIn({
          auth,
          sleep: wait,
          config,
          makeClient,
          onCode: ({ userCode, verificationUri }) => {
            $('gh-code').textContent = userCode
            $('gh-open').href = verificationLink(verificationUri)
            copyText(userCode)
          },
          onGranted: () => { $('gh-poll').textContent = TEXTS.authorised }
        })
        token = out.token
        showChip(out.login)
        codebox.hidden = true
        create.hidden = false
        select.replaceChildren(...out.repos.map(r => {
          const option = el(doc, 'option', r.fullName)
          option.value = r.fullName
          option.dataset.branch = r.branch
          return option
        }))
        picker.hidden = out.repos.length === 0
      } catch (err) {
        codebox.hidden = true
        say(msg, err?.message || TEXTS.signInFailed, 'error')
        start.disabled = false
      }
    })

    const useBtn = $('gh-repo-use')
    useBtn.addEventListener('click', () => {
      const option = select.selectedOptions[0]
      if (!option || useBtn.disabled) return
      if (!useRepo({ fullName: option.value, branch: option.dataset.branch, config, refresh })) return
      afterSave(useBtn)
    })

    const go = $('nb-go')
    const status = $('nb-status')
    go.addEventListener('click', async () => {
      if (go.disabled) return
      go.disabled = true
      const out = await createBlog({
        blogName: $('nb-name').value,
        theme: hidden.value || DEFAULT_THEME,
        hero: $('nb-core').value || DEFAULT_HERO,
        token: token || config.getGithub().token,
        template: templateOf(win.__QUIRELLE_TEMPLATE),
        makeClient,
        sleep: wait,
        config,
        refresh,
        markPending: () => markTourPending({ tour: win.__studioTour, store: localStore(win) }),
        report: (t, tone) => say(status, t, tone)
      })
      if (!out.ok) {
        say(status, out.message, 'error')
        go.disabled = false
        return
      }
      picker.hidden = true
      create.replaceChildren(resultPanel(doc, { ...out, name: $('nb-name').value.trim() }))
      $('nb-continue').focus()
    })
  }

  function resultPanel (doc, { name, owner, repo, url, pagesEnabled, lookApplied }) {
    const box = el(doc, 'div', undefined, 'nb-result')
    box.append(el(doc, 'h3', `✓ Your blog “${name}” is ready`, 'byok-h3'))
    const address = el(doc, 'p', "Your blog's address: ")
    const a = link(doc, url, url)
    a.className = 'nb-url'
    address.append(a)
    box.append(address)
    if (pagesEnabled) {
      box.append(el(doc, 'p', "Your first build is running — it'll be live in about 1–2 minutes. Bookmark the link above."))
    } else {
      box.append(el(doc, 'p', 'One quick step to switch your blog on:', 'nb-amber'))
      const steps = el(doc, 'ol')
      const first = el(doc, 'li')
      first.append(link(doc, `https://github.com/${encodeURIComponent(owner)}/${encodeURIComponent(repo)}/settings/pages`, 'Open your repo → Settings → Pages'))
      steps.append(first, el(doc, 'li', 'Under Source, choose GitHub Actions'))
      box.append(steps, el(doc, 'p', "It'll be live at the link above about 1–2 minutes later."))
    }
    if (!lookApplied) {
      box.append(el(doc, 'p', "GitHub was still setting up, so your name/theme weren't applied yet — set them any time in Settings → Site settings once you're in.", 'nb-amber'))
    }
    const cont = el(doc, 'button', 'Continue to Quirelle →', 'btn')
    cont.id = 'nb-continue'
    cont.type = 'button'
    cont.addEventListener('click', reload)
    const copy = el(doc, 'button', 'Copy my blog link', 'btn ghost')
    copy.id = 'nb-copy'
    copy.type = 'button'
    copy.addEventListener('click', async () => {
      if (await copyText(url)) copy.textContent = 'Copied ✓'
    })
    box.append(cont, copy)
    return box
  }

  return renderOnboarding
}

// Reading localStorage can throw (storage disabled); the tour mark is best effort.
function localStore (win) {
  try { return win.localStorage || null } catch { return null }
}
