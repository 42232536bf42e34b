// Author and network text in the overlays' and sheets' markup, parsed by
// jsdom: every hostile text stays text, in the elements a plain one gives.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { JSDOM } from 'jsdom'
import { sanitised } from '../../src/shared/markup.js'
import { checkSurfaceTexts } from '../fixtures/markup/surface-texts.js'

const { document } = new JSDOM('<!doctype html><body>').window

test('the check catches a finding written into the markup by hand', () => {
  const byHand = [{
    title: 'a finding by hand',
    build: t => sanitised(`<li class="pp-item" title="${t}">${t}</li>`),
    read: r => [...r.querySelectorAll('.pp-item')].map(e => e.textContent),
    expected: t => [t]
  }]
  const { wrong, live } = checkSurfaceTexts(document, byHand)
  assert.ok(wrong.length > 0)
  assert.ok(live > 0)
})

test('hostile texts in the check panel, template cards and picker entries read back as typed', () => {
  const { wrong, live } = checkSurfaceTexts(document)
  assert.deepEqual(wrong, [])
  assert.equal(live, 0)
})
