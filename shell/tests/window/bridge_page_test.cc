// The command bridge from the real page in the real window: the injected
// scripts, the keyed bridge, the capability and the plugins, with the author's
// choices (the opener, the save chooser) answered by recording fakes and files
// written for real into a fixture home folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/startup.h"
#include "fakes/recording_services.h"
#include "plugins/plugin_host.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;
using nlohmann::json;

// Each element id below is clicked by the tests. The head script runs before the body, so it
// records whether the injected global already existed, and it counts loads of this document. The
// listener on 'handled' calls preventDefault, so that link's click never leaves the page.
constexpr const char* kBridgePage = R"(<!doctype html>
<html lang="en-GB"><head><meta charset="utf-8"><title>Bridge fixture</title>
<script>window.pageLoads = (window.pageLoads || 0) + 1; window.sawGlobalAtStart = typeof window.__QUIRELLE__;</script>
</head><body>
<a id="blank" href="https://example.com/blank" target="_blank">blank</a>
<a id="mail" href="mailto:author@example.com?subject=Hi" target="_blank">mail</a>
<a id="tel" href="tel:+441234567890">tel</a>
<a id="ctrl" href="https://example.com/ctrl">ctrl</a>
<a id="handled" href="https://example.com/handled" target="_blank">handled</a>
<a id="file" href="file:///etc/passwd" target="_blank">file</a>
<script>document.getElementById('handled').addEventListener('click', e => e.preventDefault())</script>
</body></html>)";

// This is served from the fixture asset table. Tests compare the view's current URI against it to
// show that a click left the window where it was.
constexpr const char* kBridgePageUrl = "quirelle://localhost/bridge/index.html";

// Answers on a later turn of the loop with the path the test set.
struct AnsweringSaveDialog : SaveDialog {
  // The answer is copied into the posted reply when choose is called, so setting it later does not
  // change a reply already queued. An empty answer resolves the page's save() with null, as at the
  // end of the scope-write test.
  std::optional<std::string> answer;
  // Every request is kept in order, and the tests read the last one to check the name, filters and
  // starting folder the plugin asked for.
  std::vector<SaveRequest> requests;
  void choose(SaveRequest request, SaveAnswer done) override {
    requests.push_back(std::move(request));
    // Replying through the main loop instead of calling done directly makes the page's save()
    // settle on a later turn, the way a real chooser answers after the command has returned.
    post_to_main_loop([done = std::move(done), a = answer] { done(a); });
  }
};

// One window, host and set of services serve the whole suite. SetUp clears only the opener's
// record, so the dialog's answer, its recorded requests and files written under home carry over
// from one test to the next.
struct BridgePage : ::testing::Test {
  static inline std::unique_ptr<assets::OwnedAssetTable> table;
  static inline std::unique_ptr<TempDir> home;
  static inline std::unique_ptr<FakeOpener> opener;
  static inline std::unique_ptr<AnsweringSaveDialog> dialog;
  static inline std::unique_ptr<FileWriter> writer;
  static inline std::unique_ptr<Clipboard> clipboard;
  static inline std::unique_ptr<FakeUserFolders> folders;
  static inline std::unique_ptr<PluginHost> host;
  static inline std::unique_ptr<Window> window;

