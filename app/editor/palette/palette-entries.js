// The command palette's entries as data: the actions, the "Go to" targets
// with their loaders, the editor's group and one entry per loaded post; and
// the rows the list shows for a query. Entries whose feature is not on the
// page yet are left out rather than shown doing nothing.
import { filterEntries } from '../picker/slash-match.js'

export const PALETTE_TEXTS = Object.freeze({
  placeholder: 'Search posts and actions…',
  noMatches: 'No matches',
  actionsGroup: 'Actions',
  synced: 'Synced ✓',
  checkFailed: 'Check failed'
})

/** Without its own check, the palette's "Pre-publish check" is these three page functions: check, show, publish. */
export const PREPUBLISH_STEPS = Object.freeze(['runPrepublishCheck', 'renderPrepublish', 'doPublish'])

/** view, label, extra search words, loader (a page function run after showing the view). */
export const NAV_TARGETS = Object.freeze([
  ['compose', 'Compose', 'idea draft social write', null],
  ['inbox', 'Inbox', 'ideas backlog capture write', 'loadInbox'],
  ['posts', 'Posts', 'articles blog list', 'loadPosts'],
  ['drafts', 'Drafts', 'social drafts', 'loadDrafts'],
  ['queue', 'Social Planner', 'queue scheduled planner share', 'loadQueue'],
  ['review', 'Review', 'draft share approve', null],
  ['partner', 'Writing partner', 'ai chat assistant write', 'initPartner'],
  ['darkroom', 'Darkroom', 'photos upload gallery media', 'openDarkroom'],
  ['library', 'Library', 'catalogue interactive figures media images', 'initLibrary'],
  ['video', 'Video', 'video library clips media uploads', 'initVideoLibrary'],
  ['connect', 'Connect', 'repo keys remote brix settings', 'loadConnect'],
  ['settings', 'Keys', 'settings ai keys config', 'loadSettings'],
  ['site-settings', 'Site settings', 'masthead theme settings', 'loadSiteSettings'],
  ['topics-settings', 'Topics', 'sections constellations rename observatory planets settings', 'loadTopicsSettings'],
  ['getting-started', 'Home', 'start home launchpad dashboard apps', null],
  ['setup', 'Getting started', 'onboarding first run setup connect keys guide help tour', null]
].map(([view, label, words, loader]) => Object.freeze({ view, label, words, loader })))

/**
 * The entries for one opening. `ctx`: {editorShown, focusOn, posts (rows
 * {slug, title, draft}), fn(name) → a page function or null, and the
 * palette's own operations: go(view), runLoader(name), toast(text),
 * openTemplatePicker(), openPicker(index, anchor), toggleFocusMode(),
 * openPost(slug), close(), prepublishCheck (or null), saveDraft (or null)}.
 * Each entry: {icon, label, words, group, tag?, run}.
 */
export function buildPaletteEntries (ctx) {
  const out = []
  const entry = (icon, label, words, group, run, tag) => out.push({ icon, label, words, group, run, ...(tag ? { tag } : {}) })
  const call = (name, ...args) => () => ctx.fn(name)?.(...args)

  entry('file-plus', 'New post', 'new post start template', null, () => ctx.openTemplatePicker())
  if (ctx.fn('openGoblin')) entry('sparkles', 'Goblin mode', 'goblin ideas spark', null, () => { ctx.close(); ctx.fn('openGoblin')?.() })
  for (const t of NAV_TARGETS) {
    entry('arrow-right', `Go to ${t.label}`, `go ${t.label} ${t.words}`, 'Navigate', () => {
      ctx.go(t.view)
      // A failing loader is ignored: the view is already shown.
      if (t.loader) {
        try { Promise.resolve(ctx.runLoader(t.loader)).catch(() => {}) } catch {}
      }
    })
  }
  if (ctx.editorShown) {
    const ed = (icon, label, words, run) => entry(icon, label, words, 'Editor', run)
    ed('plus', 'Insert block', 'insert add block', () => ctx.openPicker(null, null))
    if (ctx.saveDraft) ed('device-floppy', 'Save draft', 'save draft', ctx.saveDraft)
    if (ctx.prepublishCheck) ed('checklist', 'Pre-publish check', 'check publish lint', ctx.prepublishCheck)
    if (ctx.fn('runEditorPass')) ed('writing', 'Editor pass', 'editor pass ai review', call('runEditorPass'))
    if (ctx.fn('openRefsManager')) ed('quote', 'References', 'references footnotes citations', call('openRefsManager'))
    if (ctx.fn('openSharePreview')) ed('share', 'Share preview', 'share preview seo search social card', call('openSharePreview'))
    if (ctx.fn('doPreview')) ed('eye', 'Live preview', 'live preview render', call('doPreview'))
    if (ctx.fn('openHistory')) ed('history', 'Version history', 'version history snapshots restore', call('openHistory'))
    ed('focus-2', ctx.focusOn ? 'Exit focus mode' : 'Toggle focus mode', 'focus mode zen distraction', () => ctx.toggleFocusMode())
  }
  // Without the posts list there is nothing to sync, and "Synced ✓" would be untrue.
  if (ctx.fn('loadPosts')) {
    entry('refresh', 'Sync now', 'sync refresh reload posts', 'Navigate', async () => {
      ctx.go('posts')
      try { await ctx.runLoader('loadPosts') } catch { return }
      ctx.toast(PALETTE_TEXTS.synced)
    })
  }
  for (const p of Array.isArray(ctx.posts) ? ctx.posts : []) {
    if (!p || !p.slug) continue
    const label = String(p.title || p.slug)
    entry('file-text', label, `${p.title || ''} ${p.slug}`, 'Jump to post', () => ctx.openPost(p.slug), p.draft ? 'draft' : 'live')
  }
  return out
}

/**
 * The list for `query`: {entries (the matches), rows}, where each row is
 * {heading} (decorative, wherever the group changes) or {entry, index}.
 */
export function paletteRows (entries, query) {
  const matches = filterEntries(entries, query)
  const rows = []
  let group
  matches.forEach((entry, index) => {
    const g = entry.group || PALETTE_TEXTS.actionsGroup
    if (g !== group) rows.push({ heading: g })
    group = g
    rows.push({ entry, index })
  })
  return { entries: matches, rows }
}
