// The built studio page and core in the real window, assembled the way
// start-up assembles it: page scripts, command router, the plugins in their
// order, the system clipboard and the file writer. Only the author's side is
// stood in for (the save chooser answers for them, the system browser is
// recorded), and the outside services are the loopback TLS server.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_config.h"
#include "app/plugins.h"
#include "app/startup.h"
#include "fakes/recording_services.h"
#include "http/http_client.h"
#include "http_loopback.h"
#include "platform/clipboard.h"
#include "platform/file_writer.h"
#include "plugins/http_plugin.h"
#include "plugins/plugin_host.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;
namespace fs = std::filesystem;

// The built asset tree sits three levels above this source file's folder. SetUpTestSuite checks
// for its index page before using it.
const fs::path kDist = fs::path(__FILE__).parent_path() / "../../../dist";

/// Every file of the built asset tree, keyed by its URL path.
std::unique_ptr<assets::OwnedAssetTable> dist_table() {
  std::vector<assets::PackedAsset> packed;
  // Directories are skipped. Only files become assets.
  for (const auto& e : fs::recursive_directory_iterator(kDist)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file at dist/app/index.html is keyed "/app/index.html". generic_string keeps forward
    // slashes whatever the platform's separator is.
    packed.push_back(assets::pack_asset("/" + fs::relative(e.path(), kDist).generic_string(), bytes.str()).value());
  }
  return std::move(assets::make_table(std::move(packed))).value();
}

/// The system clipboard, noting what reached it through the plugin: the web
/// view's own clipboard would put the same text there without the bridge.
struct NotingClipboard : Clipboard {
  std::unique_ptr<Clipboard> system = make_system_clipboard();
  std::vector<std::string> written;
  Result<void> write_text(std::string_view text) override {
    // The text is recorded before it is forwarded, so written shows every plugin write even when
    // the system clipboard then fails.
    written.emplace_back(text);
    return system->write_text(text);
  }
};

// All services are static and outlive the host and window built from them. The window and host are
// reset explicitly in TearDownTestSuite, and the value-held services last until program exit.
struct CoreInShell : ::testing::Test {
  static inline std::unique_ptr<LoopbackServer> server;
  static inline std::unique_ptr<assets::OwnedAssetTable> table;
  static inline std::unique_ptr<TempDir> documents;
  static inline std::unique_ptr<TempDir> profile;
  static inline FakeOpener opener;
  static inline FakeSaveDialog dialog;
  static inline FakeUserFolders folders;
  static inline NotingClipboard clipboard;
  static inline std::unique_ptr<FileWriter> writer;
  static inline std::unique_ptr<http::HttpClient> client;
  static inline std::unique_ptr<PluginHost> host;
  static inline std::unique_ptr<Window> window;
  /// While set, every outside host refuses the connection, as when offline.
  static inline std::atomic<bool> offline{false};

  static void SetUpTestSuite() {
    // The page is read from the build output, so a missing build fails here with the command that
    // makes it.
    ASSERT_TRUE(fs::exists(kDist / "app/index.html")) << "build the page first: node scripts/build.mjs";
    server = LoopbackServer::start();
    ASSERT_TRUE(server) << "the loopback server did not start";
    table = dist_table();
    documents = std::make_unique<TempDir>();
    profile = std::make_unique<TempDir>();
    folders.home_dir = profile->path.string();
    folders.folders[UserFolder::document] = documents->path.string();
    writer = make_posix_file_writer();

    host = std::make_unique<PluginHost>(
        PluginServices{&opener, &dialog, &clipboard, writer.get(), &folders, nullptr, "WebKitGTK"});
    ASSERT_TRUE(prepare_host(*host).ok());

    // The plugins in start-up's order; the HTTP row's client, over the same
    // compiled-in scope, reaches the public API hosts on the loopback server.
    http::ClientOptions options;
    options.post = post_to_main_loop;
    // http_scope is read from the prepared host, so this must come after prepare_host.
    options.in_scope = http_scope_check(host->http_scope);
    // Port 9 (discard) has no listener on the loopback: connections are refused.
    const std::shared_ptr<curl_slist> nowhere(curl_slist_append(nullptr, "::127.0.0.1:9"), curl_slist_free_all);
    // offline is read on each transfer, so flipping it changes only later requests. The lambda
    // holds the list, which keeps it alive for as long as the client exists.
    options.setup_transfer = [online = server->setup(), nowhere](CURL* easy) {
      online(easy);
      if (offline) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, nowhere.get());
    };
    client = std::make_unique<http::HttpClient>(std::move(options));
    app::PluginContext plugins;
    plugins.host = host.get();
    plugins.dispatch = post_to_main_loop;
    // Start-up's table is walked in order. The http row is registered with this suite's client
    // instead of its own, and rows with no register function are skipped.
    for (const auto& row : app::plugin_table()) {
      if (row.name == "http") {
        ASSERT_TRUE(register_http(host->table, *client, window_body_sender(*host)).ok());
      } else if (row.register_plugin) {
        ASSERT_TRUE(row.register_plugin(plugins)) << row.name;
      }
    }