  // Services exist before the host that holds them. The host is prepared, the plugins are
  // registered, and the host is finished from the compiled config before the window is built from
  // the same config and plugin context. Attaching comes before waiting for the load. A failed
  // ASSERT leaves the window null, which every SetUp then reports.
  static void SetUpTestSuite() {
    table = fixture_table({{"/bridge/index.html", kBridgePage}});
    home = std::make_unique<TempDir>();
    // Documents must exist on disk because the save test expects the chooser to start there.
    std::filesystem::create_directories(home->path / "Documents");
    opener = std::make_unique<FakeOpener>();
    dialog = std::make_unique<AnsweringSaveDialog>();
    writer = make_posix_file_writer();
    clipboard = make_system_clipboard();
    folders = std::make_unique<FakeUserFolders>();
    folders->home_dir = home->path.string();
    folders->folders = {{UserFolder::document, (home->path / "Documents").string()},
                        {UserFolder::download, home->path.string()}};  // mapped to home: counts as unset
    // The window-queries factory is called with a Window and builds its queries from that window's
    // native handle.
    host = std::make_unique<PluginHost>(PluginServices{opener.get(), dialog.get(), clipboard.get(), writer.get(),
                                                       folders.get(),
                                                       [](Window& w) { return make_window_queries(w.native_window()); },
                                                       web_view_toolkit_version()});
    ASSERT_TRUE(prepare_host(*host));
    const app::AppConfig config = app::build_app_config().value();
    app::PluginContext plugins;
    plugins.host = host.get();
    ASSERT_TRUE(app::register_plugins(app::plugin_table(), plugins));
    ASSERT_TRUE(finish_host(*host, config, plugins));
    WindowOptions o = app::main_window_options(config, plugins, table->table);
    // This keeps start-up's window options but loads the fixture page instead of the app's own
    // start page.
    o.url = kBridgePageUrl;
    o.data_dir.clear();
    o.cache_dir.clear();
    auto made = make_window(std::move(o));
    ASSERT_TRUE(made.ok()) << made.error().message;
    window = std::move(made).value();
    attach_window(*host, *window);
    ASSERT_TRUE(wait_for_load(*window));
  }
  static void TearDownTestSuite() {
    // The window goes first so that the host it was attached to is still alive while the window is
    // torn down.
    window.reset();
    host.reset();
    table.reset();
    home.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(window);
    // Each test's opener expectations then see only the URLs that test caused.
    opener->opened.clear();
  }
  // This returns the page's answer parsed as JSON. No answer becomes the string "<no answer>", so
  // an EXPECT_EQ fails with a readable value. Bad JSON yields a discarded value rather than an
  // exception, because parse is called with exceptions off.
  static json eval(const std::string& body) {
    const auto text = page_eval(*window, body);
    if (!text) return json("<no answer>");
    return json::parse(*text, nullptr, false);
  }
};

TEST_F(BridgePage, TheGlobalObjectHasItsMembersBeforeThePageRuns) {
  // "object" proves the injected scripts ran before the page's own head script.
  EXPECT_EQ(eval("return window.sawGlobalAtStart"), "object");
  // Sorting the keys makes the comparison independent of the order in which the members were
  // defined.
  EXPECT_EQ(eval("return Object.keys(window.__QUIRELLE__).sort()"),
            json({"app", "clipboardManager", "core", "dialog", "dpi", "event", "fs", "http", "image", "log", "menu",
                  "mocks", "opener", "path", "tray", "webview", "webviewWindow", "window"}));
  // The window title read back through plain invoke must match the app name from the config.
  EXPECT_EQ(eval("return [await __QUIRELLE__.app.getName(), await __QUIRELLE__.app.getVersion(),"
                 " await __QUIRELLE__.core.invoke('plugin:window|title')]"),
            json({"Quirelle", "1.0.9", "Quirelle"}));
  EXPECT_EQ(eval("const s = await __QUIRELLE__.window.getCurrentWindow().innerSize(); return s.type"), "Physical");
}

// Each case clears the opener, clicks, and then waits, because the opener is reached
// asynchronously. The tel link has no target and the ctrl link is a same-window link, yet both
// still go out. The unchanged URI and a load count of 1 show that the fixture document was not
// replaced.
TEST_F(BridgePage, OutsideLinksReachTheOpenerAndTheWindowStaysPut) {
  struct Case {
    const char* link;
    const char* script;
    const char* url;
  };
  const Case cases[] = {
      {"blank", "document.getElementById('blank').click()", "https://example.com/blank"},
      {"mailto", "document.getElementById('mail').click()", "mailto:author@example.com?subject=Hi"},
      {"tel", "document.getElementById('tel').click()", "tel:+441234567890"},
      {"ctrl", "document.getElementById('ctrl').dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true}))",
       "https://example.com/ctrl"},
  };
  for (const auto& c : cases) {
    opener->opened.clear();
    // The script returns 0 only so that eval has a JSON answer. The test ignores the result.
    eval(std::string(c.script) + "; return 0");
    EXPECT_TRUE(spin_until([] { return !opener->opened.empty(); })) << c.link;
    EXPECT_EQ(opener->opened, std::vector<std::string>{c.url}) << c.link;
    EXPECT_STREQ(webkit_web_view_get_uri(web_view(*window)), kBridgePageUrl) << c.link;
    EXPECT_EQ(eval("return window.pageLoads"), 1) << c.link;
  }
}

