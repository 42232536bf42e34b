import { test } from 'node:test'
import assert from 'node:assert/strict'
import { storeBlocks, sidecarText, makeGalleryNamer } from '../../src/core/post/stored-form.js'
import { serialiseBlocks } from '../../src/core/post/body.js'

test('image blocks keep only what the sidecar needs and hand over fresh data', async t => {
  const cases = [
    {
      title: 'a reference keeps its url and loses data, src and file',
      block: { id: 'b1', type: 'image', url: '/images/posts/old/a.jpg', file: 'a.jpg', src: '/x', alt: 'a' },
      stored: { id: 'b1', type: 'image', url: '/images/posts/old/a.jpg', alt: 'a' },
      images: []
    },
    {
      title: 'fresh data becomes a file under the public post folder',
      block: { id: 'b2', type: 'image', base64: 'QUJD', file: 'b2.jpg', url: '/images/posts/x/y.jpg', src: '/s', caption: 'c' },
      stored: { id: 'b2', type: 'image', file: 'b2.jpg', caption: 'c' },
      images: [{ path: 'public/images/posts/trip/b2.jpg', base64: 'QUJD' }]
    },
    {
      title: 'a committed file loses only the read-back src',
      block: { id: 'b3', type: 'image', file: 'b3.jpg', src: '/images/posts/trip/b3.jpg', ph: 'ghost' },
      stored: { id: 'b3', type: 'image', file: 'b3.jpg', ph: 'ghost' },
      images: []
    }
  ]
  for (const c of cases) {
    await t.test(c.title, () => {
      const input = structuredClone(c.block)
      const out = storeBlocks('trip', [input])
      assert.deepEqual(out, { blocks: [c.stored], images: c.images })
      assert.deepEqual(input, c.block, 'the input block is not changed')
    })
  }
})

test('the gallery namer skips names already taken anywhere in the document', async t => {
  const cases = [
    {
      title: 'fresh, already named gallery-2, fresh',
      galleries: [[{ base64: 'A' }, { file: 'gallery-2.jpg', alt: 'two' }, { base64: 'C', alt: 'three' }]],
      files: [['gallery-1.jpg', 'gallery-2.jpg', 'gallery-3.jpg']]
    },
    {
      title: 'the counter runs across galleries; taken names compare without case',
      galleries: [[{ file: 'GALLERY-2.JPG' }, { base64: 'B' }], [{ base64: 'C' }, { file: 'gallery-3.jpg' }]],
      files: [['GALLERY-2.JPG', 'gallery-4.jpg'], ['gallery-5.jpg', 'gallery-3.jpg']]
    },
    {
      title: 'a name handed out is not handed out again',
      galleries: [[{ base64: 'A' }, { base64: 'B' }, { file: 'gallery-1.jpg' }]],
      files: [['gallery-2.jpg', 'gallery-3.jpg', 'gallery-1.jpg']]
    }
  ]
  for (const c of cases) {
    await t.test(c.title, () => {
      const blocks = c.galleries.map((images, i) => ({ id: `g${i}`, type: 'gallery', images }))
      const { blocks: stored } = storeBlocks('s', blocks)
      assert.deepEqual(stored.map(b => b.images.map(img => img.file)), c.files)
    })
  }
})

test('gallery images are stored as file and alt, fresh data under the post image folder', () => {
  const doc = [{ id: 'g', type: 'gallery', placement: 'wide', images: [{ base64: 'AAA', alt: 'First' }, { file: 'gallery-2.jpg' }, { base64: 'CCC' }] }]
  const { blocks, images } = storeBlocks('trip', doc)
  assert.deepEqual(blocks, [{ id: 'g', type: 'gallery', placement: 'wide', images: [{ file: 'gallery-1.jpg', alt: 'First' }, { file: 'gallery-2.jpg', alt: '' }, { file: 'gallery-3.jpg', alt: '' }] }])
  assert.deepEqual(images, [
    { path: 'src/content/blog/_images/trip/gallery-1.jpg', base64: 'AAA' },
    { path: 'src/content/blog/_images/trip/gallery-3.jpg', base64: 'CCC' }
  ])
  assert.equal(serialiseBlocks(blocks, { slug: 'trip' }),
    '[[blk-gallery:p=wide]]\n\n![First](./_images/trip/gallery-1.jpg)\n![](./_images/trip/gallery-2.jpg)\n![](./_images/trip/gallery-3.jpg)\n')
})

