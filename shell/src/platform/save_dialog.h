#pragma once
// The native "save as" chooser. Abstract so tests can answer for the author.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace quirelle {

struct FileFilter {
  std::string name;                     ///< e.g. "Markdown file"
  std::vector<std::string> extensions;  ///< without dots, e.g. {"md"}
};

struct SaveRequest {
  std::string title;           ///< empty: the toolkit's own
  std::string default_name;    ///< the suggested file name
  std::string default_folder;  ///< where the chooser starts; empty: the toolkit's choice
  std::vector<FileFilter> filters;
};

/// The chosen absolute path, or nothing when the author cancelled.
using SaveAnswer = std::function<void(Result<std::optional<std::string>>)>;

struct SaveDialog {
  virtual ~SaveDialog() = default;
  /// Shows the chooser without blocking the main loop; `done` runs once, on
  /// the main loop, when the author chooses or cancels.
  virtual void choose(SaveRequest request, SaveAnswer done) = 0;
};

}  // namespace quirelle
