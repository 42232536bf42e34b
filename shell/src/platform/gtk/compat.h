#pragma once
// GTK and WebKitGTK version differences, kept here so the window reads as one story.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quirelle::gtk {

inline void set_min_size(GtkWindow* window, int width, int height) {
  // GTK 3 keeps minimum sizes in geometry hints; GTK clamps its own resizes by
  // them even without a window manager.
  GdkGeometry geometry{};
  geometry.min_width = width;
  geometry.min_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

/// A data manager that keeps storage in `data_dir`, or nothing when it is empty.
inline WebKitWebsiteDataManager* new_data_manager(const std::string& data_dir, const std::string& cache_dir) {
  if (data_dir.empty()) return webkit_website_data_manager_new_ephemeral();
  return webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                         cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
}

/// The request's body stream (transfer full), or nullptr when it has none.
inline GInputStream* request_body(WebKitURISchemeRequest* request) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  return webkit_uri_scheme_request_get_http_body(request);
#else
  (void)request;
  return nullptr;
#endif
}

inline bool is_clipboard_permission(WebKitPermissionRequest* request) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  return WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request);
#else
  (void)request;
  return false;
#endif
}

}  // namespace quirelle::gtk
