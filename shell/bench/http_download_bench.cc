// Download throughput from the loopback TLS server: the curl program (the
// floor), the native client read chunk by chunk, and the page's `http.fetch`
// in the real window, whose pieces are pushed to the page's bridge; then the
// time to first byte of that fetch beside the web view's own fetch of a
// same-origin asset.
// Prints tables; never fails on a time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_pack.h"
#include "http/http_client.h"
#include "http_loopback.h"
#include "http_scope_fixture.h"
#include "ipc/command_router.h"
#include "ipc/page_scripts.h"
#include "platform/window.h"
#include "plugins/http_plugin.h"
// The harness header reads this macro, so it has to be defined before the include below; it is
// left empty.
#define QUIRELLE_WINDOW_FIXTURE_DIR ""  // the harness's fixture pages are not used here
#include "window/window_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using quirelle::testing::LoopbackServer;
using quirelle::testing::TestLoop;
namespace http = quirelle::http;

// 50 MiB. Every full download must deliver exactly this many bytes, and the MB/s column in `row`
// divides by it.
constexpr std::size_t kBytes = 50 * 1024 * 1024;
// Each path gets five rounds, so its median is the third-fastest run.
constexpr int kRounds = 5;

struct Timing {
  double total_s = 0;
  double first_byte_s = 0;
};

// Returns the upper median, or 0 when there are no values. With four values {4, 1, 3, 2}, sorting
// gives {1, 2, 3, 4}, and index 4 / 2 = 2 picks 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The host name is only in the URL. Curl is sent to the loopback server by `--connect-to`, and the
// clients reach it through the server's `setup_transfer`.
std::string url() { return "https://api.github.com/bytes?n=" + std::to_string(kBytes); }

// Runs the curl program through a shell and reads back the two times its `-w` format prints. It
// gives nullopt when the shell cannot be opened, when curl exits non-zero, or when fewer than two
// numbers come back.
std::optional<Timing> curl_program(const LoopbackServer& server) {
  const std::string cmd = "curl -s -o /dev/null --noproxy '*' --cacert " + server.ca_file + " --connect-to ::127.0.0.1:" +
                          std::to_string(server.h2_port) + " -w '%{time_total} %{time_starttransfer}' '" + url() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  Timing t;
  const int n = std::fscanf(p, "%lf %lf", &t.total_s, &t.first_byte_s);
  if (pclose(p) != 0 || n != 2) return std::nullopt;
  return t;
}

// Starts a GET, waits on the test loop for the response head, then asks for one body chunk at a
// time until the last one. The time to first byte is taken when the first chunk arrives, so it
// includes waiting for the head.
std::optional<Timing> native_client(http::HttpClient& client, TestLoop& loop) {
  const auto start = Clock::now();
  auto id = client.start({"GET", url(), {}, {}});
  if (!id) return std::nullopt;
  std::optional<quirelle::Result<http::HttpHead>> head;
  client.send(id.value(), [&](quirelle::Result<http::HttpHead> h) { head.emplace(std::move(h)); });
  // `run_until` returning false or an error head abandons the round, so it never becomes a timing.
  if (!loop.run_until([&] { return head.has_value(); }) || !head->ok()) return std::nullopt;
  Timing t;
  std::size_t got = 0;
  for (bool end = false; !end;) {
    std::optional<quirelle::Result<std::string>> chunk;
    client.read_body(id.value(), [&](quirelle::Result<std::string> c) { chunk.emplace(std::move(c)); });
    if (!loop.run_until([&] { return chunk.has_value(); }) || !chunk->ok()) return std::nullopt;
    if (t.first_byte_s == 0) t.first_byte_s = std::chrono::duration<double>(Clock::now() - start).count();
    // Each chunk carries one trailing flag byte, which is '\1' on the last chunk. That byte is
    // left out of the count on the next line.
    end = chunk->value().back() == '\1';
    got += chunk->value().size() - 1;
  }
  t.total_s = std::chrono::duration<double>(Clock::now() - start).count();
  // A short or long download is thrown away rather than timed.
  if (got != kBytes) return std::nullopt;
  return t;
}

// The same key goes to the router's check settings and into the page scripts, so the page's
// commands pass the router.
constexpr const char* kKey = "be0cbe0cbe0cbe0cbe0cbe0cbe0cbe0cbe0cbe0cbe0cbe0cbe0cbe0cbe0cbe0c";

