#pragma once
// plugin:dialog|save {options: {defaultPath?, title?, filters?: [{name, extensions}]}}
//   -> the chosen absolute path, or null when the author cancelled.
// The chosen path is admitted to the file scope for one write, wherever it
// lies: the author picked it, in a chooser the page cannot drive.
#include "ipc/command_table.h"
#include "ipc/path_scope.h"
#include "platform/save_dialog.h"
#include "platform/user_folders.h"

namespace quirelle {

[[nodiscard]] Result<void> register_dialog(CommandTable& table, SaveDialog& dialog, PathScope& paths,
                                           const UserFolders& folders);

/// The chooser's request from the page's options; a bare file name starts in
/// Downloads (else Documents, else the toolkit's choice).
Result<SaveRequest> save_request_from(nlohmann::json options, const UserFolders& folders);

}  // namespace quirelle
