#pragma once
// The compiled-in application configuration: built once at start on the
// configuration thread, immutable afterwards. Nothing is read from a file.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/window.h"

namespace quirelle::app {

struct WindowConfig {
  std::string label;
  std::string url;  ///< resolved against the app origin
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  ///< reverse-domain; names the website data folder
  std::vector<WindowConfig> windows;  ///< exactly one, "main"
  std::string content_security_policy;
  std::vector<std::string> connect_origins;
  std::vector<std::string> frame_origins;
  IconImage default_icon;
};

/// The configuration of this build. Fails only if what was compiled in is unusable.
Result<AppConfig> build_app_config();

/// Where the web view keeps data that must survive a restart:
/// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when that is
/// unset or not absolute. Empty when neither variable gives an absolute folder.
std::string website_data_dir(std::string_view identifier, const char* xdg_data_home, const char* home);

/// The same rule for caches: $XDG_CACHE_HOME/<identifier>, or ~/.cache/<identifier>.
std::string website_cache_dir(std::string_view identifier, const char* xdg_cache_home, const char* home);

}  // namespace quirelle::app
