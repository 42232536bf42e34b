// Naming a saved file: the name a download link offers, made safe for a save
// dialog, with an extension from the file's type when it has none.

/** MIME type → file extension. */
export const MIME_EXT = Object.freeze({
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/jpg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/apng': 'apng',
  'image/svg+xml': 'svg',
  'image/bmp': 'bmp',
  'application/json': 'json',
  'text/html': 'html',
  'text/plain': 'txt',
  'text/markdown': 'md',
  'text/css': 'css',
  'application/javascript': 'js',
  'text/javascript': 'js',
  'application/pdf': 'pdf',
  'application/zip': 'zip',
  'video/mp4': 'mp4',
  'video/webm': 'webm',
  'video/quicktime': 'mov',
  'audio/mpeg': 'mp3',
  'audio/wav': 'wav',
  'audio/webm': 'weba'
})

/** Lower-cased extension → the save dialog's filter label. */
export const FILTER_LABELS = Object.freeze({
  png: 'PNG image',
  jpg: 'JPEG image',
  jpeg: 'JPEG image',
  gif: 'GIF image',
  webp: 'WebP image',
  svg: 'SVG image',
  bmp: 'Bitmap image',
  apng: 'Animated PNG',
  json: 'JSON file',
  html: 'HTML file',
  txt: 'Text file',
  md: 'Markdown file',
  css: 'CSS file',
  js: 'JavaScript file',
  pdf: 'PDF document',
  zip: 'Zip archive',
  mp4: 'MP4 video',
  webm: 'WebM video',
  mov: 'QuickTime video',
  mp3: 'MP3 audio',
  wav: 'WAV audio'
})

const EXTENSION = /\.([A-Za-z0-9]{1,8})$/

/** The extension for a MIME type (parameters and case ignored), or "". */
export function mimeExtension (mime) {
  const type = String(mime ?? '').split(';')[0].trim().toLowerCase()
  return Object.hasOwn(MIME_EXT, type) ? MIME_EXT[type] : ''
}

/** The extension a file name ends in (1 to 8 letters or digits after a dot), or "". */
export function extensionOf (name) {
  return EXTENSION.exec(String(name ?? ''))?.[1] ?? ''
}

/** The filter label for an extension: known ones by name, others as "EXT file". */
export function filterLabel (ext) {
  const key = String(ext ?? '').toLowerCase()
  return Object.hasOwn(FILTER_LABELS, key) ? FILTER_LABELS[key] : `${key.toUpperCase()} file`
}

/**
 * The file name to offer for a download attribute and the file's MIME type:
 * no folder separators (each run becomes "_"), no leading dots, "download"
 * when nothing is left, and the type's extension added when it has none.
 */
export function downloadFileName (attribute, mime) {
  let name = String(attribute ?? '').trim().replace(/[/\\]+/g, '_').replace(/^\.+/, '').trim()
  if (name === '') name = 'download'
  if (!EXTENSION.test(name)) {
    const ext = mimeExtension(mime)
    if (ext) name += '.' + ext
  }
  return name
}

/** The one save-dialog filter for a file name: [{name, extensions}], or [] when it has no extension. */
export function saveFilters (name) {
  const ext = extensionOf(name)
  return ext ? [{ name: filterLabel(ext), extensions: [ext] }] : []
}
