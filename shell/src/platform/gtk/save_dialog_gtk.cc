// The save chooser: GtkFileChooserNative (a portal's chooser when one runs,
// GTK's own dialog otherwise), shown without blocking the main loop.
#include <gtk/gtk.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/save_dialog.h"

namespace quirelle {
namespace {

// Keeps at most one chooser open at a time: the pending chooser, its owner and the caller's
// callback live together in open_ until the response arrives.
class NativeSaveDialog final : public SaveDialog {
 public:
  // parent is called on each choose, so the chooser is made transient for whatever window the
  // function returns at that moment; an empty function leaves the chooser without a parent.
  explicit NativeSaveDialog(std::function<void*()> parent) : parent_(std::move(parent)) {}

  // If this object goes while a chooser is still showing, the response handler is detached before
  // the dialog is destroyed, so it cannot reach the freed Open; done is then never called.
  ~NativeSaveDialog() override {
    if (open_) {
      g_signal_handlers_disconnect_by_data(open_->chooser, open_.get());
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open_->chooser));
      g_object_unref(open_->chooser);
    }
  }

  void choose(SaveRequest request, SaveAnswer done) override {
    // A second request while one is open is answered at once with an error, and the first chooser
    // stays as it is.
    if (open_) {
      return done(make_error(ErrorCode::unavailable, "A save dialog is already open; finish that one first"));
    }
    GtkWindow* parent = parent_ ? static_cast<GtkWindow*>(parent_()) : nullptr;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request.title.empty() ? "Save File" : request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save",
        "_Cancel");
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    // GTK asks before an existing file is replaced, and local_only keeps answers to paths that
    // gtk_file_chooser_get_filename can return.
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    gtk_file_chooser_set_local_only(fc, TRUE);
    if (!request.default_folder.empty()) gtk_file_chooser_set_current_folder(fc, request.default_folder.c_str());
    if (!request.default_name.empty()) gtk_file_chooser_set_current_name(fc, request.default_name.c_str());
    for (const auto& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      // Each extension becomes a glob pattern, so "png" gives "*.png".
      for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // open_ is set before connecting so that its address can be the signal's user data; that
    // pointer stays valid until finish moves the unique_ptr out.
    open_ = std::make_unique<Open>(Open{this, chooser, std::move(done)});
    // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK.
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
                       static_cast<Open*>(data)->owner->finish(dialog, response);
                     }),
                     open_.get());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

 private:
  struct Open {
    NativeSaveDialog* owner;
    GtkFileChooserNative* chooser;
    SaveAnswer done;
  };

  // Any response other than accept, such as cancel or closing the chooser, or an accept with no
  // filename, is answered with an empty optional.
  void finish(GtkNativeDialog* dialog, gint response) {
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (name) chosen = name;
      g_free(name);
    }
    // Taken out first: the answer may open the next chooser.
    std::unique_ptr<Open> open = std::move(open_);
    g_signal_handlers_disconnect_by_data(open->chooser, open.get());
    // This drops the reference from gtk_file_chooser_native_new. done runs last, after open_ is
    // already empty, so it may call choose again.
    g_object_unref(open->chooser);
    open->done(std::move(chosen));
  }

  std::function<void*()> parent_;
  std::unique_ptr<Open> open_;
};

}  // namespace

std::unique_ptr<SaveDialog> make_native_save_dialog(std::function<void*()> parent) {
  return std::make_unique<NativeSaveDialog>(std::move(parent));
}

}  // namespace quirelle
