#pragma once
// The file plugin: writing only, within the file scope.
//
//   write_file  raw body = the file's bytes; header `path` = the absolute path,
//               percent-encoded; header `options` = JSON {append?, create?, createNew?}
//               -> null
//   open        {path, options?: {append?, create?, createNew?}} -> a handle id
//   write       raw body = bytes; header `rid` = the handle id -> bytes written
//
// Handles stay open until the shell ends (the page has no close command), so
// at most kMaxOpenFiles are held; opening another closes the oldest.
#include <cstddef>

#include "ipc/command_table.h"
#include "platform/file_writer.h"

namespace quirelle {

inline constexpr std::size_t kMaxOpenFiles = 16;

[[nodiscard]] Result<void> register_fs(CommandTable& table, FileWriter& writer);

/// The page's write options; unknown keys are ignored, a base folder is refused
/// (paths must be absolute).
Result<WriteOptions> write_options_from(const nlohmann::json& options);

}  // namespace quirelle
