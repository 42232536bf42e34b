// The id git gives a file's content, so the studio can tell whether a file
// already on the branch holds the very bytes it is about to write.

function bytesOfBase64 (base64) {
  const text = String(base64 ?? '').replace(/\s+/g, '')
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

/**
 * The git blob sha (hex) of base64 data, or null when it cannot be computed
 * (no Web Crypto here, or the text is not base64): the caller then treats
 * the data as new.
 */
export async function gitBlobSha (base64) {
  const subtle = globalThis.crypto?.subtle
  if (!subtle) return null
  let bytes
  try {
    bytes = bytesOfBase64(base64)
  } catch (err) {
    if (err?.name === 'InvalidCharacterError') return null
    throw err
  }
  const header = new TextEncoder().encode(`blob ${bytes.length}\0`)
  const all = new Uint8Array(header.length + bytes.length)
  all.set(header)
  all.set(bytes, header.length)
  const digest = new Uint8Array(await subtle.digest('SHA-1', all))
  return [...digest].map(b => b.toString(16).padStart(2, '0')).join('')
}
