// The built-in post templates. Their texts are guidance: the editor moves them
// into ghost placeholders when a post starts from one, so none is published.

const h = (id, text, level = 3) => ({ id, type: 'heading', level, text })
const t = (id, html) => ({ id, type: 'text', html })
const q = (id, html) => ({ id, type: 'quote', html, cite: '' })
const gallery = id => ({ id, type: 'gallery', images: [] })

const STARTER_HTML = [
  '<div class="pg-stage">Replace this with your interactive — an SVG, a canvas, or a few controls.</div>',
  '<div class="pg-controls">',
  '<label for="pg-input">A slider</label>',
  '<input id="pg-input" type="range" min="0" max="100" value="50">',
  '<output id="pg-output">50</output>',
  '</div>'
].join('\n')

const STARTER_JS = [
  '// Runs after each view transition. Wire your controls to the stage here.',
  "const scope = typeof root !== 'undefined' ? root : document",
  "const input = scope.querySelector('#pg-input')",
  "const output = scope.querySelector('#pg-output')",
  'if (input && output) {',
  "  input.addEventListener('input', () => { output.textContent = input.value })",
  '}'
].join('\n')

const template = (id, name, description, blocks) => ({ id, name, description, doc: { version: 1, blocks } })

const ALL = [
  template('blank', 'Blank', 'An empty canvas.', [t('t1', '')]),
  template('announcement', 'Announcement', 'A short, clear announcement — the headline, the news, and an optional image.', [
    h('t1', "What's the news?", 2),
    t('t2', "State it plainly in the first line — what's happening, and when. Then add the one or two things a reader needs to know or do next.")
  ]),
  template('essay', 'Essay / Long read', 'A longer argument or reflection: intro, a couple of sections, a pull-quote, a close.', [
    h('t1', 'Working title', 2),
    t('t2', 'Open with the central idea, plainly. One or two sentences is enough — say what this is about and why it is worth a few minutes.'),
    h('t3', 'First section'),
    t('t4', 'Make the point, then back it with a concrete example or a bit of evidence. Keep one idea per section.'),
    h('t5', 'Second section'),
    t('t6', 'Build on the first, or push against it. The turn is usually where a piece earns its length.'),
    q('t7', 'Lift one line that carries the argument — a sentence a reader could quote back to you.'),
    t('t8', 'Close with what follows from all this: a practical implication, an open question, or a position you are willing to defend.')
  ]),
  template('how-to', 'How-to / Tutorial', "Step-by-step guide: what you'll need, the steps, and a few tips.", [
    t('t1', 'Say what the reader will be able to do by the end, and roughly how long it takes. One short paragraph.'),
    h('t2', "What you'll need"),
    t('t3', 'List the kit, accounts, or starting point. If there are prerequisites, name them here so nobody gets stuck halfway.'),
    h('t4', 'Steps'),
    t('t5', 'Step 1. Replace with the first step. Write it as an instruction — one action per step.'),
    t('t6', "Step 2. Replace with the next step. Keep the order honest — write it the way you'd actually do it."),
    h('t7', 'Tips'),
    t('t8', 'The small things that save time or trouble — the bit you only learn by doing it once and getting it wrong.')
  ]),
  template('interactive', 'Interactive', 'A post built around a playground — intro, the interactive itself, and an explainer.', [
    t('t1', 'Set up what the reader is about to play with, and what it is meant to show. One or two sentences.'),
    { id: 't2', type: 'playground', placement: 'standard', html: STARTER_HTML, css: '', js: STARTER_JS },
    t('t3', 'Explain the point the playground makes, or tell the reader how to drive it. Keep it short — the interactive is doing the heavy lifting.')
  ]),
  template('list-roundup', 'List / Roundup', 'A numbered list or roundup: a quick intro, three entries, and a closing line.', [
    t('t1', "Say what the list is, and how you chose what's on it. Readers trust a list more when they know the rule behind it."),
    h('t2', '1. First pick'),
    t('t3', 'Name it, then say why it earns its place. One or two sentences.'),
    h('t4', '2. Second pick'),
    t('t5', "Same again — what it is, and the reason it's here rather than somewhere else."),
    h('t6', '3. Third pick'),
    t('t7', 'Round out the three — add a photo to any pick if a picture sells it better than words.'),
    t('t8', "Close with the one you'd reach for first, or an honest runner-up that nearly made the cut.")
  ]),
  template('photo-story', 'Photo story', 'Photo-led post: a short intro, a gallery, then a closing thought.', [
    t('t1', 'One or two sentences on what these photos are about, and why you took them.'),
    gallery('t2'),
    t('t3', 'A caption for the set — what the images show, or the moment they were taken in.'),
    t('t4', 'Close with the one thing that stayed with you. A specific detail beats a tidy summary.')
  ]),
  template('review', 'Review', 'A considered review: the verdict up front, the good, the not-so-good, a closing line.', [
    t('t1', "The verdict, up front — what it is, who it's for, and whether it's worth the money. Don't make the reader scroll for the answer."),
    h('t2', 'The good'),
    t('t3', 'What it gets right. Be specific — name the thing that actually made a difference, not the spec sheet.'),
    h('t4', 'The not-so-good'),
    t('t5', "Where it falls short. Be fair, but don't soften it into nothing — the honest niggles are the useful part."),
    q('t6', 'A memorable line, or your one-line rating — the bit someone would screenshot.'),
    t('t7', "Close it out: would you buy it again, and what you'd suggest instead if the answer is no.")
  ]),
  template('travel-note', 'Travel note', 'A short note from a place — a lead, a gallery, a reflection.', [
    t('t1', 'Set the scene in a sentence or two — where, when, and why you went.'),
    gallery('t2'),
    t('t3', 'What stood out. One specific detail — a smell, a wrong turn, a meal — beats a list of everything you saw.')
  ])
]

// Sorted once: Blank first, then by name in locale order.
const LIST = Object.freeze([
  ALL.find(x => x.id === 'blank'),
  ...ALL.filter(x => x.id !== 'blank').sort((a, b) => a.name.localeCompare(b.name))
])

/** The templates object the router serves: `list()` gives the same objects every call. */
export function makeTemplates () {
  return { list: () => LIST }
}
