// No toolkit needed: the user-dirs file is a few shell-style assignments.
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/user_folders.h"

namespace quirelle {
namespace {

// Looks up the author's standard folders in the XDG user-dirs file and reads the file again on
// every folder call. key_of maps each folder to its variable name, read_value parses one line
// against that name, and XdgUserFolders scans every line and keeps the last match. env supplies
// HOME and XDG_CONFIG_HOME for the environment-based factory.
const char* key_of(UserFolder which) {
  switch (which) {
    case UserFolder::download: return "XDG_DOWNLOAD_DIR";
    case UserFolder::document: return "XDG_DOCUMENTS_DIR";
    case UserFolder::desktop: return "XDG_DESKTOP_DIR";
    case UserFolder::picture: return "XDG_PICTURES_DIR";
    case UserFolder::video: return "XDG_VIDEOS_DIR";
  }
  return "";
}

// Lines read `XDG_DOCUMENTS_DIR="$HOME/Documents"`: a quoted value that is
// either absolute or starts with $HOME; backslash escapes the next character.
std::optional<std::string> read_value(std::string_view line, std::string_view key, const std::string& home) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // Comment lines and other variables fail here; the check that follows also rejects a longer name
  // that merely starts with the key.
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  if (line.substr(0, 2) != "=\"") return std::nullopt;
  line.remove_prefix(2);
  std::string value;
  if (line.starts_with("$HOME")) {
    value = home;
    line.remove_prefix(5);
    // $HOME must be followed by a slash or the closing quote: "$HOME/Music" gives home plus
    // "/Music", "$HOME" alone gives home, and "$HOMEX" is refused.
    if (!line.empty() && line.front() != '/' && line.front() != '"') return std::nullopt;
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A backslash as the last character is kept as it is.
    if (line[i] == '\\' && i + 1 < line.size()) {
      value.push_back(line[++i]);
    } else if (line[i] == '"') {
      return value;
    } else {
      value.push_back(line[i]);
    }
  }
  return std::nullopt;  // no closing quote
}

class XdgUserFolders final : public UserFolders {
 public:
  XdgUserFolders(std::string home, std::string config_home)
      : home_(std::move(home)),
        file_((config_home.empty() ? home_ + "/.config" : config_home) + "/user-dirs.dirs") {}

  std::optional<std::string> folder(UserFolder which) const override {
    std::optional<std::string> found;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
      // A later assignment overrides an earlier one; a missing or unreadable file simply finds
      // nothing.
      if (auto v = read_value(line, key_of(which), home_)) found = std::move(v);
    }
    // Only the Desktop gets a fallback, and only when home is known.
    if (!found && which == UserFolder::desktop && !home_.empty()) found = home_ + "/Desktop";
    return found;
  }

  std::string home() const override { return home_; }

 private:
  std::string home_;
  std::string file_;
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::unique_ptr<UserFolders> make_xdg_user_folders(std::string home, std::string config_home) {
  return std::make_unique<XdgUserFolders>(std::move(home), std::move(config_home));
}

std::unique_ptr<UserFolders> make_xdg_user_folders_from_env() {
  return make_xdg_user_folders(env("HOME"), env("XDG_CONFIG_HOME"));
}

}  // namespace quirelle
