#include <gtk/gtk.h>

#include "platform/clipboard.h"

namespace quirelle {
namespace {

class SystemClipboard final : public Clipboard {
 public:
  Result<void> write_text(std::string_view text) override {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      return make_error(ErrorCode::invalid_argument, "Only text can be copied; this was not valid UTF-8");
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return make_error(ErrorCode::unavailable, "The clipboard is not available");
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    // Hand the text to a clipboard manager, if one runs, so it outlives the shell.
    gtk_clipboard_store(clipboard);
    return {};
  }
};

}  // namespace

std::unique_ptr<Clipboard> make_system_clipboard() { return std::make_unique<SystemClipboard>(); }

}  // namespace quirelle
