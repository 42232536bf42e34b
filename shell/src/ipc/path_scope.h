#pragma once
// The file scope: a path is admitted when it lies below one of the five user
// folders, or when it is exactly the path the author just chose in the save
// dialog (admitted for that one write, wherever it is).
//
// Paths are made absolute, refused when any part is "..", and resolved through
// symlinks before they are compared, so "Documents/link-to-etc/passwd" is a
// path under /etc. A user folder that resolves to the home folder or to "/" is
// treated as unset: "everything below Downloads" must never mean "everything".
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_folders.h"

namespace quirelle {

/// The path made absolute and free of symlinks in every part that exists;
/// nothing when it is empty, holds a NUL byte or a ".." part.
std::optional<std::string> resolve_path(std::string_view path);

/// The folder resolved, or nothing when it is unset or resolves to the home
/// folder or "/".
std::optional<std::string> usable_folder(const UserFolders& folders, UserFolder which);

/// "forbidden path: <path>".
std::string path_scope_refusal(std::string_view path);

class PathScope {
 public:
  explicit PathScope(const UserFolders& folders) : folders_(folders) {}

  /// The resolved path when admitted, else nothing. Using a one-write grant
  /// spends it; a refusal changes nothing.
  std::optional<std::string> admit(std::string_view path);

  /// Admits exactly this path for one later write (the save dialog's answer).
  void grant_once(std::string_view path);

  /// The user folders that count, resolved (unset ones and ones that resolve
  /// to home or "/" left out).
  std::vector<std::string> folders() const;

 private:
  const UserFolders& folders_;
  std::deque<std::string> grants_;  // resolved paths, oldest first
};

}  // namespace quirelle
