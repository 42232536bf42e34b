/*
 * Builds this launch's injectable sources by copying each compiled-in script and writing the key
 * over the first placeholder, in the bridge script only.
 */
#include "ipc/page_scripts.h"

namespace quirelle {

std::vector<std::string> page_scripts_for_launch(std::string_view key) {
  static constexpr std::string_view kPlaceholder = "%%QUIRELLE_IPC_KEY%%";
  std::vector<std::string> out;
  for (const auto& script : page_scripts()) {
    std::string source(script.source);
    if (script.name == "bridge") {
      const auto at = source.find(kPlaceholder);
      if (at != std::string::npos) source.replace(at, kPlaceholder.size(), key);
    }
    out.push_back(std::move(source));
  }
  return out;
}

}  // namespace quirelle
