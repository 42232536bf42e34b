#pragma once
// Which web permissions the page gets. Microphone and camera serve dictation
// and the quick-capture camera, so only the studio page itself may have them;
// everything else is refused.
#include <string_view>

namespace quirelle::config {

enum class PermissionKind {
  microphone,
  camera,
  device_info,  ///< device labels, needed to pick a camera or microphone
  display_capture,
  notifications,
  clipboard_read,
  geolocation,
  other,
};

/// `page_url` is the address of the document that asks.
bool grant_permission(PermissionKind kind, std::string_view page_url);

}  // namespace quirelle::config
