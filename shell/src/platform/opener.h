#pragma once
// Hands an address to the desktop's default handler (the system browser, the
// mail program, the dialler). Abstract so tests can record what was opened.
#include <memory>
#include <string>

#include "common/result.h"

namespace quirelle {

struct Opener {
  virtual ~Opener() = default;
  /// Opens the address; fails when the desktop has no handler for it.
  virtual Result<void> open_url(const std::string& url) = 0;
};

}  // namespace quirelle

namespace quirelle {

/// The desktop's default handler for each scheme.
std::unique_ptr<Opener> make_system_opener();

}  // namespace quirelle
