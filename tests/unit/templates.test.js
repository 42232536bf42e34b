import { test } from 'node:test'
import assert from 'node:assert/strict'
import { makeTemplates } from '../../src/core/post/templates.js'
import { validateDoc } from '../../src/core/post/block-doc.js'
import { serialiseBlocks } from '../../src/core/post/body.js'

test('the list starts with Blank, then the others by name, as the same objects every call', () => {
  const templates = makeTemplates()
  const list = templates.list()
  assert.deepEqual(list.map(t => t.id), ['blank', 'announcement', 'essay', 'how-to', 'interactive', 'list-roundup', 'photo-story', 'review', 'travel-note'])
  assert.equal(templates.list(), list)
  assert.equal(makeTemplates().list()[3], list[3])
})

test('every template is a valid version-1 document that serialises', () => {
  for (const t of makeTemplates().list()) {
    assert.equal(t.doc.version, 1, t.id)
    assert.ok(t.name && t.description, t.id)
    assert.equal(validateDoc(t.doc), true, t.id)
    assert.equal(typeof serialiseBlocks(t.doc.blocks), 'string', t.id)
  }
})

test('the interactive starter wires its slider to its output', () => {
  const pg = makeTemplates().list().find(t => t.id === 'interactive').doc.blocks[1]
  assert.equal(pg.type, 'playground')
  assert.equal(pg.placement, 'standard')
  assert.equal(pg.template, undefined)
  assert.match(pg.html, /class="pg-stage"/)
  assert.match(pg.html, /<label for="pg-input">A slider<\/label>/)
  assert.match(pg.html, /id="pg-input" type="range" min="0" max="100" value="50"/)
  assert.match(pg.js, /^\/\/ Runs after each view transition\. Wire your controls to the stage here\.\n/)
  const listeners = {}
  const input = { value: '73', addEventListener: (ev, fn) => { listeners[ev] = fn } }
  const output = { textContent: '50' }
  const root = { querySelector: sel => (sel === '#pg-input' ? input : sel === '#pg-output' ? output : null) }
  new Function('root', pg.js)(root) // eslint-disable-line no-new-func -- node test only, never in the page
  listeners.input()
  assert.equal(output.textContent, '73')
})
