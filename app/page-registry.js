// The one registry through which page modules reach each other's functions.
// Every name a module may provide or ask for is listed here, so a misspelt
// name throws at once instead of silently hiding a feature. A name whose
// feature lands later stays empty until that feature provides it; callers
// skip an empty name or say honestly that the feature is missing.
// app/window-functions.js copies the window names onto `window` for markup
// handlers, the shell and other subsystems. The core's feature seams
// (src/seams/slots.js) stay apart: they live in the core's bundle, hold whole
// subsystem objects and answer an empty slot with the route table's 503.
import { makeHookSlots } from './hook-slots.js'

/** The functions the page publishes on `window`, by the module or feature that provides each. */
export const WINDOW_FUNCTIONS = Object.freeze([
  // page-wide functions and navigation
  'showError', 'closeError', 'classifyError', 'setBusy', 'go', 'goSection', 'openDarkroom', 'applyBrandName',
  'setTheme', 'toggleTheme',
  // view loaders, run by name on entry to their view
  'loadHomeApps', 'enterNewPost', 'initPartner', 'loadInbox', 'loadPosts', 'loadDrafts', 'initLibrary',
  'initVideoLibrary', 'initShareReview', 'loadQueue', 'loadSiteSettings', 'loadTopicsSettings', 'loadConnect',
  'loadSettings',
  // the trust surface
  'maybeNudgeBackup', 'exportDrafts', 'forgetThisDevice', 'openLegal', 'closeLegal',
  // the block editor
  'addBlock', 'moveBlock', 'deleteBlock', 'selectBlock', 'renderBlocks', 'rerenderBlock', 'importMarkdownText',
  'bulkAddImageBlocks',
  // the editor session
  'startNewPost', 'openNewPost', 'openBlockEditor', 'openUntitledDraft', 'discardUntitledDraft',
  'refreshUntitledRecovery', 'relTime',
  // the settings rail and version history
  'loadEditorSettings', 'setSeriesUI', 'setDraft', 'syncDraftUI', 'syncActionBtns', 'syncTemplateUI', 'syncAccentUI',
  'toggleMetaTag', 'closeMobileSettings', 'snapshotCurrent', 'openHistory', 'closeHistory',
  // the block picker, template chooser, slash menu, palette and focus mode
  'openPicker', 'closePicker', 'openTemplatePicker', 'closeTemplatePicker', 'chooseTemplate', 'wireSlashMenu',
  'closeSlashMenu', 'openCmdk', 'closeCmdk', 'toggleFocusMode', 'setFocusMode', 'docWordCount', 'updateWordCount',
  // the live preview and the text editors
  'doPreview', 'closePreviewSheet', 'sanitiseHtml', 'wrapInlineCode', 'openLinkPopover', 'closeLinkPopover',
  // the quote library
  'openQuoteLibrary',
  // the video block
  'startVideoInsert',
  // the posts list and the publish flow
  'unschedulePost', 'openSchedule', 'railTakedown', 'railDelete', 'runPrepublishCheck', 'renderPrepublish',
  'doPublish',
  // connection, AI, profile, video storage, site, domain and topic settings
  'refreshConnStatus', 'activateProvider', 'saveSettings', 'testProvider', 'loadModels', 'loadProfile', 'saveProfile',
  'startOnboardingQA', 'maybeFirstRunQA', 'loadR2Settings', 'toggleR2Worker', 'saveR2Settings', 'clearR2Settings',
  'showR2Cors', 'copyR2Cors', 'saveSiteSettings', 'renderDnsPreview', 'saveCustomDomain', 'verifyCustomDomain',
  'renderTopicsEditor', 'saveTopicsSettings',
  // AI sheets and the editor pass
  'openAiDraft', 'closeAiDraft', 'doAiDraft', 'openStructure', 'closeStructure', 'doStructure', 'openMdImport',
  'closeMdImport', 'doMdImport', 'importDocument', 'doAutoAlt', 'doGalleryAlt', 'doGenImage', 'runEditorPass',
  'buildGenImageRow', 'textToHtml', 'closeEditorPass', 'openOutlineSheet', 'closeOutlineSheet',
  // references
  'openRefsManager',
  // the interactive library, the figure panel and the glyph picker
  'openTplLib', 'closeTplLib', 'openFigLib', 'openFigLibForEdit', 'closeFigLib', 'openGlyphPicker', 'closeGlyphPicker',
  'syncGlyphUI',
  // media: crop, media and illustration libraries, the photo uploader, the camera
  'closeCropEditor', 'closeMediaPicker', 'openIllusPicker', 'closeIllusPicker', 'initDarkroom', 'camAfterBlock',
  // sharing, the planner, the idea inbox and Goblin mode
  'socialPack', 'repurpose', 'expandBlog', 'makeShareCard', 'cardFromQuote', 'attachShareCard', 'downloadShareCard',
  'attachParkedAsset', 'dismissParkedAsset', 'shareText', 'reopen', 'delDraft', 'delIdea', 'promoteIdea',
  'openGoblin', 'closeGoblin', 'runGoblin', 'openSharePreview', 'closeSharePreview', 'computeReadability',
  // the flipbook
  'openFlipbookMaker'
])

