// The banner at the top of the content column that says when this browser
// cannot keep drafts. Its texts are built as nodes, never as markup.

/** Each warning: a bold first sentence, then runs of plain and bold text. */
export const STORAGE_WARNINGS = Object.freeze({
  blocked: Object.freeze([
    ['b', 'This browser is blocking local storage.'],
    ['', ' That\'s usually Safari private mode or a full/evicted store. Your drafts can\'t be saved here and may be lost — back up your work with '],
    ['b', 'Settings → Export drafts'],
    ['', ', or switch to a normal window.']
  ]),
  nonpersistent: Object.freeze([
    ['b', 'This browser can\'t keep drafts between visits.'],
    ['', ' Your work won\'t persist here — export anything important from '],
    ['b', 'Settings → Export drafts'],
    ['', '.']
  ])
})

/** Show the banner of `doc` with the "blocked" or "nonpersistent" warning; any other kind does nothing. */
export function showStorageWarning (doc, kind) {
  const runs = STORAGE_WARNINGS[kind]
  const banner = doc.getElementById('storageWarn')
  const text = doc.getElementById('storageWarnTxt')
  if (!runs || !banner || !text) return
  text.replaceChildren(...runs.map(([tag, words]) => {
    if (!tag) return doc.createTextNode(words)
    const strong = doc.createElement('strong')
    strong.textContent = words
    return strong
  }))
  banner.dataset.kind = kind
  banner.hidden = false
}

/** Closing a storage warning is a plain hide: the condition is not a matter of time. */
export function installStorageWarning (doc) {
  doc.getElementById('storageWarnClose')?.addEventListener('click', () => {
    doc.getElementById('storageWarn').hidden = true
  })
}
