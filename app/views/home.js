// The Home launchpad: three tiles, three section links and the way to
// Getting started. Its markup is in the page; this wires its buttons.

/** Home has nothing to load; the tab bar still calls its loader by name. */
export function loadHomeApps () {}

/**
 * Wire the launchpad in `doc`: `data-section` buttons go to that section,
 * `data-home="darkroom"` opens the photo uploader, `data-home="setup"` opens
 * Getting started.
 */
export function installHome ({ doc, goSection, openDarkroom, goSetup }) {
  const home = doc.getElementById('v-getting-started')
  if (!home) return
  home.addEventListener('click', e => {
    const b = e.target.closest?.('button[data-section], button[data-home]')
    if (!b || !home.contains(b)) return
    if (b.dataset.section) goSection(b.dataset.section)
    else if (b.dataset.home === 'darkroom') openDarkroom()
    else if (b.dataset.home === 'setup') goSetup()
  })
}
