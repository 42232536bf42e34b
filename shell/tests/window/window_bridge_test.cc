// The app scheme in the real web view: the command bridge's requests reach
// the handler with what it needs, page scripts run where they should, and
// large assets arrive whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/startup.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;

// Incompressible bytes, so the stored body is large enough to be decompressed off the main loop.
std::string big_body() {
  // 3 << 20 is 3,145,728 bytes; every byte is overwritten below, so the zero fill only sets the
  // size.
  std::string s(3 << 20, '\0');
  // The state starts from a fixed seed and each step is a xorshift of it, so every call yields the
  // same bytes; LargeAssetsArriveWhole relies on that to recompute the expected hash from a second
  // call.
  std::uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Only the low 8 bits of the state become the byte.
    c = static_cast<char>(x);
  }
  return s;
}

// Suite-wide fixture: one table and one window are built once and shared by every test, so `calls`
// accumulates across tests, and tests compare against its earlier size or its last entry rather
// than its start.
struct BridgeWindow : ::testing::Test {
  // The window is built over this table's contents, so TearDownTestSuite resets the window before
  // the table.
  static inline std::unique_ptr<assets::OwnedAssetTable> table;
  static inline std::unique_ptr<Window> window;
  // Every request the handler sees, in arrival order, including held and dropped ones.
  static inline std::vector<IpcRequest> calls;
  static inline std::vector<IpcResponder> held;  // answered later, or dropped unanswered

  static void SetUpTestSuite() {
    // /big.bin is added beside the fixture pages so that the table holds the 3 MiB body that
    // LargeAssetsArriveWhole fetches.
    table = fixture_table({{"/big.bin", big_body()}});
    const app::AppConfig config = app::build_app_config().value();
    app::PluginContext plugins;
    // Sets a page global that PageScriptsRunFirstInTheTopFrameOnly reads back as "yes".
    plugins.user_scripts = {"window.__injected = 'yes';"};
    // The handler records each request first, then chooses by command: "test|hold" parks the
    // responder for a test to answer, "test|drop" lets it go out of scope unanswered, and anything
    // else is echoed back.
    plugins.ipc_handler = [](IpcRequest request, IpcResponder respond) {
      calls.push_back(request);
      if (request.command == "test|hold") {
        // Moving the responder into `held` keeps it alive after this call returns, so
        // AnswersMayComeLaterAndUnansweredCallsStillEnd can answer it by hand.
        held.push_back(std::move(respond));
        return;
      }
      if (request.command == "test|drop") return;  // the responder goes unanswered
      // Answer on a later turn of the loop, as real commands do.
      post_to_main_loop([request, respond = std::move(respond)] {
        // The echo reflects each field the handler received so the page can check them; a missing
        // x-custom header becomes an empty string instead of a throw from at().
        nlohmann::json echo{{"command", request.command}, {"key", request.key}, {"origin", request.origin},
                            {"webview", request.webview}, {"type", request.content_type},
                            {"size", request.body.size()},
                            {"custom", request.headers.count("x-custom") ? request.headers.at("x-custom") : ""}};
        // Only JSON bodies are echoed as text, because dump() throws on invalid UTF-8 by default;
        // raw bodies are checked through `calls` instead.
        if (request.content_type == "application/json") echo["body"] = request.body;

        // The extra X-Answer header lets the page confirm that response headers reach it.
        respond(IpcResponse{200, "application/json", echo.dump(), {{"X-Answer", "1"}}});
      });
    };
    // open_main_window clears the data folders and waits for the first page, so tests start on a
    // loaded page with nothing persisted.
    auto made = open_main_window(config, plugins, table->table);
    ASSERT_TRUE(made.ok()) << made.error().message;
    window = std::move(made).value();
  }
  // Held responders are cleared first, then the window, then the table it was built over.
  static void TearDownTestSuite() {
    held.clear();
    window.reset();
    table.reset();
  }
};

TEST_F(BridgeWindow, PostsReachTheHandlerWithTheirHeadersAndBody) {
  ASSERT_TRUE(window);
  // The command in the path is percent-encoded (%3A is ':' and %7C is '|') and must reach the
  // handler decoded as plugin:test|echo.
  const auto answer = page_eval(*window, R"(
    const r = await fetch('/__ipc/plugin%3Atest%7Cecho', {
      method: 'POST',
      headers: {'X-Quirelle-Key': 'k-123', 'Content-Type': 'application/json', 'X-Custom': 'c'},
      body: JSON.stringify({a: 1})
    });
    return [r.status, r.headers.get('content-type'), r.headers.get('x-answer'), await r.json()];
  )");
  ASSERT_TRUE(answer);
  // page_eval gives the returned array as JSON text: status, content type, X-Answer, then the
  // echoed object.
  const auto got = nlohmann::json::parse(*answer);
  EXPECT_EQ(got[0], 200);
  EXPECT_EQ(got[1], "application/json");
  EXPECT_EQ(got[2], "1");
  EXPECT_EQ(got[3]["command"], "plugin:test|echo");
  EXPECT_EQ(got[3]["key"], "k-123");
  EXPECT_EQ(got[3]["origin"], "quirelle://localhost");
  EXPECT_EQ(got[3]["webview"], "main");
  EXPECT_EQ(got[3]["type"], "application/json");
  // JSON.stringify({a: 1}) yields {"a":1}, which must arrive unchanged as the body text.
  EXPECT_EQ(got[3]["body"], R"({"a":1})");
  EXPECT_EQ(got[3]["custom"], "c");
}

