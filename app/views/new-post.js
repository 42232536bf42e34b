// The New-post view: "Start a new post" opens the post-template chooser, and
// the titleless-draft card below it (painted by the editor session) offers
// work begun without a title.

/** Wire the view's start button in `doc`; `openNewPost()` is looked up at each press. */
export function installNewPost ({ doc, openNewPost }) {
  const start = doc.getElementById('newPostStart')
  if (!start) return
  start.addEventListener('click', () => { openNewPost() })
}
