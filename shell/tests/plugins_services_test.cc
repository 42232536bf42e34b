// The clipboard, opener, app, event and window commands over recording fakes.
#include <gtest/gtest.h>

#include "fakes/ipc_calls.h"
#include "fakes/recording_services.h"
#include "ipc/url_scope.h"
#include "plugins/app_plugin.h"
#include "plugins/clipboard_plugin.h"
#include "plugins/event_plugin.h"
#include "plugins/opener_plugin.h"
#include "plugins/window_plugin.h"

namespace quirelle {
namespace {

using nlohmann::json;
using testing::call;
using testing::page_request;

// One table holds the app, clipboard, opener, event and window commands. The router gets
// opener_url_scope as its opener scope and no path scope. Each script that EventHub produces is
// appended to scripts, standing in for script run in the page.
struct Services : ::testing::Test {
  Services() {
    EXPECT_TRUE(register_app(table, {"Quirelle", "1.0.9", "org.example.quirelle", "WebKitGTK 2.0.0"}));
    EXPECT_TRUE(register_clipboard_manager(table, clipboard));
    EXPECT_TRUE(register_opener(table, opener));
    EXPECT_TRUE(register_event(table, events));
    EXPECT_TRUE(register_window(table, window));
  }
  // When the status is not 200, ok returns a null json instead of reading the body, so the
  // caller's checks fail rather than read an error body.
  json ok(const std::string& command, const json& args = json::object()) {
    const auto answer = call(router, page_request(command, args));
    EXPECT_EQ(answer.status, 200) << command << " " << answer.body;
    return answer.status == 200 ? answer.json() : json();
  }
  testing::FakeClipboard clipboard;
  testing::FakeOpener opener;
  testing::FakeWindowQueries window;
  std::vector<std::string> scripts;
  // The sink captures this and writes into scripts, which is declared above events and so already
  // exists when events is built.
  EventHub events{[this](const std::string& s) { scripts.push_back(s); }};
  CommandTable table;
  CommandRouter router{testing::test_settings(), table, Scopes{{}, opener_url_scope(), nullptr}};
};

// A null text is written as an empty string, and a numeric text gives 400. A clipboard error with
// code unavailable gives 503 and keeps its message. read_text is outside the ACL.
TEST_F(Services, ClipboardWritesText) {
  EXPECT_TRUE(ok("plugin:clipboard-manager|write_text", {{"text", "héllo\n"}}).is_null());
  ok("plugin:clipboard-manager|write_text", {{"text", nullptr}});
  EXPECT_EQ(clipboard.written, (std::vector<std::string>{"héllo\n", ""}));
  EXPECT_EQ(call(router, page_request("plugin:clipboard-manager|write_text", {{"text", 3}})).status, 400);
  clipboard.fail = make_error(ErrorCode::unavailable, "The clipboard is not available");
  const auto failed = call(router, page_request("plugin:clipboard-manager|write_text", {{"text", "x"}}));
  EXPECT_EQ(failed.status, 503);
  EXPECT_EQ(failed.message(), "The clipboard is not available");
  EXPECT_EQ(call(router, page_request("plugin:clipboard-manager|read_text")).message(),
            "Command plugin:clipboard-manager|read_text not allowed by ACL");
}

// Only the four admitted URLs reach the fake. Refused URLs and a call that passes "with" are
// dropped before it. open_external_url applies the same scope, and a refused URL returns false
// without being recorded.
TEST_F(Services, OpenerOpensOnlyItsScope) {
  for (const char* url : {"https://example.com/", "mailto:a@b.example", "tel:+1555", "http://example.com"}) {
    ok("plugin:opener|open_url", {{"url", url}});
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "quirelle://localhost/app/", "smb://h/s"}) {
    EXPECT_EQ(call(router, page_request("plugin:opener|open_url", {{"url", url}})).message(),
              std::string("Not allowed to open url ") + url);
  }
  EXPECT_EQ(call(router, page_request("plugin:opener|open_url", {{"url", "https://x.example"}, {"with", "firefox"}})).status,
            400);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.com/", "mailto:a@b.example", "tel:+1555",
                                                     "http://example.com"}));
  EXPECT_TRUE(open_external_url(opener, "https://github.com/"));
  EXPECT_FALSE(open_external_url(opener, "file:///etc/passwd"));
  EXPECT_EQ(opener.opened.back(), "https://github.com/");
}

// register_listener answers with an unsigned id, which remove_listener accepts back. A call with
// no arguments gives 400.
TEST_F(Services, AppFacts) {
  EXPECT_EQ(ok("plugin:app|name"), "Quirelle");
  EXPECT_EQ(ok("plugin:app|version"), "1.0.9");
  EXPECT_EQ(ok("plugin:app|identifier"), "org.example.quirelle");
  EXPECT_EQ(ok("plugin:app|toolkit_version"), "WebKitGTK 2.0.0");
  EXPECT_TRUE(ok("plugin:app|bundle_type").is_null());
  EXPECT_EQ(ok("plugin:app|supports_multiple_windows"), false);
  const auto id = ok("plugin:app|register_listener", {{"event", "back-button"}, {"handler", 4}});
  EXPECT_TRUE(id.is_number_unsigned());
  ok("plugin:app|remove_listener", {{"event", "back-button"}, {"id", id}});
  EXPECT_EQ(call(router, page_request("plugin:app|register_listener")).status, 400);
}

