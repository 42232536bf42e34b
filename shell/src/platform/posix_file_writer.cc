// File writing needs no toolkit: plain POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "common/unique_fd.h"
#include "platform/file_writer.h"

namespace quirelle {
namespace {

// Writes files with POSIX calls and maps failing errno values to the program's error codes.
// write_file takes one of two paths: appending or exclusive creation opens the target directly,
// while every other write goes to a hidden temporary file beside the target, is synced and is then
// renamed over it. open hands out a PosixOpenFile that owns its descriptor and writes through the
// same write_all helper. O_NOFOLLOW on every open makes a symbolic link at the path fail with
// ELOOP, which io_error reports as forbidden.
Error io_error(const std::string& what, const std::string& path, int err) {
  const ErrorCode code = err == ENOENT ? ErrorCode::not_found
                         : (err == EACCES || err == EPERM || err == ELOOP) ? ErrorCode::forbidden
                                                                           : ErrorCode::io;
  const std::string reason = err == ELOOP ? "it is a symbolic link" : std::strerror(err);
  return make_error(code, "Could not " + what + " " + path + ": " + reason);
}

Result<std::size_t> write_all(int fd, std::string_view bytes, const std::string& path) {
  // Calls the two-argument overload, whose nonzero result is treated as an errno value; on success
  // the full byte count is reported.
  if (const int err = quirelle::write_all(fd, bytes); err != 0) return io_error("write", path, err);
  return bytes.size();
}

int open_flags(const WriteOptions& o) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  if (o.create || o.create_new) flags |= O_CREAT;
  if (o.create_new) flags |= O_EXCL;
  // Without append the file is truncated. Example: create_new with append gives
  // O_WRONLY|O_CLOEXEC|O_NOFOLLOW|O_CREAT|O_EXCL|O_APPEND; with neither create flag a missing file
  // fails with ENOENT, reported as not_found.
  flags |= o.append ? O_APPEND : O_TRUNC;
  return flags;
}

class PosixOpenFile final : public OpenFile {
 public:
  PosixOpenFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Result<std::size_t> write(std::string_view bytes) override { return write_all(fd_.get(), bytes, path_); }

 private:
  UniqueFd fd_;
  std::string path_;
};

class PosixFileWriter final : public FileWriter {
 public:
  Result<void> write_file(const std::string& path, std::string_view bytes, const WriteOptions& options) override {
    // Appending must keep the existing content and create_new relies on O_EXCL failing when the
    // file exists, so both open the target itself rather than renaming over it.
    if (options.append || options.create_new) return write_in_place(path, bytes, options);
    return replace(path, bytes, options);
  }

  Result<std::unique_ptr<OpenFile>> open(const std::string& path, const WriteOptions& options) override {
    const int fd = ::open(path.c_str(), open_flags(options), 0666);
    if (fd < 0) return io_error("open", path, errno);
    return std::unique_ptr<OpenFile>(std::make_unique<PosixOpenFile>(fd, path));
  }

 private:
  Result<void> write_in_place(const std::string& path, std::string_view bytes, const WriteOptions& options) {
    UniqueFd fd(::open(path.c_str(), open_flags(options), 0666));
    if (!fd.ok()) return io_error("open", path, errno);
    if (auto w = write_all(fd.get(), bytes, path); !w) return w.error();
    // Closing is checked because a deferred write error may only surface there.
    if (fd.close() != 0) return io_error("write", path, errno);
    return {};
  }

  // Written beside the target and renamed over it: a full disk or a crash
  // mid-write leaves the old file as it was. A replaced file keeps its mode;
  // a new one gets 0666 less the umask, as open() gives.
  Result<void> replace(const std::string& path, std::string_view bytes, const WriteOptions& options) {
    struct stat st {};
    std::optional<mode_t> keep_mode;
    // lstat, not stat, so a link itself is seen and refused rather than replaced by a plain file.
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) return io_error("write", path, ELOOP);
      if (!S_ISREG(st.st_mode)) return make_error(ErrorCode::io, "Could not write " + path + ": it is not a file");
      // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
      keep_mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
      return io_error("write", path, errno);
    } else if (!options.create) {
      return io_error("write", path, ENOENT);
    }
    std::string temp;
    UniqueFd fd = create_beside(path, temp);
    if (!fd.ok()) return io_error("write", path, errno);
    // Every failure after the temporary file exists removes it, so no hidden file is left behind.
    auto fail = [&](int err) {
      ::unlink(temp.c_str());
      return io_error("write", path, err);
    };
    if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) return fail(errno);
    if (auto w = write_all(fd.get(), bytes, path); !w) {
      ::unlink(temp.c_str());
      return w.error();
    }
    // The data reaches the disk before the rename makes it visible under the target name.
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    return {};
  }

  // A new hidden file next to `path`, named into `temp`. Made with open(),
  // not mkstemp (always 0600), so the umask and default ACLs apply.
  static UniqueFd create_beside(const std::string& path, std::string& temp) {
    const std::filesystem::path target(path);
    const std::string stem = (target.parent_path() / ("." + target.filename().string() + ".")).string();
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = stem;
      // Eight characters drawn from 62, so "/docs/a.md" becomes something like
      // "/docs/.a.md.Xy3kQ9pL".
      for (int i = 0; i < 8; ++i) temp.push_back(kLetters[random() % (sizeof kLetters - 1)]);
      UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
      // Only a name clash retries; any other open failure returns at once with errno still set for
      // the caller.
      if (fd.ok() || errno != EEXIST) return fd;
    }
    // After 100 clashes errno is set so the caller's io_error reports EEXIST.
    errno = EEXIST;
    return UniqueFd(-1);
  }
};

}  // namespace

std::unique_ptr<FileWriter> make_posix_file_writer() { return std::make_unique<PosixFileWriter>(); }

}  // namespace quirelle
