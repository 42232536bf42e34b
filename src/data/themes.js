// The built-in copy of the blog template's theme catalogue (its
// src/data/themes.json). The picker shows it at once and keeps it whenever the
// live copy cannot be read. `hero` and `vocabulary` are the blog's; the studio
// only carries them.

const SCHEMA_NOTE = 'Theme catalogue of the blog template. categories: [{id, name}] in display order. ' +
  'themes: [{id (the stylesheet name and data-blog-theme value, a-z 0-9 and dashes), name, category (a category id), ' +
  'hero (the home-page archetype), description, preview {bg, ink, accent} (swatch colours only), ' +
  'vocabulary {postsTitle, topicsLabel, aboutLabel, tagline?, topicNames?}}]. topicNames maps the seed topic slugs ' +
  '(marrow, forge, old-bones, marginalia, after-hours, atlas, nebula) to display names; slugs never change. ' +
  'A missing vocabulary key falls back to the default theme\'s.'

const CATEGORIES = [
  { id: 'clean', name: 'Clean & Simple' },
  { id: 'editorial', name: 'Editorial' },
  { id: 'creative', name: 'Creative & Fun' },
  { id: 'kids', name: 'First Blogs (ages 10–15)' },
  { id: 'photo', name: 'Photo & Portfolio' }
]

const topics = (marrow, forge, oldBones, marginalia, afterHours, atlas, nebula) => ({
  marrow, forge, 'old-bones': oldBones, marginalia, 'after-hours': afterHours, atlas, nebula
})

const vocab = (postsTitle, topicsLabel, aboutLabel, tagline, topicNames) => ({ postsTitle, topicsLabel, aboutLabel, tagline, topicNames })

const theme = (id, name, category, hero, [bg, ink, accent], description, vocabulary) =>
  ({ id, name, category, hero, description, preview: { bg, ink, accent }, vocabulary })

