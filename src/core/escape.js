export { escapeAttr, escapeText, escapeMarkdownText } from '../shared/escape.js'
