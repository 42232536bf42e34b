import { test } from 'node:test'
import assert from 'node:assert/strict'
import { templateToDoc, ghostBlock } from '../../app/editor/picker/template-doc.js'
import { makeTemplates } from '../../src/core/post/templates.js'

const minter = (start = 1) => { let n = start; return () => `b${n++}` }

test('starter texts become ghost text, so an untouched template publishes nothing', () => {
  const cases = [
    [{ type: 'text', html: '<p> Say it </p>' }, { type: 'text', html: '', ph: 'Say it' }],
    [{ type: 'quote', html: 'Lift a line', cite: '' }, { type: 'quote', html: '', cite: '', ph: 'Lift a line' }],
    [{ type: 'heading', level: 2, text: ' Title ' }, { type: 'heading', level: 2, text: '', ph: 'Title' }],
    [{ type: 'text', html: '<br>' }, { type: 'text', html: '<br>' }],
    [{ type: 'heading', text: '   ' }, { type: 'heading', text: '   ' }],
    [{ type: 'text', html: 'Mine', ph: 'Kept' }, { type: 'text', html: 'Mine', ph: 'Kept' }],
    [{ type: 'gallery', images: [] }, { type: 'gallery', images: [] }]
  ]
  for (const [block, expected] of cases) assert.deepEqual(ghostBlock(block), expected, JSON.stringify(block))
})

test('every block gets a fresh id and the template itself is left as it was', () => {
  const tpl = { id: 'x', doc: { version: 1, blocks: [{ id: 't1', type: 'text', html: 'Hi' }, { id: 't2', type: 'divider' }] } }
  const before = structuredClone(tpl)
  const { doc, interactiveAt } = templateToDoc(tpl, minter(7))
  assert.deepEqual(doc.blocks.map(b => b.id), ['b7', 'b8'])
  assert.equal(interactiveAt, null)
  assert.deepEqual(tpl, before)
})

test('a raw code playground is taken out and its index kept; a family playground stays', () => {
  const tpl = {
    id: 'i',
    doc: {
      version: 1,
      blocks: [
        { id: 't1', type: 'text', html: 'Intro' },
        { id: 't2', type: 'playground', template: { familyId: 'orbit' }, html: '' },
        { id: 't3', type: 'playground', html: '<div></div>', js: '' },
        { id: 't4', type: 'text', html: 'After' }
      ]
    }
  }
  const { doc, interactiveAt } = templateToDoc(tpl, minter())
  assert.equal(interactiveAt, 2)
  assert.deepEqual(doc.blocks.map(b => b.type), ['text', 'playground', 'text'])
  assert.equal(doc.blocks[2].ph, 'After')
})

test('the built-in Interactive template starts without its starter playground', () => {
  const tpl = makeTemplates().list().find(t => t.id === 'interactive')
  const { doc, interactiveAt } = templateToDoc(tpl, minter())
  assert.equal(interactiveAt, 1)
  assert.ok(doc.blocks.every(b => b.type !== 'playground'))
  assert.ok(doc.blocks.every(b => b.html === '' && b.ph))
})

test('a template without a document gives none', () => {
  for (const tpl of [null, {}, { id: 'x', doc: {} }, { id: 'x', doc: { blocks: 'no' } }]) assert.equal(templateToDoc(tpl, minter()), null)
})
