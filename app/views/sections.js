// The six primary sections and their views, in tab order. Each view names the
// page loader that runs on entry from the tab bar or its pill.

/** The photo uploader is started by openDarkroom, not by a loader of its own. */
export const DARKROOM_LOADER = 'openDarkroom'

const view = (id, label, loader) => Object.freeze({ id, label, loader })

export const SECTIONS = Object.freeze([
  Object.freeze({ id: 'home', label: 'Home', views: Object.freeze([view('getting-started', 'Home', 'loadHomeApps')]) }),
  Object.freeze({
    id: 'write',
    label: 'Write',
    views: Object.freeze([view('newpost', 'New post', 'enterNewPost'), view('partner', 'Partner', 'initPartner'), view('inbox', 'Inbox', 'loadInbox')])
  }),
  Object.freeze({ id: 'posts', label: 'Posts', views: Object.freeze([view('posts', 'Posts', 'loadPosts')]) }),
  Object.freeze({
    id: 'media',
    label: 'Media',
    views: Object.freeze([view('darkroom', 'Darkroom', DARKROOM_LOADER), view('library', 'Library', 'initLibrary'), view('video', 'Video', 'initVideoLibrary')])
  }),
  Object.freeze({
    id: 'share',
    label: 'Share',
    views: Object.freeze([view('review', 'Review', 'initShareReview'), view('queue', 'Social Planner', 'loadQueue'), view('compose', 'Compose', null)])
  }),
  Object.freeze({
    id: 'settings',
    label: 'Settings',
    views: Object.freeze([
      view('site-settings', 'Site', 'loadSiteSettings'),
      view('topics-settings', 'Topics', 'loadTopicsSettings'),
      view('connect', 'Connect', 'loadConnect'),
      view('settings', 'Keys', 'loadSettings')
    ])
  })
])

export const EDITOR_VIEW = 'editor'
export const EDITOR_SECTIONS = Object.freeze(['write', 'posts'])

/** View id → section id, plus the views without a tab of their own (the editor is decided per call). */
export const VIEW_SECTION = Object.freeze({
  ...Object.fromEntries(SECTIONS.flatMap(s => s.views.map(v => [v.id, s.id]))),
  drafts: 'posts',
  setup: 'home'
})

export const sectionById = id => SECTIONS.find(s => s.id === id) || null

/** The section a view belongs to: the editor's is `editorSection`; unknown views have none. */
export function sectionOfView (viewId, editorSection) {
  if (viewId === EDITOR_VIEW) return EDITOR_SECTIONS.includes(editorSection) ? editorSection : 'posts'
  return Object.hasOwn(VIEW_SECTION, viewId) ? VIEW_SECTION[viewId] : null
}
