// Field readers shared by the editor's meta record and its publish form.

/** A series part as a number; blank, boolean or non-finite values are none (null). */
export function seriesPartOf (v) {
  if (v === undefined || v === null || typeof v === 'boolean') return null
  if (typeof v === 'string' && v.trim() === '') return null
  const n = Number(v)
  return Number.isFinite(n) ? n : null
}

/** Citations that carry an id, each as {id, text} texts (missing text is empty). */
export function citationsOf (list) {
  if (!Array.isArray(list)) return []
  return list
    .filter(c => c && c.id !== undefined && c.id !== null && String(c.id) !== '')
    .map(c => ({ id: String(c.id), text: c.text === undefined || c.text === null ? '' : String(c.text) }))
}
