/*
 * Builds the compiled-in application configuration and checks it, failing with an error when a
 * compiled-in value cannot be used. It also resolves where the web view keeps its data and caches,
 * following the XDG rule.
 */
#include "app/app_config.h"

#include "config/app_origin.h"
#include "config/policy.h"
#include "config/window_icon.h"
#include "quirelle_build.h"  // generated: kProductName, kVersion, kIdentifier

namespace quirelle::app {
namespace {

// Uses the XDG value if it is absolute, otherwise home plus the fallback, otherwise gives up with
// an empty string. Trailing slashes are trimmed before the identifier is appended. For example,
// xdg "/x/data//" with "org.q" gives "/x/data/org.q", and a relative xdg with home "/home/u" gives
// "/home/u/.local/share/org.q".
std::string xdg_dir(std::string_view identifier, const char* xdg, const char* home, std::string_view fallback) {
  // The XDG rule: a relative value is ignored, as if unset.
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/" + std::string(fallback);
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + std::string(identifier);
}

}  // namespace

Result<AppConfig> build_app_config() {
  AppConfig c;
  c.product_name = generated::kProductName;
  c.version = generated::kVersion;
  c.identifier = generated::kIdentifier;
  // Rejects an empty name, any '/', and a leading '.', which also rules out "." and "..".
  if (c.identifier.empty() || c.identifier.find('/') != std::string::npos || c.identifier.starts_with('.')) {
    return make_error(ErrorCode::invalid_argument, "the identifier \"" + c.identifier + "\" cannot name a folder");
  }
  // The single main window: 1200 by 820, with a minimum of 720 by 480.
  c.windows.push_back(WindowConfig{"main", std::string(config::kAppOrigin) + "/app/index.html", c.product_name,
                                   1200, 820, 720, 480});
  c.content_security_policy = config::content_security_policy();
  if (c.content_security_policy.empty()) return make_error(ErrorCode::internal, "the content-security policy is empty");
  for (const auto o : config::connect_origins()) c.connect_origins.emplace_back(o);
  c.frame_origins = config::frame_origins();
  c.default_icon = config::default_window_icon();
  // The icon must hold four bytes per pixel. For example, a 32 by 32 icon needs 4096 bytes.
  if (c.default_icon.rgba.size() != static_cast<std::size_t>(c.default_icon.width) * c.default_icon.height * 4) {
    return make_error(ErrorCode::internal, "the default window icon is damaged");
  }
  return c;
}

std::string website_data_dir(std::string_view identifier, const char* xdg_data_home, const char* home) {
  return xdg_dir(identifier, xdg_data_home, home, ".local/share");
}

std::string website_cache_dir(std::string_view identifier, const char* xdg_cache_home, const char* home) {
  return xdg_dir(identifier, xdg_cache_home, home, ".cache");
}

}  // namespace quirelle::app
