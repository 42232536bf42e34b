// The onboarding overlay's own layout; colours and controls come from the
// page's design tokens and shared classes, with dark fallbacks.

export const ONBOARDING_STYLE_ID = 'byok-style'

export const ONBOARDING_CSS = `
/* The layer itself is the one scrolling surface: a nested scroller breaks
   touch hit-testing in some mobile web views. */
#byok-overlay.byok-overlay { align-items: flex-start; overflow-y: auto; overscroll-behavior: contain; padding: 24px 0; }
/* Status colours: the listed ones on the dark card; on the light card darker
   ones, so every line keeps at least 4.5:1 against it. */
#byok-overlay { --byok-error: #f472b6; --byok-neutral: #aebbd2; --byok-success: #2dd4bf; --byok-amber: #f4c06f; }
:root[data-theme="light"] #byok-overlay { --byok-error: #c2185b; --byok-neutral: #4a505a; --byok-success: #0b7d6f; --byok-amber: #8a5300; }
.byok-card { position: relative; box-sizing: border-box; width: 440px; max-width: 94vw; margin: auto; padding: 26px 22px 20px;
  background: var(--surface, #0b1120); color: var(--ink, #f4f7fd); border: 1px solid var(--line, rgba(140, 160, 200, .24));
  border-radius: var(--surface-radius, 16px); box-shadow: var(--surface-shadow, 0 24px 72px rgba(0, 0, 0, .38)); font-family: var(--font-body, system-ui, sans-serif); }
.byok-close { position: absolute; top: 6px; right: 6px; width: 44px; height: 44px; display: grid; place-items: center; padding: 0; border: 0; border-radius: 12px;
  background: transparent; color: var(--mut, #aebbd2); font-size: 1.5rem; line-height: 1; cursor: pointer; }
.byok-close:hover { color: var(--ink, #f4f7fd); background: var(--surface-2, #0f1730); }
.byok-title { margin: 0 44px 8px 0; font-family: var(--font-display, 'Space Grotesk', system-ui, sans-serif); font-size: 1.45rem; }
.byok-brand { background: var(--grad, linear-gradient(120deg, #58bbae, #64c6d3 52%, #8191ad)); -webkit-background-clip: text; background-clip: text; color: transparent; }
.byok-lead, .byok-note, .byok-hint, .byok-small { margin: 0 0 10px; font-size: .88rem; line-height: 1.45; color: var(--mut, #aebbd2); }
.byok-note, .byok-hint, .byok-small { font-size: .8rem; color: var(--faint, #6f7e98); }
.byok-field { display: block; margin: 12px 0 0; }
.byok-field > label, .byok-field > .byok-label { display: block; margin-bottom: 4px; }
.byok-dim { color: var(--faint, #6f7e98); font-weight: 400; }
.byok-pair { display: flex; align-items: center; gap: 6px; }
.byok-pair > input { flex: 1 1 0; min-width: 0; }
.byok-msg, .nb-status { min-height: 1.2em; margin: 10px 0 0; font-size: .88rem; line-height: 1.4; }
.byok-card .btn:active:not(:disabled), .byok-card button:active:not(:disabled) { transform: scale(.98); filter: brightness(.92); }
.byok-box { margin: 14px 0 0; padding: 12px 14px; border: 1px solid var(--line, rgba(140, 160, 200, .24)); border-radius: 12px; background: var(--surface-2, #0f1730); }
.byok-box > :first-child { margin-top: 0; }
.byok-box p { margin: 6px 0; font-size: .85rem; line-height: 1.45; color: var(--mut, #aebbd2); }
.byok-box a, .byok-link { color: var(--acc, #64c6d3); font-weight: 600; text-decoration: none; }
.byok-box a:hover, .byok-link:hover { text-decoration: underline; }
.gh-chip { display: inline-flex; align-items: center; gap: 6px; margin: 4px 0 8px; padding: 4px 10px; border-radius: 999px; font-size: .85rem; font-weight: 600;
  color: var(--byok-success); border: 1px solid color-mix(in srgb, var(--byok-success) 45%, transparent); }
.gh-code { margin: 8px 0; font-family: ui-monospace, 'SFMono-Regular', Menlo, monospace; font-size: 1.9rem; font-weight: 700; letter-spacing: .22em; color: var(--ink, #f4f7fd); user-select: all; }
.gh-poll { color: var(--faint, #6f7e98); }
.byok-h3 { margin: 0 0 4px; font-family: var(--font-display, 'Space Grotesk', system-ui, sans-serif); font-size: 1.05rem; }
.gh-or { display: flex; align-items: center; gap: 10px; margin: 16px 0 0; font-size: .78rem; color: var(--faint, #6f7e98); }
.gh-or::before, .gh-or::after { content: ""; flex: 1; border-top: 1px solid var(--line, rgba(140, 160, 200, .24)); }
#nb-theme-picker { --thpk-surface: var(--surface, #0b1120); --thpk-line: var(--line, rgba(140, 160, 200, .24)); --thpk-line2: var(--line-2, rgba(140, 160, 200, .42));
  --thpk-acc: var(--acc, #22d3ee); --thpk-ink: var(--ink, #f4f7fd); --thpk-mut: var(--mut, #aebbd2); --thpk-faint: var(--faint, #6f7e98);
  --thpk-font: var(--font-display, 'Space Grotesk', system-ui, sans-serif); }
.byok-adv { margin: 16px 0 0; }
.byok-adv > summary { cursor: pointer; font-size: .85rem; font-weight: 600; color: var(--mut, #aebbd2); }
.byok-sep { margin: 18px 0 0; border: 0; border-top: 1px solid var(--line, rgba(140, 160, 200, .24)); }
.nb-result p { margin: 8px 0; }
.nb-result ol { margin: 6px 0; padding-left: 1.3rem; font-size: .85rem; color: var(--mut, #aebbd2); }
.nb-amber { color: var(--byok-amber) !important; }
.nb-url { word-break: break-all; }
.byok-card code { font-size: .85em; padding: 0 4px; border-radius: 4px; background: var(--bg-1, #080c16); }
`