TEST_F(BridgePage, LinksThePageHandledOrOutsideTheScopeAreNotOpened) {
  // The opener's answer to the last click tells us both earlier clicks were done with.
  eval(R"(
    document.getElementById('handled').click();
    window.fileRefusal = __QUIRELLE__.opener.openUrl('file:///etc/passwd').catch(e => e.message);
    document.getElementById('file').click();
    document.getElementById('blank').click();
    return 0)");
  // The 'blank' click is last, so once the opener holds a URL, the earlier clicks and the refused
  // openUrl have already been handled.
  ASSERT_TRUE(spin_until([] { return !opener->opened.empty(); }));
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.com/blank"});
  // The rejected openUrl promise was stored on window by the earlier script and is awaited only
  // now, which yields its error message.
  EXPECT_EQ(eval("return await window.fileRefusal"), "Not allowed to open url file:///etc/passwd");
  EXPECT_STREQ(webkit_web_view_get_uri(web_view(*window)), kBridgePageUrl);
}

TEST_F(BridgePage, ASaveWritesTheFileIntoDocuments) {
  const auto target = home->path / "Documents" / "notes.md";
  dialog->answer = target.string();
  const auto answer = eval(R"(
    const g = window.__QUIRELLE__;
    const path = await g.dialog.save({defaultPath: 'notes.md', filters: [{name: 'Markdown file', extensions: ['md']}]});
    await g.fs.writeFile(path, new TextEncoder().encode('# Hello\n\u00e9'));
    return path)");
  EXPECT_EQ(answer, target.string());
  EXPECT_EQ(read_file(target), "# Hello\n\xc3\xa9");
  ASSERT_FALSE(dialog->requests.empty());
  EXPECT_EQ(dialog->requests.back().default_name, "notes.md");
  EXPECT_EQ(dialog->requests.back().filters.at(0).name, "Markdown file");
  // Downloads resolves to home, so it is no folder at all: the chooser starts in Documents.
  EXPECT_EQ(dialog->requests.back().default_folder, (home->path / "Documents").string());
}

// A path outside the scope is refused outright and no file is created. Once the chooser returns
// that same path, one write succeeds and a second write to it is refused again, so the file keeps
// "chosen". Resetting the answer at the end makes save() resolve null.
TEST_F(BridgePage, WritesOutsideTheScopeAreRefusedUnlessTheAuthorChoseThePath) {
  const auto outside = home->path / "outside.txt";
  // dump() turns the path into a quoted, escaped JSON string, which is also a valid JS string
  // literal.
  EXPECT_EQ(eval("return await __QUIRELLE__.fs.writeTextFile(" + json(outside.string()).dump() +
                 ", 'x').then(() => 'written', e => e.message)"),
            "forbidden path: " + outside.string());
  EXPECT_FALSE(std::filesystem::exists(outside));
  dialog->answer = outside.string();
  EXPECT_EQ(eval("const p = await __QUIRELLE__.dialog.save({defaultPath: 'outside.txt'});"
                 " await __QUIRELLE__.fs.writeTextFile(p, 'chosen');"
                 " return await __QUIRELLE__.fs.writeTextFile(p, 'again').then(() => 'written', e => e.message)"),
            "forbidden path: " + outside.string());
  EXPECT_EQ(read_file(outside), "chosen");
  dialog->answer.reset();
  EXPECT_EQ(eval("return await __QUIRELLE__.dialog.save({})"), nullptr);
}

TEST_F(BridgePage, TextReachesTheSystemClipboard) {
  // The page's write resolves with no value (null). Reading the GTK clipboard directly shows the
  // text reached the system clipboard and not just the page.
  EXPECT_EQ(eval("return await __QUIRELLE__.clipboardManager.writeText('copied \u00e9 text')"), nullptr);
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "copied \xc3\xa9 text");
  g_free(text);
  // Writing is allowed but reading is not: the ACL refuses read_text with its own message.
  EXPECT_EQ(eval("return await __QUIRELLE__.clipboardManager.readText().then(() => 'read', e => e.message)"),
            "Command plugin:clipboard-manager|read_text not allowed by ACL");
}

