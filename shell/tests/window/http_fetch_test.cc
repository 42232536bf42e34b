// The page's `http.fetch` in the real window: page scripts, command bridge,
// router and native client, against the loopback TLS server.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <optional>

#include "http/http_client.h"
#include "http_loopback.h"
#include "http_scope_fixture.h"
#include "ipc/command_router.h"
#include "ipc/launch_key.h"
#include "ipc/page_scripts.h"
#include "plugins/http_plugin.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;

constexpr const char* kKey = "f00dfeedf00dfeedf00dfeedf00dfeedf00dfeedf00dfeedf00dfeedf00dfeed";

// Reads a whole response in the page and says what arrived.
constexpr const char* kReadAll = R"(
  const pattern = i => (i * 7 + Math.floor(i / 251)) & 0xff
  async function readAll (r) {
    const reader = r.body.getReader()
    let bytes = 0, chunks = 0, intact = true
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      chunks++
      for (let i = 0; i < value.length; i++) if (value[i] !== pattern(bytes + i)) intact = false
      bytes += value.length
    }
    return { bytes, chunks, intact }
  }
  const fetch = window.__QUIRELLE__.http.fetch
)";

class HttpFetchInWindow : public quirelle::testing::LoopbackSuite {
 protected:
  void SetUp() override {
    ASSERT_NE(server(), nullptr) << "the loopback server did not start";
    http::ClientOptions options;
    options.post = post_to_main_loop;
    options.in_scope = http_scope();
    options.setup_transfer = server()->setup();
    client_ = std::make_unique<http::HttpClient>(std::move(options));
    ASSERT_TRUE(register_http(table_, *client_, [this](http::TransferId rid, PageMessage message) {
                  pieces_++;
                  if (window_) window_->call_bridge(kBodyBridgeFunction, rid, std::move(message));
                }).ok());
    CheckSettings settings;
    settings.key = kKey;
    router_ = std::make_unique<CommandRouter>(settings, table_, Scopes{http_patterns(), {}, nullptr});

    WindowOptions o;
    o.title = "http";
    o.width = 800;
    o.height = 600;
    o.url = "quirelle://localhost/app/http.html";
    o.assets = &assets_->table;
    o.user_scripts = page_scripts_for_launch(kKey);
    o.ipc_handler = router_->handler();
    auto w = make_window(std::move(o));
    ASSERT_TRUE(w.ok()) << w.error().message;
    window_ = std::move(w).value();
    ASSERT_TRUE(wait_for_load(*window_));
  }

  void TearDown() override {
    window_.reset();
    // A command body the window was still reading arrives after it is gone,
    // and goes to the client: let it land while the client is there.
    drain_main_loop();
    client_.reset();  // before the router and table it answers through
    // Pieces the client posted before it went (a body's end is heard by every
    // read still open) would otherwise run in the next test, on this fixture gone.
    drain_main_loop();
  }

  static void drain_main_loop() {
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); i++) {
    }
  }

  std::string run(const std::string& body) { return page_eval(*window_, std::string(kReadAll) + body).value_or(""); }

  nlohmann::json run_json(const std::string& body) {
    return nlohmann::json::parse(run(body), nullptr, false);
  }

  // The page sends its cancels without waiting for them, so give them until
  // the table is empty (or the deadline) to arrive.
  std::size_t live_transfers() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::optional<http::ClientStats> got;
      client_->stats([&](http::ClientStats s) { got = s; });
      if (!spin_until([&] { return got.has_value(); })) return 999;
      if (got->transfers == 0 || std::chrono::steady_clock::now() > deadline) return got->transfers;
    }
  }

  std::unique_ptr<assets::OwnedAssetTable> assets_ =
      fixture_table({{"/app/http.html", "<!doctype html><meta charset=utf-8><title>http</title>"}});
  http::ClientStats client_stats() {
    std::optional<http::ClientStats> got;
    client_->stats([&](http::ClientStats s) { got = s; });
    EXPECT_TRUE(spin_until([&] { return got.has_value(); }));
    return got.value_or(http::ClientStats{});
  }

  CommandTable table_;
  std::size_t pieces_ = 0;  // body pieces pushed to the page
  std::unique_ptr<http::HttpClient> client_;
  std::unique_ptr<CommandRouter> router_;
  std::unique_ptr<Window> window_;
};


