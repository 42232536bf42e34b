// What the pre-publish panel shows for a check result, as markup from the
// builder: the title, errors before warnings, the polish report with its
// score pill and the link-check lines. Texts from the result (findings, the
// link check's error from the network) are escaped by the builder.
import { h, fragment } from '../../src/shared/markup.js'

export const PANEL_TEXTS = Object.freeze({
  plainTitle: 'Pre-publish check',
  allClear: '✓ All clear — nothing to flag.',
  polish: 'Polish report',
  score: 'Score',
  readability: 'Readability & length',
  skipped: 'External-link reachability is not checked in this hosted app.',
  anyway: ' anyway'
})

// What the publish button commits, by the status the commit will carry: its
// label, and the line under the findings that says where the post goes.
export const COMMIT_CHOICES = Object.freeze({
  'Published live': Object.freeze({ button: 'Publish live', line: 'Publishing puts this post live on your site.' }),
  'Saved as draft': Object.freeze({ button: 'Save as draft', line: 'The status is Draft: this saves the post to your blog as a hidden draft, not yet live on your site. Set the status to Live to publish it.' }),
  Scheduled: Object.freeze({ button: 'Keep scheduled', line: 'This post has a go-live time: it is saved hidden and goes live automatically on the date.' })
})

export const GOOD_SCORE = 92

const list = v => (Array.isArray(v) ? v : [])
const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`

/** The panel title for `result`. */
export function panelTitle (result) {
  const errors = list(result?.errors).length
  const warnings = list(result?.warnings).length
  if (errors) return `${plural(errors, 'issue', 'issues')} to fix`
  if (warnings) return `${plural(warnings, 'thing', 'things')} to check`
  return PANEL_TEXTS.plainTitle
}

const choiceOf = status => COMMIT_CHOICES[status] || COMMIT_CHOICES['Published live']

/**
 * The publish button's label for a commit of `status` ("Published live",
 * "Saved as draft" or "Scheduled"), or null when the panel offers none.
 */
export function publishLabel (result, hasAction, status) {
  if (!hasAction || list(result?.errors).length) return null
  const label = choiceOf(status).button
  return list(result?.warnings).length ? label + PANEL_TEXTS.anyway : label
}

/** The line that says what the publish button commits. */
export function commitLineHtml (status) {
  return h('p', { class: 'pp-commit', 'data-role': 'commit' }, choiceOf(status).line)
}

function findingRow (glyph, kind, finding) {
  return h('li', { class: ['pp-item', `pp-${kind}`] },
    h('span', { class: 'pp-ico', 'aria-hidden': 'true' }, glyph), ' ', String(finding?.message ?? ''),
    Number.isInteger(finding?.blockIndex) && [' ', h('span', { class: 'pp-where' }, `(block ${finding.blockIndex + 1})`)])
}

/** The findings list: errors first, then warnings, or the all-clear line. */
export function findingsHtml (result) {
  const rows = [
    ...list(result?.errors).map(f => findingRow('⛔', 'error', f)),
    ...list(result?.warnings).map(f => findingRow('⚠️', 'warning', f))
  ]
  if (!rows.length) return h('p', { class: 'pp-clear' }, PANEL_TEXTS.allClear)
  return h('ul', { class: 'pp-list' }, rows)
}

/** The line shown while the link check runs. */
export function checkingHtml (count) {
  return h('p', { class: 'pp-checking', 'data-role': 'checking' },
    h('span', { class: 'pp-spin', 'aria-hidden': 'true' }), ` Checking ${count} ${count === 1 ? 'link' : 'links'}…`)
}

/** The line a failed link check leaves behind, without its spinner. */
export function linkFailureHtml (message) {
  return h('p', { class: 'pp-checking pp-failed', 'data-role': 'checking' }, `⚠️ Couldn’t check external links (${message || 'error'}).`)
}

function groupRow (g) {
  const level = g?.level === 'amber' ? 'amber' : 'green'
  return h('div', { class: ['pp-group', `pp-${level}`] },
    h('span', { class: 'pp-dot', 'aria-hidden': 'true' }),
    h('div', null,
      h('div', { class: 'pp-group-name' }, String(g?.group ?? '')),
      h('ul', { class: 'pp-group-items' }, list(g?.items).map(item => h('li', null, String(item))))))
}

/**
 * The polish report, or "" when the result has no polish groups. `checking`
 * adds the link-check line (the first report, before the check answers);
 * `skipped` the note that external links were not fetched.
 */
export function polishHtml (result, { checking = false, skipped = false } = {}) {
  const groups = list(result?.polish)
  if (!groups.length) return fragment()
  const score = Number.isFinite(result?.score) ? result.score : 100
  const count = Number(result?.externalCount) || 0
  return fragment(
    h('div', { class: 'pp-polish-head' },
      h('h3', null, PANEL_TEXTS.polish),
      h('span', { class: ['pp-score', score >= GOOD_SCORE ? 'good' : 'mid'] }, `${PANEL_TEXTS.score} ${score}`)),
    groups.map(groupRow),
    checking && count !== 0 && checkingHtml(count),
    skipped && h('p', { class: 'pp-note' }, PANEL_TEXTS.skipped))
}

/** The readability and length hints, or "" when there are none. */
export function readabilityHtml (hints) {
  const lines = list(hints).filter(line => typeof line === 'string' && line !== '')
  if (!lines.length) return fragment()
  return fragment(
    h('h3', { class: 'pp-read-head' }, PANEL_TEXTS.readability),
    h('ul', { class: 'pp-read' }, lines.map(line => h('li', null, line))))
}
