// What the shell hands the page's bridge unasked (pieces of response bodies)
// in the real window: in order and intact, through the page-process module
// and without it, and in the top frame only.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ipc/page_scripts.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;
using nlohmann::json;

// The frame makes a bridge of its own: a call that reached the frame would show in the top page.
constexpr const char* kCallsPage = R"(<!doctype html><meta charset="utf-8"><title>calls</title>
<iframe srcdoc="<script>window.__QUIRELLE_INTERNALS__ = { deliverBody: (id, m) => top.frameGot.push(id) }</script>"></iframe>
<script>window.frameGot = []</script>)";

std::string every_byte_value(int times) {
  std::string s;
  for (int t = 0; t < times; t++) {
    for (int b = 0; b < 256; b++) s.push_back(static_cast<char>(b));
  }
  return s;
}

json byte_list(const std::string& s) {
  json out = json::array();
  for (unsigned char c : s) out.push_back(c);
  return out;
}

// With the module the bytes travel as they are; without it they run as script.
struct CallRoad {
  const char* name;
  const char* page_extension_dir;  // empty: the module beside the program
};
constexpr CallRoad kCallRoads[] = {{"module", ""}, {"script", "/nonexistent/quirelle-page-extension"}};

class BridgeCalls : public ::testing::Test {
 protected:
  void open(const CallRoad& road) {
    window_.reset();
    WindowOptions o;
    o.title = "calls";
    o.width = 800;
    o.height = 600;
    o.url = "quirelle://localhost/app/calls.html";
    o.assets = &assets_->table;
    o.user_scripts = page_scripts_for_launch("ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12ab12");
    o.page_extension_dir = road.page_extension_dir;
    auto made = make_window(std::move(o));
    ASSERT_TRUE(made.ok()) << made.error().message;
    window_ = std::move(made).value();
    ASSERT_TRUE(wait_for_load(*window_));
    ASSERT_EQ(page_eval(*window_, R"(
      window.got = []
      window.__QUIRELLE_INTERNALS__.openBody(7, m => got.push({
        keys: Object.keys(m).sort(), isBytes: m.data instanceof Uint8Array,
        data: m.data ? Array.from(m.data) : null, error: m.error, code: m.code }))
      return true)"),
              "true");
  }

  std::unique_ptr<assets::OwnedAssetTable> assets_ = fixture_table({{"/app/calls.html", kCallsPage}});
  std::unique_ptr<Window> window_;
};

TEST_F(BridgeCalls, ArriveInOrderAndIntactInTheTopFrameOnly) {
  const std::string bytes = every_byte_value(4096);  // 1 MiB, every byte value
  for (const CallRoad& road : kCallRoads) {
    SCOPED_TRACE(road.name);
    open(road);
    if (::testing::Test::HasFatalFailure()) return;
    PageMessage piece;
    piece.data = bytes;
    window_->call_bridge("deliverBody", 7, std::move(piece));
    window_->call_bridge("deliverBody", 8, PageMessage{{}, std::string("for nobody")});
    PageMessage failure;
    failure.fields = {{"error", "caf\xc3\xa9 \xe2\x9c\x93 <&> \"quoted\""}, {"code", "io"}, {"bad", "\xff\xfe"}};
    window_->call_bridge("deliverBody", 7, std::move(failure));
    window_->call_bridge("not a name()", 7, PageMessage{{}, std::string("never")});
    window_->call_bridge("deliverBody", 7, PageMessage{{}, std::string()});

    ASSERT_TRUE(spin_until([&] { return page_eval(*window_, "return got.length") == "3"; }));
    const json got = json::parse(page_eval(*window_, "return got").value_or("null"));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["keys"], json::array({"data"}));
    EXPECT_EQ(got[0]["isBytes"], true);
    EXPECT_TRUE(got[0]["data"] == byte_list(bytes)) << "the bytes changed on the way";
    EXPECT_EQ(got[1]["keys"], json::array({"bad", "code", "error"}));
    EXPECT_EQ(got[1]["error"], "caf\u00e9 \u2713 <&> \"quoted\"");
    EXPECT_EQ(got[1]["code"], "io");
    EXPECT_EQ(got[2]["isBytes"], true);
    EXPECT_EQ(got[2]["data"], json::array());
    EXPECT_EQ(page_eval(*window_, "return frameGot"), "[]") << "a frame was handed a call";
  }
}

}  // namespace