// Every function on the log object is called. Wrapping the call in Promise.resolve().then turns a
// synchronous throw into a rejection as well, so each name maps to 'allowed' or to the refusal
// message.
TEST_F(BridgePage, EveryLoggingCallIsRefused) {
  EXPECT_EQ(eval(R"(
    const log = window.__QUIRELLE__.log;
    const out = {};
    for (const name of Object.keys(log).sort()) {
      out[name] = await Promise.resolve().then(() => log[name]('x')).then(() => 'allowed', e => e.message);
    }
    return out)"),
            json({{"attachConsole", "Command plugin:log|attach not allowed by ACL"},
                  {"attachLogger", "Command plugin:log|attach not allowed by ACL"},
                  {"debug", "Command plugin:log|log not allowed by ACL"},
                  {"error", "Command plugin:log|log not allowed by ACL"},
                  {"info", "Command plugin:log|log not allowed by ACL"},
                  {"trace", "Command plugin:log|log not allowed by ACL"},
                  {"warn", "Command plugin:log|log not allowed by ACL"}}));
}

// The frame has allow-scripts but not allow-same-origin, so reading a parent property throws and
// reports 'unreachable'. Then three made-up keys are sent straight to the command endpoint. Each
// must answer 403 or fail the fetch, and the frame must see neither global of its own.
TEST_F(BridgePage, ASandboxedFrameCanNeitherCallTheBridgeNorGuessTheKey) {
  const auto report = eval(R"(
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = `<script>
      const tries = [];
      const call = key => fetch('quirelle://localhost/__ipc/plugin%3Aopener%7Copen_url', {
          method: 'POST', headers: {'X-Quirelle-Key': key, 'Content-Type': 'application/json'},
          body: JSON.stringify({url: 'https://example.com/from-frame'})})
        .then(r => r.status, () => 'blocked');
      (async () => {
        let top = 'hidden';
        try { top = typeof parent.__QUIRELLE_INTERNALS__ } catch { top = 'unreachable' }
        for (const key of ['', '0'.repeat(64), 'f'.repeat(64)]) tries.push(await call(key));
        parent.postMessage({own: typeof window.__QUIRELLE_INTERNALS__, global: typeof window.__QUIRELLE__, top, tries}, '*');
      })();
    <\/script>`;
    const got = new Promise(resolve => addEventListener('message', e => resolve(e.data), {once: true}));
    document.body.append(frame);
    return await got)");
  EXPECT_EQ(report["own"], "undefined");
  EXPECT_EQ(report["global"], "undefined");
  EXPECT_EQ(report["top"], "unreachable");
  ASSERT_EQ(report["tries"].size(), 3u);
  for (const auto& t : report["tries"]) EXPECT_TRUE(t == 403 || t == "blocked") << t;
  // The page's own bridge still works, and nothing reached the opener from the frame.
  EXPECT_EQ(eval("return await __QUIRELLE__.opener.openUrl('https://example.com/top')"), nullptr);
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.com/top"});
}

// A listener receives plain emit and emitTo 'main', this window's label, but not emitTo 'other'.
// After unlisten it receives nothing more. Each setTimeout 0 gives queued event callbacks a turn
// before 'got' is read, so the result holds n 1 and 2 only.
TEST_F(BridgePage, EventsComeBackThroughTheCallbackTable) {
  EXPECT_EQ(eval(R"(
    const g = window.__QUIRELLE__;
    const got = [];
    const unlisten = await g.event.listen('studio:ping', e => got.push([e.event, e.payload]));
    await g.event.emit('studio:ping', {n: 1});
    await g.event.emitTo('main', 'studio:ping', {n: 2});
    await g.event.emitTo('other', 'studio:ping', {n: 3});
    await new Promise(r => setTimeout(r, 0));
    await unlisten();
    await g.event.emit('studio:ping', {n: 4});
    await new Promise(r => setTimeout(r, 0));
    return got)"),
            json::parse(R"([["studio:ping",{"n":1}],["studio:ping",{"n":2}]])"));
}

// The internal object's own property names and every value, converted to a string, are searched
// for any run of 64 lowercase hex digits.
TEST_F(BridgePage, TheKeyIsNotOnTheGlobalObjects) {
  EXPECT_EQ(eval(R"(
    const text = JSON.stringify(Object.getOwnPropertyNames(window.__QUIRELLE_INTERNALS__)) +
      Object.values(window.__QUIRELLE_INTERNALS__).map(String).join('');
    return /[0-9a-f]{64}/.test(text))"),
            false);
}

}  // namespace
