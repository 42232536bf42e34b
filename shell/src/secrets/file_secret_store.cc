/*
 * Keeps the secrets in one JSON file and rewrites it whole on every change. read_all opens the
 * file without following links and checks that it is a regular file owned by the effective user.
 * It narrows a wider mode to 0600, reads to a size cap, and keeps only the entries check_secret
 * accepts. write and remove read the current map, change it and pass it to replace. replace
 * unlinks the file when nothing is left; otherwise it writes a mkstemp temporary beside the file,
 * syncs it and renames it over the file, then syncs the folder.
 */
#include "secrets/file_secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "common/unique_fd.h"
#include "secrets/secret_names.h"

namespace quirelle::secrets {
namespace {

// Four secrets of at most 16 KB each, with room for JSON escapes.
constexpr std::size_t kMaxFileBytes = 256 * 1024;

// ELOOP comes from O_NOFOLLOW meeting a symbolic link, so it gets its own reason. ELOOP, EACCES
// and EPERM map to forbidden; every other errno maps to io.
Error file_error(const std::string& what, const std::string& path, int err) {
  const std::string reason = err == ELOOP ? "it is a symbolic link" : std::strerror(err);
  return make_error(err == EACCES || err == EPERM || err == ELOOP ? ErrorCode::forbidden : ErrorCode::io,
                    "Could not " + what + " the secrets file " + path + ": " + reason);
}

// Parsing runs without exceptions, so malformed text, a non-object document or a missing "secrets"
// object gives an empty map. The "version" field is not read.
SecretMap parse(const std::string& text) {
  SecretMap out;
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  const auto it = doc.find("secrets");
  if (it == doc.end() || !it->is_object()) return out;
  for (const auto& [name, value] : it->items()) {
    // Only what the studio would have written: unknown names and odd values are dropped.
    if (value.is_string() && check_secret(name, value.get_ref<const std::string&>())) {
      out.emplace(name, value.get<std::string>());
    }
  }
  return out;
}

class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(std::string path) : path_(std::move(path)) {}

  SecretStoreKind kind() const override { return SecretStoreKind::file; }

  Result<SecretMap> read_all() override {
    // An empty or relative path is refused before any open, so no file is read relative to the
    // working directory.
    if (auto usable = usable_path(); !usable) return usable.error();
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
      // A missing file means no secrets and is not an error; the file is made only by the first
      // write.
      if (errno == ENOENT) return SecretMap{};
      return file_error("open", path_, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return file_error("inspect", path_, errno);
    if (!S_ISREG(st.st_mode)) {
      return make_error(ErrorCode::forbidden, "The secrets file " + path_ + " is not a regular file");
    }
    // Ownership is compared with the effective user id; a file of any other owner is refused.
    if (st.st_uid != ::geteuid()) {
      return make_error(ErrorCode::forbidden, "The secrets file " + path_ + " belongs to another user");
    }
    // Someone widened the mode (a copy, a backup restore): narrow it again
    // before reading, rather than refusing the author their own secrets.
    if ((st.st_mode & 0077) != 0 && ::fchmod(fd.get(), 0600) != 0) {
      return file_error("restrict", path_, errno);
    }
    std::string text;
    char buf[8192];
    // EINTR retries the read. The loop stops at end of file or as soon as the text passes the cap,
    // so at most 262144 + 8192 = 270336 bytes are held.
    for (;;) {
      const ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return file_error("read", path_, errno);
      }
      if (n == 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > kMaxFileBytes) break;
    }
    // An oversized file reads as empty rather than failing, so the next write replaces it.
    if (text.size() > kMaxFileBytes) {
      std::cerr << "Quirelle: the secrets file " << path_ << " is too large to be ours; ignoring it\n";
      return SecretMap{};
    }
    SecretMap secrets = parse(text);
    // The text is parsed again only to tell a malformed file from valid JSON with no accepted
    // entries; either way the result is the empty map, and only the message differs.
    if (secrets.empty() && !text.empty() && nlohmann::json::parse(text, nullptr, false).is_discarded()) {
      std::cerr << "Quirelle: the secrets file " << path_
                << " could not be read as JSON; the next saved secret replaces it\n";
    }
    return secrets;
  }

