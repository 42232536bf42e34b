// The data-care helpers, grouped as the page reaches them. Each group is a
// frozen object the core boot publishes as it stands.
import {
  DRAFTS_FORMAT, DRAFTS_VERSION, DRAFT_STORES, MAX_IMPORT_BYTES, MAX_IMPORT_RECORDS, MAX_RECORD_BYTES,
  parseDraftsFile, serialiseDrafts
} from './drafts-file.js'
import { importDrafts, describeSkipped } from './drafts-import.js'
import { NUDGE_AFTER_ITEMS, REEXPORT_AFTER_DAYS, SNOOZE_DAYS, shouldNudgeBackup } from './backup-nudge.js'
import { QUIRELLE_IDB_NAME, QUIRELLE_LS_PREFIXES, quirelleKeys, deleteDatabaseAndWait, resetOutcomePlan } from './device-reset.js'
import { removeBySlug, isAlreadyDeleted } from './post-list.js'
import { blogUrl, isNetworkError, isDeadToken } from '../repo/connection.js'

export * from './drafts-file.js'
export * from './drafts-import.js'
export * from './backup-nudge.js'
export * from './device-reset.js'
export * from './post-list.js'
export * from '../repo/connection.js'

/** Drafts export and import: the file format, its limits, and the merge into the database. */
export const studioDrafts = Object.freeze({
  DRAFTS_FORMAT, DRAFTS_VERSION, DRAFT_STORES, MAX_IMPORT_BYTES, MAX_IMPORT_RECORDS, MAX_RECORD_BYTES,
  parseDraftsFile, serialiseDrafts, importDrafts, describeSkipped
})

/** The backup reminder rule and its constants. */
export const studioBackupNudge = Object.freeze({ NUDGE_AFTER_ITEMS, REEXPORT_AFTER_DAYS, SNOOZE_DAYS, shouldNudgeBackup })

/**
 * Forgetting the device. `clearSecrets()` removes the secrets kept outside the
 * browser's storage (the desktop's secret store) and resolves when they are
 * gone; where the browser's storage is the only store it has nothing to do.
 */
export function makeStudioReset ({ clearSecrets = async () => {} } = {}) {
  return Object.freeze({ QUIRELLE_IDB_NAME, QUIRELLE_LS_PREFIXES, quirelleKeys, deleteDatabaseAndWait, resetOutcomePlan, clearSecrets })
}

export const studioReset = makeStudioReset()

/** The posts list after a delete. */
export const studioPostList = Object.freeze({ removeBySlug, isAlreadyDeleted })

/** Judging GitHub failures, and the blog's address. */
export const studioConnection = Object.freeze({ blogUrl, isNetworkError, isDeadToken })
