import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  validateDoc, BLOCK_TYPES, KNOWN, ILLUSTRATION_ORIGIN, isSafeImageRef, isSafeHttpsRef,
  isSafeIllustrationUrl, isUnsafeFilename, safeEmbedSrc, widthPercent, alignOf, heightCapPx, headingLevel
} from '../../src/core/post/block-doc.js'

const doc = (...blocks) => ({ version: 1, blocks })
const video = { type: 'video', url: 'https://v.r2.dev/a.mp4', poster: 'https://v.r2.dev/a.jpg' }

test('validateDoc refuses with the first rule that fails, status 400', () => {
  const cases = [
    [null, 'block doc must have a blocks array'],
    [{ version: 1 }, 'block doc must have a blocks array'],
    [{ version: 1, blocks: { 0: { type: 'text' } } }, 'block doc must have a blocks array'],
    [doc({ type: 'paragraph' }), 'unknown block type: paragraph'],
    [doc(null), 'unknown block type: null'],
    [doc({ html: 'x' }), 'unknown block type: undefined'],
    [doc({ type: 'text', html: 'ok' }, { type: 'Heading' }), 'unknown block type: Heading'],
    [doc({ type: 'image', alt: 'a' }), 'image block needs file, base64 or url'],
    [doc({ type: 'image', base64: 'AAAA' }), 'image with image data needs a filename'],
    // The data rule comes first, and the reference rule does not apply with image data.
    [doc({ type: 'image', base64: 'AAAA', url: 'javascript:x' }), 'image with image data needs a filename'],
    [doc({ type: 'image', url: '/images/posts/a/../b.jpg' }), 'image reference must be a site image path under /images/posts/ or an illustration URL'],
    [doc({ type: 'image', url: '/images/posts/trip/photo 1.jpg' }), 'image reference must be a site image path under /images/posts/ or an illustration URL'],
    [doc({ type: 'image', url: 'https://elsewhere.example/x.png' }), 'image reference must be a site image path under /images/posts/ or an illustration URL'],
    [doc({ type: 'image', url: ILLUSTRATION_ORIGIN + 'a/../../b.png' }), 'image reference must be a site image path under /images/posts/ or an illustration URL'],
    [doc({ type: 'image', file: '../b3.jpg' }), 'unsafe image filename'],
    [doc({ type: 'image', url: '/images/posts/t/a.jpg', file: 'a/b.jpg' }), 'unsafe image filename'],
    [doc({ type: 'image', file: 'a\\b.jpg' }), 'unsafe image filename'],
    [doc({ type: 'gallery', images: [{ file: 'ok.jpg' }, { file: '../x.jpg' }] }), 'unsafe image filename'],
    [doc({ type: 'figure', svg: '   \n' }), 'figure block needs a non-empty svg string'],
    [doc({ type: 'figure', svg: { text: '<svg/>' } }), 'figure block needs a non-empty svg string'],
    [doc({ type: 'figure', svg: '<svg/>', base: { file: '../bg.jpg' } }), 'unsafe figure image filename'],
    [doc({ ...video, url: 'http://v.r2.dev/a.mp4' }), 'video block needs an https url on your R2'],
    [doc({ ...video, url: 'https://v.r2.dev/a".mp4' }), 'video block needs an https url on your R2'],
    [doc({ ...video, url: undefined, poster: 'nope' }), 'video block needs an https url on your R2'],
    [doc({ ...video, poster: 'https://v.r2.dev/../p.jpg' }), 'video block needs an https poster on your R2'],
    // Blocks are checked in order: the first bad block decides.
    [doc({ type: 'image', file: 'x/y' }, { type: 'nope' }), 'unsafe image filename']
  ]
  for (const [input, message] of cases) {
    assert.throws(() => validateDoc(input), e => e.status === 400 && e.message === message,
      `${JSON.stringify(input)} → ${message}`)
  }
})

test('validateDoc passes documents that only the checker would question', () => {
  const passing = [
    doc(),
    doc({ type: 'image', url: '/images/posts/trip/IMG_01.jpeg' }),
    doc({ type: 'image', url: ILLUSTRATION_ORIGIN + 'animals/owl.png', alt: '' }),
    doc({ type: 'image', base64: 'AAAA', file: 'b3.jpg' }),
    doc({ type: 'image', file: 'b3.jpg' }),
    doc({ type: 'figure', svg: '<svg><script>alert(1)</script></svg>' }),
    doc({ type: 'gallery', images: [{ base64: 'AA' }, null] }),
    doc(video, { type: 'raw', content: '<script>x</script>' }, { type: 'embed', src: 'javascript:x' }),
    doc(...BLOCK_TYPES.filter(t => !['image', 'figure', 'video'].includes(t)).map(type => ({ type })))
  ]
  for (const d of passing) assert.equal(validateDoc(d), true, JSON.stringify(d))
})

