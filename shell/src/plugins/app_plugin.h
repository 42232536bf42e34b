#pragma once
// The app commands: read-only facts about the program, and the app event
// listeners (registered and removed, never fired: no app-level event exists
// on this desktop).
#include <string>

#include "ipc/command_table.h"

namespace quirelle {

struct AppFacts {
  std::string name;             ///< "Quirelle"
  std::string version;          ///< "1.0.9"
  std::string identifier;       ///< the reverse-domain identifier
  std::string toolkit_version;  ///< the web view toolkit's version, e.g. "WebKitGTK 2.48.3"
};

[[nodiscard]] Result<void> register_app(CommandTable& table, AppFacts facts);

}  // namespace quirelle