TEST_F(BridgeWindow, RawBodiesArriveByteForByte) {
  ASSERT_TRUE(window);
  // Byte i is (i * 31) & 255, so byte 9 is 279 & 255 = 23; since 31 is odd, each run of 256 bytes
  // holds every value once.
  const auto answer = page_eval(*window, R"(
    const bytes = new Uint8Array(70000).map((_, i) => (i * 31) & 255);
    const r = await fetch('/__ipc/test|echo', {method: 'POST', headers: {'Content-Type': 'application/octet-stream'}, body: bytes});
    return r.status;
  )");
  EXPECT_EQ(answer, "200");
  // The handler records the call before posting its answer, so once the page sees 200 the call is
  // already in `calls`.
  ASSERT_FALSE(calls.empty());
  const std::string& body = calls.back().body;
  ASSERT_EQ(body.size(), 70000u);
  bool same = true;
  // Bytes are read as unsigned char because char may be signed, and a byte such as 200 would
  // otherwise compare as negative.
  for (std::size_t i = 0; i < body.size(); ++i) same = same && static_cast<unsigned char>(body[i]) == ((i * 31) & 255);
  EXPECT_TRUE(same);
}

TEST_F(BridgeWindow, OnlyPostReachesTheBridgeAndTheTableNeverAnswersIt) {
  ASSERT_TRUE(window);
  const auto before = calls.size();
  // A plain GET fetch is answered 405, and the unchanged count shows the handler was not called.
  EXPECT_EQ(page_eval(*window, "return (await fetch('/__ipc/test|echo')).status"), "405");
  EXPECT_EQ(calls.size(), before);
}

TEST_F(BridgeWindow, AnswersMayComeLaterAndUnansweredCallsStillEnd) {
  ASSERT_TRUE(window);
  // Start a held call, answer it from the test, then read the page's result.
  page_eval(*window, R"(
    window.heldResult = fetch('/__ipc/test|hold', {method: 'POST', body: ''}).then(r => r.text());
    return 0;
  )");
  ASSERT_TRUE(spin_until([] { return !held.empty(); }));
  // The first answer settles the call; the second, with another status and body, must change
  // nothing the page reads.
  held.back()(IpcResponse{403, "application/json", R"({"error":"refused"})", {}});
  held.back()(IpcResponse{200, "application/json", "second answer is ignored", {}});
  // r.text() gives the raw body string, and page_eval JSON-encodes it once more, hence the escaped
  // quotes.
  EXPECT_EQ(page_eval(*window, "return await window.heldResult"), R"("{\"error\":\"refused\"}")");

  // A responder dropped without an answer still ends the fetch, with status 500 instead of leaving
  // it pending.
  EXPECT_EQ(page_eval(*window, "return (await fetch('/__ipc/test|drop', {method: 'POST'})).status"), "500");
}

TEST_F(BridgeWindow, ASandboxedFrameCallsWithTheNullOrigin) {
  ASSERT_TRUE(window);
  const auto before = calls.size();
  // A frame sandboxed with only allow-scripts has an opaque origin, which its request carries as
  // "null", and it sends no key header.
  page_eval(*window, R"(
    const f = document.createElement('iframe');
    f.sandbox = 'allow-scripts';
    f.srcdoc = "<script>fetch('quirelle://localhost/__ipc/test|echo', {method: 'POST', body: 'x'}).catch(() => {})<\/script>";
    document.body.append(f);
    return 0;
  )");
  // page_eval returns once the frame is appended, not when its fetch is sent, so the test spins
  // until a new call appears.
  ASSERT_TRUE(spin_until([&] { return calls.size() > before; }));
  EXPECT_EQ(calls.back().origin, "null");
  EXPECT_EQ(calls.back().key, "");
}

TEST_F(BridgeWindow, PageScriptsRunFirstInTheTopFrameOnly) {
  ASSERT_TRUE(window);
  // `injectedAtStart` and `sawInjected` are set by the fixture page and its frame; the top frame
  // must report true and the child false, and the wait covers a child whose document has no body
  // yet.
  EXPECT_EQ(page_eval(*window, R"(
    const frame = document.getElementById('frame');
    if (!frame.contentWindow.document.body) await new Promise(r => frame.addEventListener('load', r, {once: true}));
    return [window.__injected, window.injectedAtStart, frame.contentWindow.sawInjected];
  )"),
            R"(["yes",true,false])");
}

TEST_F(BridgeWindow, LargeAssetsArriveWhole) {
  ASSERT_TRUE(window);
  // big_body() is deterministic, so this gives the same bytes the table holds.
  const std::string body = big_body();
  std::uint32_t sum = 0;
  // Unsigned 32-bit arithmetic wraps modulo 2^32, the same as Math.imul followed by >>> 0 on the
  // page, so both sides compute the same hash.
  for (const unsigned char c : body) sum = (sum * 31 + c) >>  0;
  const auto answer = page_eval(*window, R"(
    const r = await fetch('/big.bin');
    const bytes = new Uint8Array(await r.arrayBuffer());
    let sum = 0;
    for (const b of bytes) sum = (Math.imul(sum, 31) + b) >>> 0;
    return [r.headers.get('content-type'), bytes.length, sum];
  )");
  // Content type, length and hash are compared together as one JSON array text.
  EXPECT_EQ(answer, R"(["application/octet-stream",)" + std::to_string(body.size()) + "," + std::to_string(sum) + "]");
}

}  // namespace