test('validateDoc changes nothing in the document', () => {
  const d = doc({ id: 'b1', type: 'image', base64: 'AAAA', file: 'b1.jpg', src: '/images/posts/s/b1.jpg' }, video)
  const before = structuredClone(d)
  validateDoc(d)
  assert.deepEqual(d, before)
})

test('the twelve block types in their order', () => {
  assert.deepEqual(BLOCK_TYPES, ['heading', 'text', 'image', 'quote', 'divider', 'raw',
    'gallery', 'embed', 'playground', 'table', 'figure', 'video'])
  assert.deepEqual([...KNOWN], BLOCK_TYPES)
})

test('address predicates', () => {
  const table = [
    [isSafeImageRef, '/images/posts/trip/IMG_01.jpeg', true],
    [isSafeImageRef, '/images/posts/a/../b.jpg', false],
    [isSafeImageRef, '/images/posts/a/..b.jpg', true],
    [isSafeImageRef, '/images/posts/', false],
    [isSafeImageRef, '/images/posts/a?b=1', false],
    [isSafeImageRef, 'https://x.example/images/posts/a.jpg', false],
    [isSafeImageRef, undefined, false],
    [isSafeHttpsRef, 'https://v.r2.dev/a.mp4', true],
    [isSafeHttpsRef, 'HTTPS://v.r2.dev/a.mp4', true],
    [isSafeHttpsRef, 'http://v.r2.dev/a.mp4', false],
    [isSafeHttpsRef, 'https://v.r2.dev/a b.mp4', false],
    [isSafeHttpsRef, "https://v.r2.dev/a'.mp4", false],
    [isSafeHttpsRef, 'https://v.r2.dev/a\\b', false],
    [isSafeHttpsRef, 'https://v.r2.dev/x/../y', false],
    [isSafeHttpsRef, null, false],
    [isSafeIllustrationUrl, ILLUSTRATION_ORIGIN + 'a/b.png', true],
    [isSafeIllustrationUrl, ILLUSTRATION_ORIGIN + 'a/../b.png', false],
    [isSafeIllustrationUrl, ILLUSTRATION_ORIGIN.replace(/\/$/, '') + '.evil.example/b.png', false],
    [isSafeIllustrationUrl, 'https://other.example/b.png', false],
    [isUnsafeFilename, 'b3.jpg', false],
    [isUnsafeFilename, '../b3.jpg', true],
    [isUnsafeFilename, 'a/b.jpg', true],
    [isUnsafeFilename, 'a\\b.jpg', true],
    [isUnsafeFilename, 'a..b.jpg', true],
    [isUnsafeFilename, undefined, false]
  ]
  for (const [fn, input, expected] of table) assert.equal(fn(input), expected, `${fn.name}(${input})`)
  assert.match(ILLUSTRATION_ORIGIN, /^https:\/\/[^/]+\/$/)
})

test('embed sources: same-site paths, upgraded http, everything else refused', () => {
  const table = [
    ['/media/clip.mp4', '/media/clip.mp4'],
    ['  /media/clip.mp4  ', '/media/clip.mp4'],
    ['/media/my clip.mp4', ''],
    ['/media/"x.mp4', ''],
    ['//evil.example/x.mp4', ''],
    ['http://v.example/x.mp4', 'https://v.example/x.mp4'],
    ['HTTP://v.example/x.mp4', 'https://v.example/x.mp4'],
    ['https://v.example/x.mp4', 'https://v.example/x.mp4'],
    ['https://v.example/<x>.mp4', ''],
    ['javascript:alert(1)', ''],
    ['/', ''],
    ['', ''],
    [undefined, '']
  ]
  for (const [input, expected] of table) assert.equal(safeEmbedSrc(input), expected, String(input))
})

test('block width, alignment, height cap and heading level', () => {
  const widths = [[19.4, null], [19.6, 20], [20, 20], [99.4, 99], [99.5, null], [100, null],
    [50, 50], ['50', null], [NaN, null], [undefined, null]]
  for (const [w, expected] of widths) assert.equal(widthPercent(w), expected, String(w))
  const aligns = [['LEFT', 'left'], ['right', 'right'], ['Center', 'center'], ['middle', 'center'], [undefined, 'center']]
  for (const [a, expected] of aligns) assert.equal(alignOf(a), expected, String(a))
  const caps = [['short', 240], ['medium', 400], ['tall', 560], ['huge', null], ['toString', null], [undefined, null]]
  for (const [c, expected] of caps) assert.equal(heightCapPx(c), expected, String(c))
  const levels = [[1, 2], [2, 2], [3, 3], [4, 4], [6, 4], [undefined, 2], ['3', 3], ['x', 2]]
  for (const [l, expected] of levels) assert.equal(headingLevel(l), expected, String(l))
})
