#pragma once
// The page scripts the shell injects at document start into the top frame of
// its own origin, compiled in from shell/js/ (CMake generates the table).
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quirelle {

struct PageScript {
  std::string_view name;    ///< the file name without ".js", e.g. "bridge"
  std::string_view source;
};

/// In injection order: bridge, core, clipboard-manager, dialog, fs, http, log,
/// opener, link-click.
std::span<const PageScript> page_scripts();

/// The sources ready to inject, with this launch's key written into the bridge.
std::vector<std::string> page_scripts_for_launch(std::string_view key);

}  // namespace quirelle
