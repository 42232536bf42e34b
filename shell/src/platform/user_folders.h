#pragma once
// The author's standard folders (Downloads, Documents, Desktop, Pictures,
// Videos), as the desktop names them. Abstract so tests can give their own.
#include <memory>
#include <optional>
#include <string>

namespace quirelle {

enum class UserFolder { download, document, desktop, picture, video };

struct UserFolders {
  virtual ~UserFolders() = default;
  /// The folder's path as configured, or nothing when the desktop names none.
  virtual std::optional<std::string> folder(UserFolder which) const = 0;
  /// The author's home folder.
  virtual std::string home() const = 0;
};

/// Reads the XDG user-dirs file (`$XDG_CONFIG_HOME/user-dirs.dirs`, else
/// `<home>/.config/user-dirs.dirs`) on every call, so a folder moved while the
/// studio runs is seen. A folder missing from the file is unset, except the
/// Desktop, which falls back to `<home>/Desktop` as the desktop itself does.
std::unique_ptr<UserFolders> make_xdg_user_folders(std::string home, std::string config_home);

/// The same, from $HOME and $XDG_CONFIG_HOME.
std::unique_ptr<UserFolders> make_xdg_user_folders_from_env();

}  // namespace quirelle
