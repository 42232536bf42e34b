// The picker's stylesheet. A host fits it to its own surface by setting the
// --thpk-* properties; the fallbacks are the dark studio colours.

export const PICKER_STYLE_ID = 'thpk-style'

export const PICKER_CSS = `
.thpk { display: flex; flex-direction: column; gap: .75rem; font-family: var(--thpk-font, "Space Grotesk", system-ui, sans-serif); color: var(--thpk-ink, #f4f7fd); }
.thpk-cat-h { margin: 0 0 .4rem; font-size: .72rem; font-weight: 600; letter-spacing: .06em; text-transform: uppercase; color: var(--thpk-faint, #6f7e98); }
.thpk-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(170px, 1fr)); gap: .5rem; }
.thpk-card { display: flex; align-items: center; gap: .6rem; min-width: 0; margin: 0; padding: .5rem; text-align: left; font: inherit; color: inherit; cursor: pointer;
  background: var(--thpk-surface, #0b1120); border: 1px solid var(--thpk-line, rgba(148, 163, 194, .22)); border-radius: 12px; transition: border-color .15s, box-shadow .15s; }
.thpk-card:hover { border-color: var(--thpk-acc, #22d3ee); }
.thpk-card:focus { outline: none; }
.thpk-card:focus-visible { border-color: var(--thpk-acc, #22d3ee); box-shadow: 0 0 0 3px color-mix(in srgb, var(--thpk-acc, #22d3ee) 45%, transparent); }
.thpk-card.sel { border-color: var(--thpk-acc, #22d3ee); box-shadow: 0 0 0 1px var(--thpk-acc, #22d3ee), 0 6px 18px -8px color-mix(in srgb, var(--thpk-acc, #22d3ee) 60%, transparent); }
.thpk-card.sel:focus-visible { box-shadow: 0 0 0 3px color-mix(in srgb, var(--thpk-acc, #22d3ee) 45%, transparent), 0 6px 18px -8px color-mix(in srgb, var(--thpk-acc, #22d3ee) 60%, transparent); }
.thpk-sw { position: relative; flex: none; width: 44px; height: 36px; border-radius: 8px; box-shadow: inset 0 0 0 1px var(--thpk-line2, rgba(148, 163, 194, .3)); }
.thpk-dot { position: absolute; top: 7px; left: 7px; width: 12px; height: 12px; border-radius: 50%; }
.thpk-bar { position: absolute; left: 7px; right: 7px; bottom: 8px; height: 4px; border-radius: 2px; }
.thpk-tx { display: flex; flex-direction: column; gap: .15rem; min-width: 0; }
.thpk-nm { font-size: .88rem; font-weight: 600; color: var(--thpk-ink, #f4f7fd); }
.thpk-card.sel .thpk-nm { color: var(--thpk-acc, #22d3ee); }
.thpk-ds { font-size: .74rem; line-height: 1.3; color: var(--thpk-mut, #aebbd2); display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 2; line-clamp: 2; overflow: hidden; }
@media (prefers-reduced-motion: reduce) { .thpk-card { transition: none; } }
`
