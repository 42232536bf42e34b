// The main frame stays on the app origin; outside addresses the author opens
// go to the opener; permissions the studio does not use are refused.
#include <gtest/gtest.h>

#include "app/app_config.h"
#include "app/startup.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;

// Suite-wide window shared by every test; `opened` collects the addresses handed to open_external.
struct NavigationWindow : ::testing::Test {
  static inline std::unique_ptr<assets::OwnedAssetTable> table;
  static inline std::unique_ptr<Window> window;
  static inline std::vector<std::string> opened;

  static void SetUpTestSuite() {
    table = fixture_table();
    const app::AppConfig config = app::build_app_config().value();
    app::PluginContext plugins;
    // Records the address instead of opening it, so tests can check what reached the opener.
    plugins.open_external = [](const std::string& url) { opened.push_back(url); };
    auto made = open_main_window(config, plugins, table->table);
    ASSERT_TRUE(made.ok()) << made.error().message;
    window = std::move(made).value();
  }
  static void TearDownTestSuite() {
    window.reset();
    table.reset();
  }
  // A test can leave the window on another page, so each test starts back on index.html; the
  // navigation is skipped when already there.
  void SetUp() override {
    opened.clear();
    if (window && std::string_view(webkit_web_view_get_uri(web_view(*window))) != "quirelle://localhost/app/index.html") {
      window->navigate("quirelle://localhost/app/index.html");
      wait_for_load(*window);
    }
  }
};

TEST_F(NavigationWindow, OutsideLinksGoToTheOpenerAndTheWindowStays) {
  ASSERT_TRUE(window);
  struct Case {
    const char* link;
    const char* url;
  };
  // Each case names a link id on the fixture page and the one address its click must hand to the
  // opener.
  const Case cases[] = {
      {"blank", "https://example.com/outside"},
      {"mail", "mailto:author@example.com"},
  };
  for (const auto& c : cases) {
    // Cleared per case, so the equality check sees only this click's address.
    opened.clear();
    page_eval(*window, std::string("document.getElementById('") + c.link + "').click(); return 0;");
    // The opener may be called after page_eval returns, so the test spins until it is.
    EXPECT_TRUE(spin_until([] { return !opened.empty(); })) << c.link;
    EXPECT_EQ(opened, std::vector<std::string>{c.url}) << c.link;
    // The main frame must still be on the app page after the click.
    EXPECT_STREQ(webkit_web_view_get_uri(web_view(*window)), "quirelle://localhost/app/index.html");
  }
}

TEST_F(NavigationWindow, ScriptNavigationAwayIsRefusedAndOpensNothing) {
  ASSERT_TRUE(window);
  // away.html tries to leave and to open a window as it loads, with no user gesture.
  window->navigate("quirelle://localhost/app/away.html");
  ASSERT_TRUE(wait_for_load(*window));
  // If the page's load has not fired yet, wait for it, then one more task so its attempts have
  // run; the location must be unchanged and the popup null.
  EXPECT_EQ(page_eval(*window, R"(
    if (!window.tried) await new Promise(r => addEventListener('load', r, {once: true}));
    await new Promise(r => setTimeout(r, 0));
    return [location.href, window.popup === null];
  )"),
            R"(["quirelle://localhost/app/away.html",true])");
  EXPECT_TRUE(opened.empty());
}

TEST_F(NavigationWindow, AVideoFrameInsertedByAClickOpensNothing) {
  ASSERT_TRUE(window);
  // No network here: the frame's load fails, but the navigation itself must be let through.
  page_eval(*window, R"(
    const f = document.createElement('iframe');
    f.src = 'https://www.youtube-nocookie.com/embed/x';
    document.body.append(f);
    return 0;
  )");
  // The main frame stays on the app page and nothing goes to the opener, so the inserted frame is
  // not handled as an outside link.
  EXPECT_STREQ(webkit_web_view_get_uri(web_view(*window)), "quirelle://localhost/app/index.html");
  EXPECT_TRUE(opened.empty());
}

TEST_F(NavigationWindow, NotificationsAndClipboardReadsAreRefused) {
  ASSERT_TRUE(window);
  // The permission request is answered "denied" without a prompt.
  EXPECT_EQ(page_eval(*window, "return await Notification.requestPermission()"), R"("denied")");
  // The clipboard read must reject, so the catch branch returns "refused".
  EXPECT_EQ(page_eval(*window, R"(
    try { await navigator.clipboard.readText(); return 'read'; } catch (e) { return 'refused'; }
  )"),
            R"("refused")");
}

}  // namespace
