// A bare page that renders markup in fresh frames and reports every dialog,
// so a test can tell whether anything it rendered ran script. It has no
// policy: a sink that is laxer than the blog or the studio can only make the
// detector fire more easily.

export const SINK_PATH = '/__sink.html'

const SINK_PAGE = '<!doctype html><meta charset="utf-8"><title>sink</title><body><script>' +
  'window.render = (html, click) => new Promise(resolve => {' +
  '  const f = document.createElement("iframe");' +
  '  f.onload = () => {' +
  '    if (click) for (const el of f.contentDocument.querySelectorAll("a, button, area"))' +
  '      el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));' +
  '    resolve();' +
  '  };' +
  '  f.srcdoc = "<!doctype html><body>" + html;' +
  '  document.body.append(f);' +
  '});</script></body>'

/** A `route` for startBrowser that serves the sink page (false for any other path). */
export function sinkRoute (req, res) {
  if (!req.url.startsWith(SINK_PATH)) return false
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(SINK_PAGE)
  return true
}

/**
 * A fresh sink page in browser `b` (so a late dialog of one test never lands
 * in another): {page, dialogs, render(html, click = true), firesWith(html, click)}.
 * `firesWith` renders and resolves with the first dialog's message, or rejects.
 */
export async function openSink (b) {
  const page = await b.newPage()
  const dialogs = []
  // Nothing leaves the machine: a clicked outside link is refused, not followed.
  await page.route(url => !String(url).startsWith(b.url), route => route.abort())
  page.on('dialog', d => { dialogs.push(d.message()); d.dismiss().catch(() => {}) })
  await page.goto(b.url + SINK_PATH)
  const render = (html, click = true) => page.evaluate(([h, c]) => window.render(h, c), [html, click])
  async function firesWith (html, click) {
    const dialog = page.waitForEvent('dialog', { timeout: 10000 })
    await render(html, click)
    return (await dialog).message()
  }
  return { page, dialogs, render, firesWith }
}