// The page side: times a fetch until the whole body is read, and until its first piece.
constexpr const char* kPageTiming = R"(
  async function timed (fetchFn, url) {
    const t0 = performance.now()
    const r = await fetchFn(url)
    const reader = r.body.getReader()
    let bytes = 0, first = 0
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      if (!first) first = performance.now() - t0
      bytes += value.length
    }
    return { bytes, total: (performance.now() - t0) / 1000, first: first / 1000 }
  }
)";

// Owns everything the page-side measurements need: an asset table with a blank page and a 64 KiB
// file, an HTTP client bound to the main loop, a command router, and the window.
struct PageBench {
  std::unique_ptr<quirelle::assets::OwnedAssetTable> assets;
  quirelle::CommandTable table;
  std::unique_ptr<http::HttpClient> client;
  std::unique_ptr<quirelle::CommandRouter> router;
  std::unique_ptr<quirelle::Window> window;

  // Builds the pieces in dependency order and returns false at the first step that fails. It
  // returns true only once the window has finished loading the bench page.
  bool open(const LoopbackServer& server) {
    std::vector<quirelle::assets::PackedAsset> packed;
    packed.push_back(quirelle::assets::pack_asset("/app/bench.html", "<!doctype html><meta charset=utf-8><title>bench</title>").value());
    // This is served by the web view's own fetch in the time-to-first-byte table. Its 64 KiB size
    // is the byte count checked there.
    packed.push_back(quirelle::assets::pack_asset("/app/asset.txt", std::string(64 * 1024, 'q')).value());
    assets = std::move(quirelle::assets::make_table(std::move(packed))).value();
    http::ClientOptions options;
    // This client posts its completions to the main loop the window runs on, not to the `TestLoop`
    // the native client uses.
    options.post = quirelle::post_to_main_loop;
    options.in_scope = quirelle::testing::http_scope();
    options.setup_transfer = server.setup();
    client = std::make_unique<http::HttpClient>(std::move(options));
    auto send = [this](http::TransferId rid, quirelle::PageMessage message) {
      // Pieces that arrive while there is no window are dropped instead of dereferencing a null
      // pointer.
      if (window) window->call_bridge(quirelle::kBodyBridgeFunction, rid, std::move(message));
    };
    if (!quirelle::register_http(table, *client, send).ok()) return false;
    quirelle::CheckSettings settings;
    settings.key = kKey;
    router = std::make_unique<quirelle::CommandRouter>(settings, table,
                                                       quirelle::Scopes{quirelle::testing::http_patterns(), {}, nullptr});
    quirelle::WindowOptions o;
    o.title = "bench";
    o.width = 800;
    o.height = 600;
    o.url = "quirelle://localhost/app/bench.html";
    o.assets = &assets->table;
    // The launch scripts are built with the same key the router checks.
    o.user_scripts = quirelle::page_scripts_for_launch(kKey);
    o.ipc_handler = router->handler();
    auto w = quirelle::make_window(std::move(o));
    if (!w) return false;
    window = std::move(w).value();
    return quirelle::testing::wait_for_load(*window);
  }

  // Evaluates `timed` in the page with the given fetch function and target. The result counts only
  // if the page reports exactly `want` bytes; a failed evaluation or bad JSON parses to a
  // discarded value and gives nullopt.
  std::optional<Timing> time(const std::string& fetch_fn, const std::string& target, std::size_t want) {
    auto text = quirelle::testing::page_eval(*window, std::string(kPageTiming) + "return await timed(" + fetch_fn +
                                                          ", '" + target + "')");
    auto got = nlohmann::json::parse(text.value_or(""), nullptr, false);
    if (!got.is_object() || got.value("bytes", 0u) != want) return std::nullopt;
    return Timing{got["total"].get<double>(), got["first"].get<double>()};
  }

  // Destroys the window first, then the client, while the router, command table and assets still
  // exist. Plain member order would destroy the router before the client.
  ~PageBench() {
    window.reset();
    client.reset();
  }
};