test('namer used directly hands out names in call order', () => {
  const name = makeGalleryNamer([{ type: 'gallery', images: [{ file: 'gallery-1.jpg' }] }])
  assert.deepEqual([name({ file: 'gallery-1.jpg' }), name({}), name({})], ['gallery-1.jpg', 'gallery-2.jpg', 'gallery-3.jpg'])
})

test('figure bases become files, stay as files, or are dropped', async t => {
  const svg = '<svg viewBox="0 0 1 1"/>'
  const cases = [
    {
      title: 'a committed base keeps file and alt only',
      base: { file: 'figure-base-1.png', alt: 'bg', src: '/images/posts/p/figure-base-1.png' },
      stored: { file: 'figure-base-1.png', alt: 'bg' },
      images: []
    },
    {
      title: 'jpeg data is named by block position with the jpg ending',
      base: { base64: 'data:image/JPEG;base64,/9j/4A==', alt: 'photo' },
      stored: { file: 'figure-base-2.jpg', alt: 'photo' },
      images: [{ path: 'public/images/posts/p/figure-base-2.jpg', base64: '/9j/4A==' }]
    },
    {
      title: 'webp data keeps its type',
      base: { base64: 'data:image/webp;base64,UklG' },
      stored: { file: 'figure-base-2.webp', alt: '' },
      images: [{ path: 'public/images/posts/p/figure-base-2.webp', base64: 'UklG' }]
    },
    { title: 'svg image data is removed from the block', base: { base64: 'data:image/svg+xml;base64,PHN2Zz4=' }, stored: undefined, images: [] },
    { title: 'plain text in place of data is removed', base: { base64: 'not an image' }, stored: undefined, images: [] }
  ]
  for (const c of cases) {
    await t.test(c.title, () => {
      const blocks = [{ id: 't', type: 'text', html: 'x' }, { id: 'f', type: 'figure', svg, figure: { familyId: 'x', params: {} }, base: c.base }]
      const out = storeBlocks('p', blocks)
      const figure = out.blocks[1]
      assert.deepEqual(figure.base, c.stored)
      assert.equal('base' in figure, c.stored !== undefined)
      assert.deepEqual(figure.figure, { familyId: 'x', params: {} }, 'family links stay')
      assert.deepEqual(out.images, c.images)
      const body = serialiseBlocks(out.blocks, { slug: 'p' })
      assert.equal(body.includes('<img'), c.stored !== undefined)
    })
  }
})

test('the sidecar is the stored document as two-space JSON without a trailing line feed', () => {
  const { blocks } = storeBlocks('s', [
    { id: 'b1', type: 'heading', level: 2, text: 'T', ph: 'ghost' },
    { id: 'pg', type: 'playground', html: '<p></p>', template: { familyId: 'f', params: { n: 1 } } },
    { id: 'b2', type: 'image', base64: 'AAA', file: 'b2.jpg' }
  ])
  const text = sidecarText(blocks)
  assert.equal(text, JSON.stringify({ version: 1, blocks }, null, 2))
  assert.ok(!text.endsWith('\n'))
  assert.ok(!text.includes('AAA'), 'image data never lands in the sidecar')
  assert.deepEqual(JSON.parse(text).blocks[0], { id: 'b1', type: 'heading', level: 2, text: 'T', ph: 'ghost' })
  assert.deepEqual(JSON.parse(text).blocks[1].template, { familyId: 'f', params: { n: 1 } })
})