/** Other names the window carries for a registry function: window name → registry name. */
export const WINDOW_ALIASES = Object.freeze({ __sweepOrphanUntitledThread: 'sweepOrphanUntitledThread' })

/** Functions page modules hand each other that stay off `window`. */
export const PAGE_SLOTS = Object.freeze([
  // boot's timed steps
  'maybeWarnStorage', // storage health and backup reminder
  'openFirstPostTour',
  // the editor session
  'sessionDirty', // called by markDirty after every change
  'sweepOrphanUntitledThread', // on window as __sweepOrphanUntitledThread
  'flushAutosaveNow',
  'refreshEditorBack', // the editor's back button label
  'saveDraft', // Ctrl+S and the palette's "Save draft"
  'prepublishCheck', // Ctrl+Enter and the palette's "Pre-publish check"
  // the compose bar
  'chatOnViewChange', 'maybeShowThreadHint', 'hideThreadHint', 'isChatOn', 'chatBind', 'chatRelease',
  // citation markers across the canvas, after every repaint
  'renumberCiteMarkers',
  // the link popover's state, for the format bar
  'isLinkPopoverOpen',
  // the inline AI bar element, so the format bar can stack above it
  'inlineAiBar',
  // the image resizer: a picked file to {base64}
  'resizeImage',
  // Getting started
  'goSetup'
])

/** Values, not functions, that the page publishes on `window`. */
export const WINDOW_VALUES = Object.freeze(['INSERT_ACTIONS'])

// A name that reads as empty while another is: the bulk image insert needs the resizer.
const NEEDS = Object.freeze({ bulkAddImageBlocks: 'resizeImage' })

export const PAGE_NAMES = Object.freeze([...WINDOW_FUNCTIONS, ...PAGE_SLOTS])

/**
 * A registry over the fixed names. Returns {provide(name, fn | null),
 * provideAll({name: fn}), fnOf(name) → fn or null, call(name, args, fallback),
 * caller(name) → a function calling name's current fill (undefined while
 * empty), provideValue(name, value), valueOf(name)}.
 */
export function makePageRegistry () {
  const fns = makeHookSlots(PAGE_NAMES, 'page function')
  const values = makeHookSlots(WINDOW_VALUES, 'page value')

  function fnOf (name) {
    const fn = fns.get(name)
    if (fn && Object.hasOwn(NEEDS, name) && !fns.get(NEEDS[name])) return null
    return fn
  }

  function call (name, args = [], fallback = undefined) {
    const fn = fnOf(name)
    return fn ? fn(...args) : fallback
  }

  return Object.freeze({
    provide: fns.provide,
    provideAll (entries) {
      for (const [name, fn] of Object.entries(entries)) fns.provide(name, fn)
    },
    fnOf,
    call,
    caller: name => {
      fns.get(name)
      return (...args) => call(name, args)
    },
    provideValue (name, value) {
      values.provide(name, value === null ? null : () => value)
    },
    valueOf: name => values.get(name)?.() ?? null
  })
}

/** The page's one registry. */
export const registry = makePageRegistry()

export const { provide, provideAll, fnOf, call, caller } = registry
