export { escapeAttr, escapeText, escapeMarkdownInline, escapeMarkdownText } from '../shared/escape.js'
