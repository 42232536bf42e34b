// The interface fonts, self-hosted under /fonts/ with their licence texts.
// Each weight is the package's Latin file: it covers English and western
// European text with typographic quotes, dashes and the euro sign; anything
// beyond falls back to the system face named after it in the font stacks.
import path from 'node:path'

/** One record per face: the family, its weight, the package file and the URL path it is served at. */
export const FONT_FACES = Object.freeze([
  ...[400, 500, 600, 700].map(weight => ({
    family: 'Inter', weight, pkg: '@fontsource/inter', file: `inter-latin-${weight}-normal.woff2`, url: `/fonts/inter-${weight}.woff2`
  })),
  ...[500, 600, 700].map(weight => ({
    family: 'Space Grotesk', weight, pkg: '@fontsource/space-grotesk', file: `space-grotesk-latin-${weight}-normal.woff2`, url: `/fonts/space-grotesk-${weight}.woff2`
  }))
].map(Object.freeze))

/** The licence text of each package, served beside the faces it covers. */
export const FONT_LICENCES = Object.freeze([
  Object.freeze({ pkg: '@fontsource/inter', url: '/fonts/Inter-OFL.txt' }),
  Object.freeze({ pkg: '@fontsource/space-grotesk', url: '/fonts/SpaceGrotesk-OFL.txt' })
])

/** The @font-face rules for FONT_FACES; every face swaps in when it arrives, so text never waits. */
export function fontFaceCss (faces = FONT_FACES) {
  return faces.map(f => `@font-face {
  font-family: '${f.family}';
  font-style: normal;
  font-weight: ${f.weight};
  font-display: swap;
  src: url(${f.url}) format('woff2');
}
`).join('')
}

export default async function copyFonts (ctx) {
  const modules = path.join(ctx.root, 'node_modules')
  for (const f of FONT_FACES) await ctx.copyFile(path.join(modules, f.pkg, 'files', f.file), f.url)
  for (const l of FONT_LICENCES) await ctx.copyFile(path.join(modules, l.pkg, 'LICENSE'), l.url)
}