const THEMES = [
  theme('observatory', 'Observatory', 'clean', 'rings', ['#04060c', '#f4f7fd', '#22d3ee'],
    'The house style: near-black canvas, teal-to-violet accents and a fine grotesque. Calm, technical, and the default.',
    { postsTitle: 'Posts', topicsLabel: 'Constellations', aboutLabel: 'About', tagline: 'Explainers from the workshop, the pantry and the sky.' }),
  theme('ledger', 'Ledger', 'clean', 'index', ['#f6f5f0', '#1a1b1d', '#0f766e'],
    'Ruled off-white paper with a disciplined grotesque and hairline rules. Reads like a well-kept notebook.',
    vocab('Entries', 'Accounts', 'Colophon', 'Kept neatly, one line at a time.',
      topics('Provisions', 'Workshop', 'Records', 'Footnotes', 'Late Entries', 'Field Notes', 'Observations'))),
  theme('air', 'Air', 'clean', 'solo', ['#fbfbfd', '#1a1c22', '#2f6bff'],
    "Maximum whitespace, a single soft-blue accent and quiet type. Nothing on the page you didn't ask for.",
    vocab('Writing', 'Subjects', 'About', 'Fewer words, more room.',
      topics('Food', 'Making', 'History', 'Notes', 'Evenings', 'Places', 'Sky'))),
  theme('blueprint-workshop', 'Blueprint Workshop', 'clean', 'blueprint-board', ['#06172c', '#eef7ff', '#9bdcff'],
    'A working drafting table: gridded plans, numbered project sheets, specifications and cool cyan linework.',
    vocab('Project Sheets', 'Drawing Sets', 'Specification', 'Plans, sections and the odd elevation.',
      topics('Galley Plans', 'Machine Shop', 'Restorations', 'Annotations', 'Night Shift', 'Site Surveys', 'Orbital Drafts'))),
  theme('broadsheet', 'Broadsheet', 'editorial', 'frontpage', ['#f5f2ea', '#1a1714', '#8a1f14'],
    'A proper newspaper: a towering serif masthead, multi-column index with column rules and a drop-cap lede.',
    vocab('Latest Editions', 'Sections', 'Masthead', 'All the news that fits the page.',
      topics('Food & Drink', 'Industry', 'History', 'Letters', 'Late Edition', 'World', 'Science'))),
  theme('journal', 'Journal', 'editorial', 'essay-cover', ['#f6efe1', '#2a2118', '#7c4a1e'],
    'Stark black-on-cream, an oversized display serif and italic datelines. An unhurried literary quarterly.',
    vocab('The Journal', 'Departments', 'Colophon', 'Essays, unhurried.',
      topics('Table', 'Craft', 'Antiquities', 'Marginalia', 'Nocturnes', 'Travels', 'Heavens'))),
  theme('kiosk', 'Kiosk', 'editorial', 'news-wall', ['#faf7f0', '#111111', '#e11d2a'],
    'Newsstand energy: a wall of paper cards with accent ticks, condensed caps headlines and a hot tabloid red.',
    vocab('Headlines', 'Desks', 'Who We Are', 'Read all about it.',
      topics('Eats', 'Makers', 'Throwback', 'Opinion', 'After Dark', 'Out & About', 'Space Desk'))),
  theme('desert-archive', 'Desert Archive', 'editorial', 'desert-scroll', ['#d9ae76', '#301b12', '#a94f35'],
    'A panoramic field journal with a sunlit horizon, horizontal folios and route-based story navigation.',
    vocab('Folios', 'Routes', 'The Archivist', 'Notes carried in from the long horizon.',
      topics('Caravan Stores', 'Smithy', 'Ruins', 'Scrolls', 'Campfire', 'Routes', 'Night Sky'))),
  theme('neon', 'Neon', 'creative', 'marquee', ['#0a0812', '#f3ecff', '#22f5ff'],
    'After-dark and electric — inky violet-black, glowing cyan and magenta, and type that hums.',
    vocab('Transmissions', 'Channels', 'Signal', 'Broadcasting after dark.',
      topics('Late Snacks', 'Circuit Lab', 'Retro', 'B-Sides', 'Night Shift', 'City Lights', 'Deep Space'))),
  theme('zine', 'Zine', 'creative', 'collage', ['#ece9e2', '#0d0d0d', '#ff2d55'],
    'Photocopied punk: high-contrast paper, one screaming spot colour, cut-and-paste rules and heavy caps.',
    vocab('Issues', 'Scenes', 'Who Made This', 'Cut, paste, photocopy, repeat.',
      topics('Grub', 'DIY', 'Back Issues', 'Scribbles', 'Gig Nights', 'Road Trips', 'Outer Space'))),
  theme('scrapbook', 'Scrapbook', 'creative', 'pinboard', ['#f3ead8', '#3a2f26', '#d1495b'],
    'Warm craft paper, taped-down cards and a friendly rounded hand. Everything looks lovingly stuck in.',
    vocab('Pages', 'Collections', 'About Me', 'Bits and pieces, lovingly stuck in.',
      topics('Recipes', 'Crafts', 'Keepsakes', 'Doodles', 'Cosy Nights', 'Day Trips', 'Stargazing'))),
  theme('woodland-chronicle', 'Woodland Chronicle', 'creative', 'woodland-trail', ['#d9ddc5', '#202719', '#3f7048'],
    'An organic story trail with a layered canopy, featured clearing, branching chronology and botanical details.',
    vocab('Trail Log', 'Clearings', 'The Keeper', 'Stories gathered along the path.',
      topics('Forage', 'Woodcraft', 'Ancient Oaks', 'Pressed Leaves', 'Dusk', 'Waymarks', 'Canopy Sky'))),
  theme('doodle', 'Doodle', 'kids', 'notebook', ['#fbfcf7', '#20252b', '#2f5fd0'],
    'Your notebook, but online: squared paper, biro-blue ink, highlighter swipes and hand-drawn arrows. Annotate everything.',
    vocab('My Notes', 'Subjects', 'About Me', 'Scribbled, circled and underlined.',
      topics('Snacks', 'Things I Made', 'Dinosaurs', 'Side Notes', 'Weekend', 'Maps', 'Space'))),
  theme('rocket', 'Rocket', 'kids', 'mission-control', ['#0e1330', '#eef3ff', '#4dd6ff'],
    'Mission-control console: telemetry rules, stencilled mission numbers and countdown date badges. All systems go.',
    vocab('Mission Logs', 'Missions', 'Crew', 'Counting down to the next launch.',
      topics('Rations', 'Engineering', 'Fossil Finds', 'Flight Notes', 'Night Watch', 'Star Charts', 'Deep Space'))),
  theme('pixel', 'Pixel', 'kids', 'pixel-quest', ['#e8f4d6', '#2b2f24', '#5a9e3f'],
    'Cosy retro-handheld: a chunky pixel wordmark, soft daylight palette, sprite accents and an XP-bar reading strip.',
    vocab('Quest Log', 'Worlds', 'Player One', 'Press start to read.',
      topics('Power-ups', 'Crafting', 'Old Ruins', 'Side Quests', 'Bonus Level', 'World Map', 'Star Zone'))),
  theme('comic', 'Comic', 'kids', 'manga', ['#fff8e6', '#14110c', '#ff3b3b'],
    'Manga energy: screen-tone halftones, a dynamic panel grid and speech-bubble headlines. Every post a splash page.',
    vocab('Episodes', 'Story Arcs', 'The Artist', 'Every post a splash page.',
      topics('Snack Attack', 'Gadgets', 'Legends', 'Sketchbook', 'Midnight', 'Adventures', 'Cosmos'))),
  theme('field-atlas', 'Field Atlas', 'photo', 'field-atlas', ['#d9d4bd', '#20251f', '#2f6f67'],
    "A cartographer's table with topographic contours, coordinate-led records and a colour-keyed field legend.",
    vocab('Field Records', 'Regions', 'Surveyor', 'Mapped, measured and photographed.',
      topics('Provisions', 'Workshops', 'Landmarks', 'Field Notes', 'Dusk Surveys', 'Expeditions', 'Night Sky'))),
  theme('darkroom', 'Darkroom', 'photo', 'lightbox', ['#0b0b0d', '#ededf0', '#d4d4d8'],
    'Near-black walls and silver labels so photographs glow. Minimal chrome, maximum image.',
    vocab('Prints', 'Series', 'Photographer', 'Developed in the dark.',
      topics('Still Life', 'Process', 'Archive', 'Contact Notes', 'Night Frames', 'Travel', 'Long Exposures'))),
  theme('contact-sheet', 'Contact Sheet', 'photo', 'contact-sheet', ['#161514', '#eae8e3', '#f4a11f'],
    'A film contact sheet: charcoal base, framed thumbnails with numbered edges and monospace grease-pencil labels.',
    vocab('Rolls', 'Sheets', 'Photographer', 'Frame by frame, marked in grease pencil.',
      topics('Kitchen Roll', 'Workshop Roll', 'Old Negatives', 'Pencil Marks', 'Night Roll', 'Travel Roll', 'Star Trails'))),
  theme('polaroid', 'Polaroid', 'photo', 'photo-pile', ['#e9e6df', '#26241f', '#3a7ca5'],
    'Instant-photo charm: soft grey desk, white photo frames with a caption lip and a casual retro-blue accent.',
    vocab('Snapshots', 'Albums', 'Behind the Lens', 'Shake it, then read it.',
      topics('Picnics', 'Projects', 'Throwbacks', 'Captions', 'Golden Hour', 'Road Trips', 'Night Sky')))
]

function deepFreeze (value) {
  if (value && typeof value === 'object') {
    for (const v of Object.values(value)) deepFreeze(v)
    Object.freeze(value)
  }
  return value
}

export const DEFAULT_THEME = 'observatory'

/** The built-in catalogue {$schema-note, categories, themes}, frozen. */
export const BAKED_CATALOGUE = deepFreeze({ '$schema-note': SCHEMA_NOTE, categories: CATEGORIES, themes: THEMES })