TEST_F(HttpFetchInWindow, StreamsALargeResponse) {
  auto got = run_json(R"(
    const r = await fetch('https://api.github.com/bytes?n=5242880')
    return { status: r.status, ok: r.ok, url: r.url, length: r.headers.get('content-length'),
             isResponse: r instanceof Response, ...(await readAll(r)) }
  )");
  EXPECT_EQ(got["status"], 200);
  EXPECT_EQ(got["ok"], true);
  EXPECT_EQ(got["isResponse"], true);
  EXPECT_EQ(got["url"], "https://api.github.com/bytes?n=5242880");
  EXPECT_EQ(got["length"], "5242880");
  EXPECT_EQ(got["bytes"], 5242880);
  EXPECT_EQ(got["intact"], true);
  EXPECT_GT(got["chunks"].get<int>(), 2);
  EXPECT_EQ(live_transfers(), 0u);
}

TEST_F(HttpFetchInWindow, AnswersStandardResponses) {
  auto got = run_json(R"(
    const r = await fetch('https://api.github.com/redirect?status=302&to=%2Fecho', {
      method: 'POST', body: 'hello', headers: { Authorization: 'Bearer t', 'X-Note': 'caf\u00e9' }
    })
    const clone = r.clone()
    const echo = await r.json()
    return { status: r.status, url: r.url, cloneUrl: clone.url, redirected: r.redirected,
             echoHeader: r.headers.get('x-echo'), cloneHeader: clone.headers.get('x-echo'),
             method: echo.method, body: echo.body, note: echo.headers['x-note'],
             cloneText: (await clone.text()).length > 0 }
  )");
  EXPECT_EQ(got["status"], 200);
  EXPECT_EQ(got["url"], "https://api.github.com/echo");
  EXPECT_EQ(got["cloneUrl"], "https://api.github.com/echo");
  EXPECT_EQ(got["redirected"], true);
  EXPECT_EQ(got["echoHeader"], "yes");
  EXPECT_EQ(got["cloneHeader"], "yes");
  EXPECT_EQ(got["method"], "GET") << "a 302 after POST is followed with GET";
  EXPECT_EQ(got["body"], "");
  EXPECT_EQ(got["note"], "caf\u00e9");
  EXPECT_EQ(got["cloneText"], true);

  auto posted = run_json(R"(
    const r = await fetch('https://api.github.com/echo', { method: 'PUT', body: JSON.stringify({ a: 1 }),
                                                           headers: { 'content-type': 'application/json' } })
    return await r.json()
  )");
  EXPECT_EQ(posted["method"], "PUT");
  EXPECT_EQ(posted["body"], R"({"a":1})");
  EXPECT_EQ(posted["headers"].value("content-type", ""), "application/json");
}

