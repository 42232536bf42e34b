// Two-level navigation: the six sections on the tab bar (a left rail on the
// desktop) and the pills of the current section's views in the top bar.
// `go` and `goSection` are the only ways any screen changes views.
import { VIEW_SECTION, DARKROOM_LOADER, EDITOR_VIEW, EDITOR_SECTIONS, sectionById, sectionOfView } from './sections.js'
import { firstFocusable } from '../ui/focus.js'

/**
 * Navigation over `win`'s document. `fnOf(name)` gives the page registry's
 * function of that name or null; `mintPostSession()` ends the open post-session;
 * `uploaderArgs()` gives what the photo uploader starts with.
 * Returns {go, goSection, openDarkroom, runViewLoader, renderSubnav,
 * setEditorSection, editorSection}.
 */
export function makeNavigation ({ win, fnOf, mintPostSession, uploaderArgs }) {
  const doc = win.document
  const el = id => doc.getElementById(id)
  let editorSection = 'posts'

  const callFn = (name, ...args) => {
    const fn = fnOf(name)
    return fn ? fn(...args) : undefined
  }

  function renderSubnav (viewId) {
    const topbar = el('topbar')
    const pills = el('subnav')
    const sectionId = viewId === EDITOR_VIEW ? null : sectionOfView(viewId, editorSection)
    const section = sectionById(sectionId)
    if (!section) {
      // The editor owns the whole viewport; an unknown view has no bar to show.
      if (topbar) topbar.hidden = true
      pills?.replaceChildren()
      return
    }
    if (topbar) topbar.hidden = false
    if (!pills) return
    // A single-view section gets no pills; the bar keeps its height regardless.
    pills.replaceChildren(...(section.views.length < 2 ? [] : section.views.map(v => {
      const b = doc.createElement('button')
      b.type = 'button'
      b.dataset.subv = v.id
      b.textContent = v.label
      if (v.id === viewId) {
        b.className = 'on'
        b.setAttribute('aria-current', 'page')
      }
      return b
    })))
  }

  // A control pressed in the view that just hid would leave the keyboard on
  // the page body; the shown view's first control takes it instead.
  function handFocus (before, view) {
    if (!before || before === doc.body || !before.isConnected) return
    if (before.getClientRects().length > 0) return
    const target = view ? firstFocusable(view) : null
    if (target) target.focus()
  }

  function go (viewId) {
    const id = String(viewId ?? '')
    const toEditor = id === EDITOR_VIEW
    const body = doc.body
    const focused = doc.activeElement
    // Leaving the editor ends its post-session, so an AI answer that arrives
    // afterwards is dropped instead of written into a closed post.
    if (!toEditor && body.classList.contains('editor-open')) mintPostSession()

    const app = el('app')
    if (app) app.hidden = toEditor
    el('v-editor')?.classList.toggle('on', toEditor)
    body.classList.toggle('editor-open', toEditor)

    callFn('chatOnViewChange', toEditor)
    callFn(toEditor ? 'maybeShowThreadHint' : 'hideThreadHint')

    if (!toEditor && app) {
      for (const v of app.querySelectorAll('.view')) v.classList.toggle('on', v.id === `v-${id}`)
    }

    const active = sectionOfView(id, editorSection)
    for (const b of doc.querySelectorAll('#nav [data-section]')) {
      const on = b.dataset.section === active
      b.classList.toggle('on', on)
      if (on) b.setAttribute('aria-current', 'page')
      else b.removeAttribute('aria-current')
    }

    if (toEditor) callFn('refreshEditorBack')
    renderSubnav(id)
    win.scrollTo(0, 0)
    handFocus(focused, el(`v-${id}`))
  }

  function openDarkroom () {
    go('darkroom')
    callFn('initDarkroom', uploaderArgs())
  }

  function runViewLoader (name) {
    if (!name) return undefined
    if (name === DARKROOM_LOADER) return openDarkroom()
    return callFn(name)
  }

  function goSection (sectionId) {
    const section = sectionById(sectionId)
    if (!section) return
    // Media opens on the photo uploader, which switches the view itself.
    if (section.id === 'media') {
      openDarkroom()
      return
    }
    const first = section.views[0]
    go(first.id)
    runViewLoader(first.loader)
  }

  function pressPill (viewId) {
    const section = sectionById(VIEW_SECTION[viewId])
    const v = section?.views.find(x => x.id === viewId)
    if (!v) return
    if (v.loader === DARKROOM_LOADER) {
      openDarkroom()
      return
    }
    go(v.id)
    runViewLoader(v.loader)
  }

  /** Wire the tab bar and the pill bar (call once, after the markup exists). */
  function install () {
    for (const b of doc.querySelectorAll('#nav [data-section]')) {
      b.addEventListener('click', () => goSection(b.dataset.section))
    }
    el('subnav')?.addEventListener('click', e => {
      const pill = e.target.closest?.('[data-subv]')
      if (pill) pressPill(pill.dataset.subv)
    })
  }

  return {
    go,
    goSection,
    openDarkroom,
    runViewLoader,
    renderSubnav,
    install,
    /** "write" for a new post, "posts" for an existing one: the tab the editor highlights and its way back. */
    setEditorSection (s) { if (EDITOR_SECTIONS.includes(s)) editorSection = s },
    editorSection: () => editorSection
  }
}