  Result<void> write(std::string_view name, std::string_view value) override {
    if (auto usable = usable_path(); !usable) return usable.error();
    // The file is read again before each change, so the other secrets already in it are kept.
    auto secrets = read_all();
    if (!secrets) return secrets.error();
    // A name already present has its value overwritten.
    secrets.value()[std::string(name)] = std::string(value);
    return replace(secrets.value());
  }

  Result<void> remove(std::string_view name) override {
    auto secrets = read_all();
    if (!secrets) return secrets.error();
    const auto it = secrets.value().find(name);
    // Removing a name the file lacks succeeds without rewriting the file.
    if (it == secrets.value().end()) return {};
    secrets.value().erase(it);
    return replace(secrets.value());
  }

 private:
  // Without a home folder there is no data folder: never write beside the
  // working directory instead.
  Result<void> usable_path() const {
    // Only an absolute path is accepted: "/home/a/data/secrets.json" passes, while "" and
    // "data/secrets.json" are refused.
    if (!path_.empty() && path_.front() == '/') return {};
    return make_error(ErrorCode::unavailable,
                      "There is no folder to keep secrets in: set HOME or XDG_DATA_HOME to an absolute folder");
  }

  Result<void> replace(const SecretMap& secrets) {
    namespace fs = std::filesystem;
    const fs::path file(path_);
    if (secrets.empty()) {
      // Nothing left to keep: leave no file behind.
      if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return file_error("remove", path_, errno);
      return sync_dir(file.parent_path());
    }
    std::error_code ec;
    // The folder is created only when missing, and then limited to its owner; a folder that
    // already exists keeps its mode.
    if (!fs::exists(file.parent_path(), ec)) {
      fs::create_directories(file.parent_path(), ec);
      if (ec) return file_error("make the folder for", path_, ec.value());
      fs::permissions(file.parent_path(), fs::perms::owner_all, ec);
    }

    // The file is always written as version 1, indented by two spaces, with a trailing newline.
    nlohmann::json doc{{"version", 1}, {"secrets", nlohmann::json::object()}};
    for (const auto& [name, value] : secrets) doc["secrets"][name] = value;
    const std::string text = doc.dump(2) + "\n";

    // mkstemp makes the file 0600 from the start: the secrets are never
    // readable by others, not even for a moment.
    std::string temp = path_ + ".XXXXXX";
    UniqueFd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) return file_error("create", temp, errno);
    // After mkstemp succeeds, every failure unlinks the temporary, so a failed write leaves the
    // old file as it was.
    auto discard = [&temp](Error e) -> Result<void> {
      ::unlink(temp.c_str());
      return e;
    };
    if (const int err = write_all(fd.get(), text); err != 0) return discard(file_error("write", temp, err));
    // The data is synced before the rename, so the renamed file holds the complete text.
    if (::fsync(fd.get()) != 0) return discard(file_error("flush", temp, errno));
    // The close result is checked because a write error can first appear at close.
    if (fd.close() != 0) return discard(file_error("close", temp, errno));
    if (::rename(temp.c_str(), path_.c_str()) != 0) return discard(file_error("replace", path_, errno));
    return sync_dir(file.parent_path());
  }

  // Failing to open the folder is ignored, and the function always reports success.
  static Result<void> sync_dir(const std::filesystem::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());  // best effort: the rename itself already happened
    return {};
  }

  std::string path_;
};

}  // namespace

std::unique_ptr<SecretStore> make_file_secret_store(std::string path) {
  return std::make_unique<FileSecretStore>(std::move(path));
}

}  // namespace quirelle::secrets
