// Escapes by place for text written into a published post, a preview or page markup.
// Each function takes any value; null and undefined count as empty text.

const asText = value => (value == null ? '' : String(value))

/** Element text: `&`, `<`, `>` become character references. */
export function escapeText (value) {
  return asText(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}

/** A double-quoted attribute value: `&`, `"`, `<`, `>` become character references. */
export function escapeAttr (value) {
  return asText(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}

/**
 * Plain text placed in Markdown where it must stay text (a quote's citation
 * line): every run of line breaks becomes one space, then each Markdown
 * punctuation mark that could start markup gets a backslash.
 */
export function escapeMarkdownText (value) {
  return asText(value).replace(/[\r\n]+/g, ' ').replace(/[\\`*_~[\]()<>]/g, '\\$&')
}

/**
 * Plain text on one line of a Markdown block (a heading, a table cell): each
 * mark that could start inline markup gets a backslash, `#` included (a
 * heading would lose a closing run of them), then the text escape.
 */
export function escapeMarkdownInline (value) {
  return escapeText(asText(value).replace(/[\\`*_[\]~|#]/g, '\\$&'))
}
