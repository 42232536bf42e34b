// The main window as start-up opens it: title, size, minimum size, icon,
// first page, and website data that survives a restart.
#include <gtest/gtest.h>

#include "app/app_config.h"
#include "app/startup.h"
#include "config/app_origin.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;

// Per-test fixture: each test gets its own table, config and temporary folder, so website data is
// shared only between windows opened within one test.
struct MainWindow : ::testing::Test {
  std::unique_ptr<assets::OwnedAssetTable> table = fixture_table();
  TempDir data;
  app::AppConfig config = app::build_app_config().value();

  // Unlike open_main_window, this keeps data and cache folders under the temporary folder and does
  // not wait for the load; callers wait when they need the page.
  std::unique_ptr<Window> open() {
    app::PluginContext plugins;
    WindowOptions o = app::main_window_options(config, plugins, table->table);
    o.data_dir = (data.path / "data").string();
    o.cache_dir = (data.path / "cache").string();
    auto w = make_window(std::move(o));
    // EXPECT rather than ASSERT, since ASSERT works only in functions returning void; the null
    // return is what callers then ASSERT on.
    EXPECT_TRUE(w.ok()) << (w.ok() ? "" : w.error().message);
    return w.ok() ? std::move(w).value() : nullptr;
  }
};

TEST_F(MainWindow, TitleSizeAndFirstPage) {
  auto w = open();
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_for_load(*w));
  EXPECT_STREQ(gtk_window_get_title(gtk_window(*w)), "Quirelle");
  // The size is read once the window is mapped, so the check sees the window as shown.
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk_window(*w))); }));
  int width = 0, height = 0;
  gtk_window_get_size(gtk_window(*w), &width, &height);
  EXPECT_EQ(width, 1200);
  EXPECT_EQ(height, 820);
  EXPECT_STREQ(webkit_web_view_get_uri(web_view(*w)), "quirelle://localhost/app/index.html");
  // The fixture index page is titled "Window fixture", which shows the first page came from the
  // fixture table.
  EXPECT_EQ(page_eval(*w, "return [location.href, document.title]"),
            R"(["quirelle://localhost/app/index.html","Window fixture"])");
}

TEST_F(MainWindow, CannotBeMadeSmallerThanTheMinimum) {
  auto w = open();
  ASSERT_TRUE(w);
  GtkWindow* window = gtk_window(*w);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // Counts configure events so the test can wait for the reply to the resize instead of sleeping.
  int configures = 0;
  // The unary + turns the capture-less lambda into a plain function pointer for G_CALLBACK;
  // returning FALSE lets other handlers still see the event.
  g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer n) -> gboolean {
                     ++*static_cast<int*>(n);
                     return FALSE;
                   }),
                   &configures);
  // 300 x 200 is below the minimum, so the size read afterwards must be at least 720 x 480.
  gtk_window_resize(window, 300, 200);
  // The wait is capped at 3 seconds and its result ignored, so the size is checked even if no
  // configure arrives.
  spin_until([&] { return configures > 0; }, std::chrono::seconds(3));
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_GE(width, 720);
  EXPECT_GE(height, 480);
  // The handler's data points at a local counter, so it is disconnected before `configures` goes
  // out of scope.
  g_signal_handlers_disconnect_by_data(window, &configures);
}

TEST_F(MainWindow, CarriesTheDefaultIcon) {
  auto w = open();
  ASSERT_TRUE(w);
  GdkPixbuf* icon = gtk_window_get_icon(gtk_window(*w));
  ASSERT_NE(icon, nullptr);
  // 32 x 32 with alpha is the layout icon_raster writes for the window icon.
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
}

TEST_F(MainWindow, WebsiteDataSurvivesARestart) {
  {
    // This window is destroyed at the end of the block before the second opens on the same
    // folders, so the second sees only what the first left there.
    auto w = open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(wait_for_load(*w));
    // Both localStorage and an IndexedDB store are written; onupgradeneeded creates the store on
    // the first open of version 1.
    EXPECT_EQ(page_eval(*w, R"(
      localStorage.setItem('draft', 'kept');
      const db = await new Promise((ok, fail) => {
        const r = indexedDB.open('drafts', 1);
        r.onupgradeneeded = () => r.result.createObjectStore('posts');
        r.onsuccess = () => ok(r.result);
        r.onerror = () => fail(r.error);
      });
      await new Promise((ok, fail) => {
        const tx = db.transaction('posts', 'readwrite');
        tx.objectStore('posts').put('hello', 'first');
        tx.oncomplete = ok;
        tx.onerror = () => fail(tx.error);
      });
      db.close();
      return 'saved';
    )"),
              R"("saved")");
  }
  auto w = open();
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_for_load(*w));
  // Opening version 1 again runs no upgrade, so the store must already exist; a failed get yields
  // null instead of rejecting.
  EXPECT_EQ(page_eval(*w, R"(
    const db = await new Promise((ok, fail) => {
      const r = indexedDB.open('drafts', 1);
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const post = await new Promise(ok => {
      const get = db.transaction('posts').objectStore('posts').get('first');
      get.onsuccess = () => ok(get.result);
      get.onerror = () => ok(null);
    });
    return [localStorage.getItem('draft'), post];
  )"),
            R"(["kept","hello"])");
}

}  // namespace
