#pragma once
// The native "save as" chooser. Abstract so tests can answer for the author.
#include <functional>
#include <memory>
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

namespace quirelle {

/// The toolkit's native chooser, modal over the window `parent()` returns
/// (a GtkWindow* here; null while no window exists). One chooser at a time:
/// asking while one is open fails.
std::unique_ptr<SaveDialog> make_native_save_dialog(std::function<void*()> parent);

}  // namespace quirelle