    const app::AppConfig config = app::build_app_config().value();
    ASSERT_TRUE(finish_host(*host, config, plugins));
    WindowOptions o = app::main_window_options(config, plugins, table->table);
    // Data and cache go into the temporary profile, keeping the page's storage apart from any real
    // user folder.
    o.data_dir = (profile->path / "data").string();
    o.cache_dir = (profile->path / "cache").string();
    auto made = make_window(std::move(o));
    ASSERT_TRUE(made.ok()) << made.error().message;
    window = std::move(made).value();
    attach_window(*host, *window);
    ASSERT_TRUE(wait_for_load(*window));
    // A finished load is not enough. The core marks the root element's coreReady as '1' once
    // booted, and the tests need that.
    ASSERT_TRUE(spin_until([] {
      return page_eval(*window, "return document.documentElement.dataset.coreReady === '1'") == "true";
    }));
  }

  static void TearDownTestSuite() {
    window.reset();
    client.reset();  // before the table it answers through
    host.reset();
    table.reset();
    server.reset();
  }

  // No answer parses to null. Bad JSON gives a discarded value instead of throwing.
  static nlohmann::json run(const std::string& body) {
    return nlohmann::json::parse(page_eval(*window, body).value_or("null"), nullptr, false);
  }
};

TEST_F(CoreInShell, AfterBootEveryObjectOfThisBuildIsPublished) {
  ASSERT_TRUE(window);
  const auto got = run(R"(
    const names = ['__studioConfig', '__studioRefresh', '__studioDomain', '__studioPostList', '__studioSanitise',
      '__studioConnection', '__studioStorage', '__studioDrafts', '__studioBackupNudge', '__studioReset',
      '__studioThemes', '__studioApi', '__studioGh']
    let failure = null
    try { await window.__studioApi('/nope') } catch (e) { failure = { status: e.status, message: e.message } }
    return {
      missing: names.filter(n => !window[n]),
      failure,
      repo: window.__studioGh.repo(),
      viewport: document.querySelector('meta[name=viewport]').content
    }
  )");
  EXPECT_EQ(got["missing"], nlohmann::json::array());
  EXPECT_EQ(got["failure"]["status"], 404);
  EXPECT_EQ(got["failure"]["message"], "not found: /nope");
  EXPECT_EQ(got["repo"]["branch"], "main");
  EXPECT_EQ(got["viewport"], "width=device-width, initial-scale=1, viewport-fit=cover, maximum-scale=1, user-scalable=no");
}

TEST_F(CoreInShell, ThePagesOwnFetchReachesTheLoopbackServer) {
  ASSERT_TRUE(window);
  const auto got = run(R"(
    const r = await fetch('https://api.github.com/echo', { method: 'POST', body: 'from the page',
                                                           headers: { 'X-Note': 'bridged' } })
    const echo = await r.json()
    const own = await fetch('/studio.js')
    return { status: r.status, url: r.url, method: echo.method, body: echo.body, note: echo.headers['x-note'],
             own: own.status }
  )");
  EXPECT_EQ(got["status"], 200);
  EXPECT_EQ(got["url"], "https://api.github.com/echo");
  EXPECT_EQ(got["method"], "POST");
  EXPECT_EQ(got["body"], "from the page");
  EXPECT_EQ(got["note"], "bridged");
  EXPECT_EQ(got["own"], 200);

  // A host outside the compiled scope is refused before any connection, and fetch rejects with the
  // client's scope message.
  const auto refused = run(R"(
    try { await fetch('https://outside.test/'); return 'resolved' } catch (e) { return e.message }
  )");
  EXPECT_EQ(refused, "url not allowed on the configured scope: https://outside.test/");
}

