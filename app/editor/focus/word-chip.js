// The editor bar's word-count chip, repainted 400 ms after the last edit (by
// the session) and whenever a post opens.
import { docWordCount, wordChipText } from './word-count.js'

/** Repaint `chip` for `doc`; returns the count. */
export function paintWordChip (chip, doc) {
  const n = docWordCount(doc)
  if (chip) {
    const text = wordChipText(n)
    chip.textContent = text
    chip.hidden = !text
  }
  return n
}