// emit builds one script per matching listener. The script calls runCallback with handler 11 and a
// JSON object holding the event, the listener id and the payload, with U+2028 written as an
// escape. emit_to reaches listeners for target "main" or kind Any but not "settings", which
// explains the count of three. Once unlistened, the event produces no script. listen refuses a
// quote in the name, an empty name, a string handler and a missing event.
TEST_F(Services, EventsReachListenersThroughTheCallbackTable) {
  const auto first = ok("plugin:event|listen", {{"event", "studio:saved"}, {"handler", 11}});
  ok("plugin:event|listen", {{"event", "other"}, {"handler", 12}});
  ok("plugin:event|emit", {{"event", "studio:saved"}, {"payload", {{"slug", "a\u2028</script>"}}}});
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0],
            "window.__QUIRELLE_INTERNALS__&&window.__QUIRELLE_INTERNALS__.runCallback(11,{\"event\":\"studio:saved\",\"id\":" +
                first.dump() + ",\"payload\":{\"slug\":\"a\\u2028</script>\"}})");
  ok("plugin:event|emit_to", {{"target", "main"}, {"event", "other"}});
  ok("plugin:event|emit_to", {{"target", {{"kind", "Any"}}}, {"event", "other"}});
  ok("plugin:event|emit_to", {{"target", "settings"}, {"event", "other"}});
  EXPECT_EQ(scripts.size(), 3u);
  ok("plugin:event|unlisten", {{"event", "studio:saved"}, {"eventId", first}});
  ok("plugin:event|emit", {{"event", "studio:saved"}});
  EXPECT_EQ(scripts.size(), 3u);
  for (const json& args : {json{{"event", "a'b"}, {"handler", 1}}, json{{"event", ""}, {"handler", 1}},
                           json{{"event", "x"}, {"handler", "1"}}, json{{"handler", 1}}}) {
    EXPECT_EQ(call(router, page_request("plugin:event|listen", args)).status, 400) << args;
  }
}

// Every answer comes from the fake's facts. A point at x = -5 lies on no screen and gives null.
// Toggling maximize flips is_maximized. A label other than "main" gives 404, and set_title is
// outside the ACL.
TEST_F(Services, WindowQueriesAnswerFromTheWindow) {
  window.facts.title = "Quirelle";
  window.facts.inner_size = {2400, 1640};
  window.facts.outer_position = {10, 20};
  window.facts.scale_factor = 2;
  window.facts.theme = "dark";
  window.screens = {{"HDMI-1", {3840, 2160}, {0, 0}, {3840, 2100}, {0, 60}, 2}};
  window.cursor = {5, 6};
  EXPECT_EQ(ok("plugin:window|title", {{"label", "main"}}), "Quirelle");
  EXPECT_EQ(ok("plugin:window|inner_size"), (json{{"width", 2400}, {"height", 1640}}));
  EXPECT_EQ(ok("plugin:window|outer_position"), (json{{"x", 10}, {"y", 20}}));
  EXPECT_EQ(ok("plugin:window|scale_factor"), 2.0);
  EXPECT_EQ(ok("plugin:window|theme"), "dark");
  EXPECT_EQ(ok("plugin:window|is_maximized"), false);
  EXPECT_EQ(ok("plugin:window|get_all_windows"), json::array({"main"}));
  EXPECT_EQ(ok("plugin:window|cursor_position"), (json{{"x", 5}, {"y", 6}}));
  EXPECT_EQ(ok("plugin:window|current_monitor")["workArea"]["position"], (json{{"x", 0}, {"y", 60}}));
  EXPECT_EQ(ok("plugin:window|available_monitors").size(), 1u);
  EXPECT_EQ(ok("plugin:window|monitor_from_point", {{"x", 100}, {"y", 100}})["name"], "HDMI-1");
  EXPECT_TRUE(ok("plugin:window|monitor_from_point", {{"x", -5}, {"y", 100}}).is_null());
  EXPECT_TRUE(ok("plugin:window|activity_name").is_null());
  ok("plugin:window|internal_toggle_maximize");
  EXPECT_EQ(window.toggles, 1);
  EXPECT_EQ(ok("plugin:window|is_maximized"), true);
  const auto other = call(router, page_request("plugin:window|title", {{"label", "settings"}}));
  EXPECT_EQ(other.status, 404);
  EXPECT_EQ(other.message(), "No window is labelled \"settings\"");
  EXPECT_EQ(call(router, page_request("plugin:window|set_title", {{"title", "x"}})).message(),
            "Command plugin:window|set_title not allowed by ACL");
}

}  // namespace
}  // namespace quirelle
