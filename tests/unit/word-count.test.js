import { test } from 'node:test'
import assert from 'node:assert/strict'
import { docWordCount, wordChipText, meterTexts } from '../../app/editor/focus/word-count.js'

test('the word count reads headings, prose without tags and other blocks\' captions', () => {
  const doc = {
    blocks: [
      { type: 'heading', text: 'Two words' },
      { type: 'text', html: '<p>one<b>two</b></p><p>three</p>' },
      { type: 'quote', html: 'a  quoted\nline', cite: 'not counted' },
      { type: 'image', caption: 'a caption' },
      { type: 'raw', html: '<p>raw is not counted</p>' },
      { type: 'divider' },
      null
    ]
  }
  // Tags become spaces, so "one<b>two</b>" is two words.
  assert.equal(docWordCount(doc), 2 + 3 + 3 + 2)
  for (const empty of [null, {}, { blocks: 'x' }, { blocks: [] }]) assert.equal(docWordCount(empty), 0)
})

test('the chip: always "words", British grouping, 230 words a minute, hidden at nought', () => {
  const cases = [[0, ''], [1, '1 words · 1 min'], [344, '344 words · 1 min'], [345, '345 words · 2 min'], [12345, '12,345 words · 54 min']]
  for (const [n, text] of cases) assert.equal(wordChipText(n), text, String(n))
})

test('the meter: singular for one word, its minutes, and 0 words and 1 min without figures', () => {
  const cases = [
    [{ wordCount: 1, readMins: 1 }, { words: '1 word', read: '1 min read' }],
    [{ wordCount: 2400, readMins: 12 }, { words: '2,400 words', read: '12 min read' }],
    [{ wordCount: 0, readMins: 0 }, { words: '0 words', read: '1 min read' }],
    [null, { words: '0 words', read: '1 min read' }],
    [{ wordCount: 'x' }, { words: '0 words', read: '1 min read' }]
  ]
  for (const [figures, expected] of cases) assert.deepEqual(meterTexts(figures, 'en-GB'), expected, JSON.stringify(figures))
})
