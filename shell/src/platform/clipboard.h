#pragma once
// The system clipboard, write only: the page may put text there, never read it.
#include <string_view>

#include "common/result.h"

namespace quirelle {

struct Clipboard {
  virtual ~Clipboard() = default;
  /// Replaces the clipboard's text.
  virtual Result<void> write_text(std::string_view text) = 0;
};

}  // namespace quirelle
