// The link popover under a host element: an address to add, update or remove
// on the selection of an editable region, or a post of the author's own
// chosen by title. At most one is open; `_linkPop` on the window holds it.
import { normaliseLinkAddress, searchPosts, postPath } from './link-address.js'

export const LINK_TEXTS = Object.freeze({
  placeholder: 'https://…',
  searchPlaceholder: 'Search your posts by title…',
  add: 'Link',
  update: 'Update',
  remove: 'Remove',
  toggle: '🔎 Link to a post',
  loading: 'Loading posts…',
  none: 'No matching posts.'
})
export const FOCUS_DELAY_MS = 30

function linkAround (node, editable) {
  let el = node?.nodeType === 1 ? node : node?.parentElement
  while (el && el !== editable) {
    if (el.tagName === 'A') return el
    el = el.parentElement
  }
  return null
}

/**
 * The popover over a window and the request function `api`. Returns
 * {open(editable, host, onChange), close(), isOpen()}.
 */
export function makeLinkPopover ({ win, api }) {
  const doc = win.document
  let current = null

  function close () {
    if (!current) return
    win.clearTimeout(current.focusTimer)
    current.el.remove()
    current = null
    win._linkPop = null
  }

  function open (editable, host, onChange) {
    close()
    const sel = win.getSelection()
    const saved = sel && sel.rangeCount ? sel.getRangeAt(0).cloneRange() : null
    const inRegion = saved && editable.contains(saved.commonAncestorContainer)
    const link = inRegion ? linkAround(saved.commonAncestorContainer, editable) : null
    const done = () => { close(); if (typeof onChange === 'function') onChange() }

    const el = doc.createElement('div')
    el.className = 'link-pop'
    const input = doc.createElement('input')
    input.type = 'url'
    input.className = 'lp-input'
    input.placeholder = LINK_TEXTS.placeholder
    input.setAttribute('aria-label', 'Link address')
    input.value = link ? link.getAttribute('href') || '' : ''
    const row = doc.createElement('div')
    row.className = 'lp-row'
    const button = (text, cls, act) => {
      const b = doc.createElement('button')
      b.type = 'button'
      b.className = cls
      b.textContent = text
      // On mouse-down with the default prevented, so the text selection survives.
      b.addEventListener('mousedown', e => { e.preventDefault(); act() })
      return b
    }
    const results = doc.createElement('div')
    results.className = 'lp-results'
    results.setAttribute('role', 'listbox')

    function commit (typed) {
      const address = normaliseLinkAddress(typed)
      if (!address) return close()
      if (link) {
        link.setAttribute('href', address)
        return done()
      }
      if (!saved || saved.collapsed || !inRegion) return close()
      const s = win.getSelection()
      s.removeAllRanges()
      s.addRange(saved)
      doc.execCommand('createLink', false, address)
      done()
    }

    // Escape closes only the popover: the caret and the selection go back to
    // the text, so the format bar over it stays.
    function dismiss () {
      close()
      if (!editable.isConnected) return
      editable.focus({ preventScroll: true })
      if (!saved || !inRegion) return
      const s = win.getSelection()
      s.removeAllRanges()
      s.addRange(saved)
    }

    function remove () {
      if (!link) return close()
      link.replaceWith(doc.createTextNode(link.textContent))
      editable.normalize()
      done()
    }

    row.append(button(link ? LINK_TEXTS.update : LINK_TEXTS.add, 'btn lp-go', () => commit(input.value)))
    if (link) row.append(button(LINK_TEXTS.remove, 'btn ghost lp-remove', remove))
    row.append(button(LINK_TEXTS.toggle, 'btn ghost lp-toggle', () => enterSearch()))

    let searching = false
    let posts = null
    let hits = []
    let highlight = 0

    function paintHits () {
      results.replaceChildren()
      if (posts === null) {
        results.append(line(LINK_TEXTS.loading))
        return
      }
      hits = searchPosts(posts, input.value)
      if (!hits.length) {
        results.append(line(LINK_TEXTS.none))
        return
      }
      if (highlight >= hits.length) highlight = 0
      hits.forEach((hit, i) => {
        const item = doc.createElement('div')
        item.className = i === highlight ? 'lp-hit on' : 'lp-hit'
        item.setAttribute('role', 'option')
        const title = doc.createElement('span')
        title.className = 'lp-hit-title'
        title.textContent = hit.title + (hit.draft ? ' · draft' : '')
        const path = doc.createElement('span')
        path.className = 'lp-hit-path'
        path.textContent = hit.path
        item.append(title, path)
        item.addEventListener('mousedown', e => { e.preventDefault(); commit(postPath(hit.slug)) })
        results.append(item)
      })
    }

    function line (text) {
      const p = doc.createElement('div')
      p.className = 'lp-note'
      p.textContent = text
      return p
    }

    async function enterSearch () {
      if (searching) return
      searching = true
      el.classList.add('lp-search-mode')
      input.type = 'text'
      input.placeholder = LINK_TEXTS.searchPlaceholder
      input.value = ''
      input.focus()
      highlight = 0
      paintHits()
      let list
      try {
        const answer = await api('/posts')
        list = Array.isArray(answer) ? answer : Array.isArray(answer?.posts) ? answer.posts : []
      } catch {
        list = []
      }
      if (current?.el !== el) return
      posts = list
      paintHits()
    }

    input.addEventListener('input', () => { if (searching) { highlight = 0; paintHits() } })
    input.addEventListener('keydown', e => {
      if (e.isComposing) return
      if (e.key === 'Escape') {
        e.preventDefault()
        e.stopPropagation()
        dismiss()
        return
      }
      if (!searching) {
        if (e.key === 'Enter') { e.preventDefault(); commit(input.value) }
        return
      }
      if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && hits.length) {
        e.preventDefault()
        highlight = (highlight + (e.key === 'ArrowDown' ? 1 : hits.length - 1)) % hits.length
        paintHits()
      } else if (e.key === 'Enter') {
        e.preventDefault()
        if (hits[highlight]) commit(postPath(hits[highlight].slug))
      }
    })
    // Clicks inside the popover must not select or repaint the card under it.
    el.addEventListener('click', e => e.stopPropagation())
    el.addEventListener('mousedown', e => e.stopPropagation())

    el.append(input, row, results)
    if (win.getComputedStyle(host).position === 'static') host.style.position = 'relative'
    host.append(el)
    current = { el, focusTimer: win.setTimeout(() => input.focus(), FOCUS_DELAY_MS) }
    win._linkPop = el
    return el
  }

  return { open, close, isOpen: () => Boolean(current) }
}
