#include "config/navigation_policy.h"

#include <algorithm>

#include "config/app_origin.h"

namespace quirelle::config {
namespace {

bool is_empty_document(std::string_view url) { return url == "about:blank" || url == "about:srcdoc"; }

}  // namespace

bool is_external_address(std::string_view url) {
  const auto scheme = origin_of(url).scheme;
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

NavigationVerdict decide_navigation(const NavigationRequest& request, std::span<const std::string> frame_origins) {
  const bool external = is_external_address(request.url);
  if (request.new_window) {
    return request.user_initiated && external ? NavigationVerdict::open_external : NavigationVerdict::refuse;
  }
  // A blob: document carries its creator's origin, so one made by page code
  // would be the app itself; no feature shows one, so none is shown.
  if (is_app_origin(request.url) || is_empty_document(request.url)) return NavigationVerdict::allow;
  // A video frame the author just inserted loads during their click, so only
  // a clicked link to a frame origin counts as leaving the app.
  const UrlOrigin o = origin_of(request.url);
  if (!request.link_clicked && (o.scheme == "https" || o.scheme == "http")) {
    const std::string origin = origin_string(o);
    if (std::find(frame_origins.begin(), frame_origins.end(), origin) != frame_origins.end()) {
      return NavigationVerdict::allow;
    }
  }
  // Only what the author asked for reaches the browser: a frame that redirects
  // by itself must not open browser windows.
  if (external && (request.user_initiated || request.link_clicked)) return NavigationVerdict::open_external;
  return NavigationVerdict::refuse;
}

bool allow_main_frame_document(std::string_view url) {
  return is_app_origin(url) || is_empty_document(url);
}

}  // namespace quirelle::config