// Prints one table row from a path's runs, or "failed" when none succeeded. For example, a 0.5 s
// median gives 50 MiB / 0.5 s = 100.0 MB/s.
void row(const char* name, const std::vector<Timing>& runs) {
  if (runs.empty()) {
    std::printf("| %-34s | %10s | %10s | %14s |\n", name, "failed", "-", "-");
    return;
  }
  std::vector<double> totals;
  std::vector<double> firsts;
  for (const auto& r : runs) {
    totals.push_back(r.total_s);
    firsts.push_back(r.first_byte_s);
  }
  const double total = median(totals);
  std::printf("| %-34s | %10.1f | %10.3f | %14.2f |\n", name, kBytes / total / (1024 * 1024), total,
              median(firsts) * 1000);
}

}  // namespace

// Every early exit returns 0, so a missing server or display never fails the run.
int main() {
  auto server = LoopbackServer::start();
  if (!server) {
    std::printf("loopback server did not start\n");
    return 0;
  }
  TestLoop loop;
  http::ClientOptions options;
  options.post = loop.poster();
  // The native client accepts every URL, while the page's client is limited to the test scopes.
  options.in_scope = [](std::string_view) { return true; };
  options.setup_transfer = server->setup();
  http::HttpClient client(std::move(options));

  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  PageBench page;
  // The window is attempted only with a display, and `page` stays unopened otherwise.
  const bool window = display && page.open(*server);

  // The paths take turns, so a busy machine weighs on each alike.
  std::vector<Timing> curl, native, pushed;
  for (int i = 0; i < kRounds; i++) {
    if (auto t = curl_program(*server)) curl.push_back(*t);
    if (auto t = native_client(client, loop)) native.push_back(*t);
    // Curl and the native client still run in every round when the window rows are unavailable.
    if (!window) continue;
    if (auto t = page.time("window.__QUIRELLE__.http.fetch", url(), kBytes)) pushed.push_back(*t);
  }

  std::printf("50 MB download from the loopback TLS server, median of %d runs\n", kRounds);
  std::printf("| %-34s | %10s | %10s | %14s |\n", "path", "MB/s", "seconds", "first byte ms");
  std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(12, '-').c_str(),
              std::string(12, '-').c_str(), std::string(16, '-').c_str());
  row("curl program (floor)", curl);
  row("native client, chunked reads", native);
  if (!display) {
    std::printf("(no display: the window rows need xvfb-run, as scripts/bench.sh does)\n");
    return 0;
  }
  if (!window) {
    std::printf("(the window did not open)\n");
    return 0;
  }
  row("page http.fetch in the window", pushed);
  const auto total = [](const std::vector<Timing>& runs) {
    std::vector<double> t;
    for (const auto& r : runs) t.push_back(r.total_s);
    return median(t);
  };
  // The ratio is curl's median total over the page's median total. For example, 0.40 s / 0.50 s =
  // 0.80x; values above 1 mean the page path was faster.
  if (!curl.empty() && !pushed.empty()) {
    std::printf("50 MB through the page's http.fetch vs the curl program: %.2fx (goal: at least 0.8x)\n",
                total(curl) / total(pushed));
  }

  constexpr int kSmallRounds = 20;
  std::printf("\nTime to first byte, median of %d small requests\n", kSmallRounds);
  std::printf("| %-34s | %14s |\n", "path", "first byte ms");
  std::printf("|%s|%s|\n", std::string(36, '-').c_str(), std::string(16, '-').c_str());
  struct Small {
    const char* name;
    std::string fn;
    std::string target;
    std::size_t bytes;
  };
  const Small smalls[] = {
      {"page http.fetch, loopback 1 KB", "window.__QUIRELLE__.http.fetch", "https://api.github.com/bytes?n=1024", 1024},
      {"web view fetch, same-origin asset", "window.fetch", "/app/asset.txt", 64 * 1024},
  };
  // Each small request runs 20 times. Only its time to first byte is kept, and a round that
  // returns the wrong byte count is dropped.
  for (const Small& s : smalls) {
    std::vector<double> firsts;
    for (int i = 0; i < kSmallRounds; i++) {
      if (auto t = page.time(s.fn, s.target, s.bytes)) firsts.push_back(t->first_byte_s);
    }
    if (firsts.empty()) std::printf("| %-34s | %14s |\n", s.name, "failed");
    else std::printf("| %-34s | %14.2f |\n", s.name, median(firsts) * 1000);
  }
  return 0;
}
