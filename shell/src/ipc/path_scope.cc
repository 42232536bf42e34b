/*
 * Decides which paths the file commands may write. Every path first goes through resolve_path.
 * admit then accepts a path equal to a pending save-dialog grant, or one strictly below a usable
 * user folder. Grants are stored resolved in a queue, spent on use and capped at eight. The
 * folders are looked up and resolved again on each admit.
 */
#include "ipc/path_scope.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace quirelle {
namespace {

namespace fs = std::filesystem;

// A dialog answer the page never writes to must not stay admitted for ever.
constexpr std::size_t kMaxGrants = 8;

constexpr std::array<UserFolder, 5> kFolders{UserFolder::download, UserFolder::document, UserFolder::desktop,
                                             UserFolder::picture, UserFolder::video};

// Compares whole parts rather than characters: "/home/a/Downloads/x.mp4" is below
// "/home/a/Downloads", but "/home/a/Downloadsx/y" is not.
bool is_below(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  // Strictly below: the folder itself is not a file to write.
  return p != path.end() && !p->empty();
}

}  // namespace

std::optional<std::string> resolve_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path given{std::string(path)};
  for (const auto& part : given) {
    // ".." is refused before resolution instead of being collapsed, so it can never step out of a
    // folder.
    if (part == "..") return std::nullopt;
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(given, ec);
  if (ec) return std::nullopt;
  // weakly_canonical resolves symlinks in the leading parts that exist and keeps the rest as
  // written, so a file not yet created still resolves.
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return std::nullopt;
  return resolved.lexically_normal().string();
}

std::string path_scope_refusal(std::string_view path) { return "forbidden path: " + std::string(path); }

std::optional<std::string> usable_folder(const UserFolders& folders, UserFolder which) {
  const auto configured = folders.folder(which);
  if (!configured) return std::nullopt;
  const auto resolved = resolve_path(*configured);
  if (!resolved || *resolved == "/") return std::nullopt;
  const auto home = resolve_path(folders.home());
  if (home && *resolved == *home) return std::nullopt;
  return resolved;
}

std::vector<std::string> PathScope::folders() const {
  std::vector<std::string> out;
  for (UserFolder which : kFolders) {
    if (auto folder = usable_folder(folders_, which)) out.push_back(std::move(*folder));
  }
  return out;
}

std::optional<std::string> PathScope::admit(std::string_view path) {
  const auto resolved = resolve_path(path);
  if (!resolved) return std::nullopt;
  // A grant is checked first and spent even when the path also lies below a user folder.
  if (const auto grant = std::find(grants_.begin(), grants_.end(), *resolved); grant != grants_.end()) {
    grants_.erase(grant);
    return resolved;
  }
  for (const auto& folder : folders()) {
    if (is_below(fs::path(*resolved), fs::path(folder))) return resolved;
  }
  return std::nullopt;
}

void PathScope::grant_once(std::string_view path) {
  const auto resolved = resolve_path(path);
  if (!resolved) return;
  grants_.push_back(*resolved);
  // A ninth grant pushes out the oldest.
  if (grants_.size() > kMaxGrants) grants_.pop_front();
}

}  // namespace quirelle
