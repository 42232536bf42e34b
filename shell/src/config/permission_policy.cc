/*
 * Grants microphone, camera and device-info requests only to documents at the app origin; every
 * other kind, other included, is refused whatever the address.
 */
#include "config/permission_policy.h"

#include "config/app_origin.h"

namespace quirelle::config {

bool grant_permission(PermissionKind kind, std::string_view page_url) {
  switch (kind) {
    case PermissionKind::microphone:
    case PermissionKind::camera:
    case PermissionKind::device_info:
      return is_app_origin(page_url);
    case PermissionKind::display_capture:
    case PermissionKind::notifications:
    case PermissionKind::clipboard_read:
    case PermissionKind::geolocation:
    case PermissionKind::other:
      break;
  }
  return false;
}

}  // namespace quirelle::config
