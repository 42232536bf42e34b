// The toolkit's save chooser, answered the way an author would: by picking a
// name in the dialog GTK shows, or by cancelling it.
#include <gtest/gtest.h>

#include "platform/save_dialog.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;

// The chooser GTK opened (GtkFileChooserNative falls back to a
// GtkFileChooserDialog when no desktop portal runs, as under Xvfb).
GtkWidget* open_chooser() {
  GtkWidget* found = nullptr;
  spin_until([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
    }
    g_list_free(all);
    return found != nullptr;
  });
  return found;
}

// Accepting goes through GTK's own checks of the typed name, which answer
// through GIO on later turns; cancelling is ours alone, so that is what this
// drives. The page's save road is covered with a recording chooser.
TEST(SaveChooser, ShowsTheRequestAndAnswersNothingWhenCancelled) {
  g_setenv("GTK_USE_PORTAL", "0", TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  TempDir dir;
  auto dialog = make_native_save_dialog([] { return nullptr; });
  std::optional<Result<std::optional<std::string>>> answer;
  dialog->choose({"Export drafts", "drafts.json", dir.path.string(), {{"JSON file", {"json"}}}},
                 [&](Result<std::optional<std::string>> r) { answer = std::move(r); });

  // A second chooser while one is open is refused at once.
  std::optional<Result<std::optional<std::string>>> second;
  dialog->choose({}, [&](Result<std::optional<std::string>> r) { second = std::move(r); });
  ASSERT_TRUE(second && !second->ok());
  EXPECT_EQ(second->error().message, "A save dialog is already open; finish that one first");

  GtkWidget* chooser = open_chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Export drafts");
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "drafts.json");
  g_free(name);
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "JSON file");

  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->ok());
  EXPECT_FALSE(answer->value().has_value());

  // Closed choosers free the way for the next one.
  answer.reset();
  dialog->choose({"", "x.txt", dir.path.string(), {}}, [&](Result<std::optional<std::string>> r) { answer = std::move(r); });
  chooser = open_chooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->ok() && !answer->value().has_value());
}

}  // namespace