TEST_F(HttpFetchInWindow, NullBodyStatusesHaveNoBody) {
  auto got = run_json(R"(
    const out = {}
    for (const code of [204, 205, 304]) {
      const r = await fetch('https://api.github.com/status?code=' + code)
      out[code] = { status: r.status, bodyIsNull: r.body === null, text: await r.text() }
    }
    return out
  )");
  for (const char* code : {"204", "205", "304"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(got[code]["status"], std::stoi(code));
    EXPECT_EQ(got[code]["bodyIsNull"], true);
    EXPECT_EQ(got[code]["text"], "");
  }
  EXPECT_EQ(live_transfers(), 0u) << "a body that was never read stayed in the table";
}

TEST_F(HttpFetchInWindow, RefusalsAndFailuresReject) {
  auto got = run_json(R"(
    const out = {}
    for (const url of ['https://outside.test/echo', 'https://api.github.com/redirect?to=https%3A%2F%2Foutside.test%2F']) {
      try { await fetch(url); out[url] = 'resolved' } catch (e) { out[url] = e.message }
    }
    return out
  )");
  EXPECT_EQ(got["https://outside.test/echo"], "url not allowed on the configured scope: https://outside.test/echo");
  EXPECT_EQ(got["https://api.github.com/redirect?to=https%3A%2F%2Foutside.test%2F"],
            "url not allowed on the configured scope: https://outside.test/");
  EXPECT_EQ(live_transfers(), 0u);
}

TEST_F(HttpFetchInWindow, AbortCancelsAtEveryStage) {
  auto got = run_json(R"(
    const out = {}
    const describe = e => ({ name: e.name, message: e.message })

    const early = new AbortController()
    early.abort()
    try { await fetch('https://api.github.com/echo', { signal: early.signal }); out.already = 'resolved' }
    catch (e) { out.already = describe(e) }

    const duringHead = new AbortController()
    const pending = fetch('https://api.github.com/hold', { signal: duringHead.signal })
    setTimeout(() => duringHead.abort(), 0)
    try { await pending; out.head = 'resolved' } catch (e) { out.head = describe(e) }

    const duringBody = new AbortController()
    const r = await fetch('https://api.github.com/trickle?n=1000', { signal: duringBody.signal })
    const reader = r.body.getReader()
    const first = await reader.read()
    out.firstChunk = first.value.length
    const next = reader.read()
    duringBody.abort()
    try { await next; out.body = 'resolved' } catch (e) { out.body = describe(e) }
    return out
  )");
  EXPECT_EQ(got["already"]["name"], "AbortError");
  EXPECT_EQ(got["already"]["message"], "Request cancelled");
  EXPECT_EQ(got["head"]["name"], "AbortError");
  EXPECT_EQ(got["head"]["message"], "Request cancelled");
  EXPECT_EQ(got["firstChunk"], 1000);
  EXPECT_EQ(got["body"]["name"], "AbortError");
  EXPECT_EQ(live_transfers(), 0u) << "an aborted request stayed in the table";
}

TEST_F(HttpFetchInWindow, ABodyBeingReadOutlivesTheResponseObject) {
  // The page keeps only the reader and makes garbage between reads, so the
  // collector runs while the body is half read; the body must still arrive whole.
  auto got = run_json(R"(
    const reader = (await fetch('https://api.github.com/bytes?n=6291456')).body.getReader()
    let bytes = 0, intact = true, junk = []
    for (;;) {
      let piece
      try { piece = await reader.read() } catch (e) { return { error: e.message, bytes } }
      if (piece.done) break
      for (let i = 0; i < piece.value.length; i++) if (piece.value[i] !== pattern(bytes + i)) intact = false
      bytes += piece.value.length
      for (let i = 0; i < 300000; i++) junk.push({ i })
      junk = []
      await new Promise(resolve => setTimeout(resolve, 20))
    }
    return { bytes, intact }
  )");
  ASSERT_TRUE(got.is_object()) << "the body never finished";
  EXPECT_FALSE(got.contains("error")) << got.dump();
  EXPECT_EQ(got["bytes"], 6291456);
  EXPECT_EQ(got["intact"], true);
  EXPECT_EQ(live_transfers(), 0u);
}

TEST_F(HttpFetchInWindow, APageThatStopsReadingHoldsTheServerOff) {
  const std::size_t n = 48 * 1024 * 1024;
  auto first = run_json(R"(
    const r = await fetch('https://api.github.com/bytes?n=)" + std::to_string(n) + R"(')
    window.held = r.body.getReader()
    const piece = await window.held.read()
    return { length: piece.value.length }
  )");
  ASSERT_TRUE(first.is_object());
  ASSERT_GT(first["length"].get<int>(), 0);
  // The shell stops the server once its buffer is full, and the page has only
  // the pieces its stream asked ahead for.
  http::ClientStats s;
  ASSERT_TRUE(spin_until([&] { return (s = client_stats()).paused == 1; }, std::chrono::seconds(30)))
      << "the transfer was never paused";
  EXPECT_LE(s.buffered, 2u * 1024 * 1024 + CURL_MAX_WRITE_SIZE);
  EXPECT_LE(pieces_, 4u) << "the page was sent more than its four asks ahead";

  // Reading on resumes the transfer, and the body ends intact.
  auto rest = run_json(R"(
    let bytes = 0
    for (;;) {
      const { done, value } = await window.held.read()
      if (done) break
      bytes += value.length
    }
    return { bytes }
  )");
  ASSERT_TRUE(rest.is_object());
  EXPECT_EQ(rest["bytes"].get<std::size_t>() + first["length"].get<std::size_t>(), n);
  EXPECT_EQ(live_transfers(), 0u);
}

TEST_F(HttpFetchInWindow, CancellingABodyMidWayReleasesItsTransfer) {
  auto got = run_json(R"(
    const out = {}
    const reader = (await fetch('https://api.github.com/bytes?n=33554432')).body.getReader()
    out.first = (await reader.read()).value.length
    await reader.cancel()
    out.after = await reader.read()
    const aborter = new AbortController()
    const r = await fetch('https://api.github.com/bytes?n=33554432', { signal: aborter.signal })
    const other = r.body.getReader()
    await other.read()
    aborter.abort()
    try { await other.read(); out.aborted = 'resolved' } catch (e) { out.aborted = e.name }
    return out
  )");
  ASSERT_TRUE(got.is_object());
  EXPECT_GT(got["first"].get<int>(), 0);
  EXPECT_EQ(got["after"]["done"], true);
  EXPECT_EQ(got["aborted"], "AbortError");
  EXPECT_EQ(live_transfers(), 0u) << "a cancelled body stayed in the table";
}

}  // namespace