// The blob's text/markdown type turns the download name 'notes' into 'notes.md' with one Markdown
// filter. The fake dialog is then answered with a name containing a space. The page's toast is
// polled, since the write finishes on later turns.
TEST_F(CoreInShell, ABlobDownloadIsSavedThroughTheDialogIntoTheChosenFolder) {
  ASSERT_TRUE(window);
  run(R"(
    const a = document.createElement('a')
    a.href = URL.createObjectURL(new Blob(['# Notes\n\nSaved from the studio.\n'], { type: 'text/markdown' }))
    a.download = 'notes'
    a.textContent = 'export'
    document.body.append(a)
    a.click()
    a.remove()
    return 0
  )");
  ASSERT_TRUE(spin_until([] { return !dialog.requests.empty(); }));
  EXPECT_EQ(dialog.requests.back().default_name, "notes.md");
  ASSERT_EQ(dialog.requests.back().filters.size(), 1u);
  EXPECT_EQ(dialog.requests.back().filters[0].name, "Markdown file");
  EXPECT_EQ(dialog.requests.back().filters[0].extensions, std::vector<std::string>{"md"});

  const fs::path chosen = documents->path / "my notes.md";
  // This answers the request already recorded above. Until then the download waits.
  dialog.answer(std::optional<std::string>(chosen.string()));
  ASSERT_TRUE(spin_until([] {
    // page_eval returns JSON text, so the expected toast includes the quotes of a JSON string.
    return page_eval(*window, "return document.getElementById('toast').textContent") == R"("Saved my notes.md")";
  }));
  EXPECT_EQ(read_file(chosen), "# Notes\n\nSaved from the studio.\n");
}

TEST_F(CoreInShell, ClipboardTextReachesTheSystemClipboard) {
  ASSERT_TRUE(window);
  // The page's clipboard call must come through the plugin, as 'written' shows, and also land on
  // the system clipboard, as the GTK read shows.
  EXPECT_EQ(page_eval(*window, "await navigator.clipboard.writeText('Copied from Quirelle \u2014 ok'); return 1"), "1");
  EXPECT_EQ(clipboard.written, std::vector<std::string>{"Copied from Quirelle \u2014 ok"});
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Copied from Quirelle \u2014 ok");
  g_free(text);
}

TEST_F(CoreInShell, ExternalLinksAndNewWindowsGoToTheSystemBrowser) {
  ASSERT_TRUE(window);
  opener.opened.clear();
  const auto before = page_eval(*window, "return location.href");
  run(R"(
    const a = document.createElement('a')
    a.href = 'https://github.com/ada/blog'
    a.textContent = 'repository'
    document.body.append(a)
    a.click()
    a.remove()
    return window.open('https://example.com/share?x=1')
  )");
  // The link click and window.open both reach the opener, in that order. The unchanged
  // location.href shows neither one navigated the studio.
  ASSERT_TRUE(spin_until([] { return opener.opened.size() >= 2; }));
  EXPECT_EQ(opener.opened[0], "https://github.com/ada/blog");
  EXPECT_EQ(opener.opened[1], "https://example.com/share?x=1");
  EXPECT_EQ(page_eval(*window, "return location.href"), before) << "the studio stayed in its window";
}

TEST_F(CoreInShell, OfflineTheTokenCheckSaysGitHubCouldNotBeReached) {
  ASSERT_TRUE(window);
  // From here on every transfer is sent to the refused port, so fetch rejects as a network error
  // with no status.
  offline = true;
  const auto thrown = run(R"(
    try { await fetch('https://api.github.com/user'); return 'answered' } catch (e) {
      return { name: e.name, status: e.status ?? null, network: window.__studioConnection.isNetworkError(e),
               dead: window.__studioConnection.isDeadToken(e), shown: window.classifyError({ raw: e }).message }
    }
  )");
  EXPECT_EQ(thrown["name"], "TypeError");
  EXPECT_EQ(thrown["status"], nullptr);
  EXPECT_EQ(thrown["network"], true);
  EXPECT_EQ(thrown["dead"], false);
  EXPECT_EQ(thrown["shown"], "Could not reach GitHub \u2014 check your connection.");

  // The author's road: the token check of onboarding, with no way to GitHub.
  run(R"(
    window.__studioOnboard()
    const set = (id, value) => {
      const field = document.getElementById(id)
      field.value = value
      field.dispatchEvent(new Event('input', { bubbles: true }))
    }
    set('byok-owner', 'ada')
    set('byok-repo', 'blog')
    set('byok-token', 'ghp_offline')
    document.getElementById('byok-save').click()
    return 0
  )");
  // The message is read as JSON text and parsed, so it compares against plain strings.
  const auto said = [] {
    return nlohmann::json::parse(
        page_eval(*window, "return document.getElementById('byok-msg').textContent").value_or("null"), nullptr, false);
  };
  // The wait lasts until the message is neither empty nor the in-progress text. offline is cleared
  // before the final check, so a failed expectation still leaves the client online.
  EXPECT_TRUE(spin_until([&] { return said() != "" && said() != "Checking your token\u2026"; }));
  offline = false;
  EXPECT_EQ(said(), "Couldn\u2019t reach GitHub to check your token \u2014 check your connection, then try again.");
}

}  // namespace
