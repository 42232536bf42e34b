#pragma once
// The system clipboard, write only: the page may put text there, never read it.
#include <memory>
#include <string_view>

#include "common/result.h"

namespace quirelle {

struct Clipboard {
  virtual ~Clipboard() = default;
  /// Replaces the clipboard's text.
  virtual Result<void> write_text(std::string_view text) = 0;
};

}  // namespace quirelle

namespace quirelle {

/// The desktop's clipboard (the "CLIPBOARD" selection), kept after the shell quits when a clipboard manager runs.
std::unique_ptr<Clipboard> make_system_clipboard();

}  // namespace quirelle
