/*
 * Hands a URL to the desktop's default program for its scheme through GIO. A failure becomes an
 * unavailable error that names the URL and GIO's reason, or a fixed reason when GIO gives none.
 */
#include <gio/gio.h>

#include "platform/opener.h"

namespace quirelle {
namespace {

class SystemOpener final : public Opener {
 public:
  Result<void> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string why = error ? error->message : "no program is set to open it";
      if (error) g_error_free(error);
      return make_error(ErrorCode::unavailable, "Could not open " + url + ": " + why);
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() { return std::make_unique<SystemOpener>(); }

}  // namespace quirelle
