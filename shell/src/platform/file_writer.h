#pragma once
// Writing files the author chose. Abstract so tests can record writes without
// touching the disk.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quirelle {

struct WriteOptions {
  bool append = false;      ///< add to the end instead of replacing
  bool create = true;       ///< make the file when it does not exist
  bool create_new = false;  ///< fail when it already exists
};

/// A file open for writing; closed when destroyed.
struct OpenFile {
  virtual ~OpenFile() = default;
  /// Writes all of `bytes`; returns how many were written.
  virtual Result<std::size_t> write(std::string_view bytes) = 0;
};

struct FileWriter {
  virtual ~FileWriter() = default;
  /// Writes the whole file. A replaced file is replaced at once (written
  /// beside it, then renamed), so a failed write never leaves half a file.
  virtual Result<void> write_file(const std::string& path, std::string_view bytes, const WriteOptions& options) = 0;
  /// Opens a file for writing (truncated unless appending).
  virtual Result<std::unique_ptr<OpenFile>> open(const std::string& path, const WriteOptions& options) = 0;
};

/// Writes through POSIX calls; never follows a symlink in the last path part.
std::unique_ptr<FileWriter> make_posix_file_writer();

}  // namespace quirelle
