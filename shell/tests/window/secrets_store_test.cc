// The author's secrets in the real window, through the real core and bridge:
// kept in a real secret service (a private GNOME Keyring) or, when none
// answers, in the user-only file; never in the web view's storage files.
//
// Every test runs twice: here, with the keyring, and once more in a child
// run of this binary in which libsecret looks for a service name nobody owns
// (SECRET_SERVICE_BUS_NAME), as on a desktop without a secret service.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/startup.h"
#include "platform/secret_store.h"
#include "plugins/plugin_host.h"
#include "plugins/secrets_plugin.h"
#include "secrets/file_secret_store.h"
#include "secrets/secret_names.h"
#include "window/secrets_keyring.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;
using nlohmann::json;
namespace fs = std::filesystem;

auto* const kKeyring = ::testing::AddGlobalTestEnvironment(new PrivateKeyring);

constexpr const char* kSecretsPage = R"(<!doctype html>
<html lang="en-GB"><head><meta charset="utf-8"><title>Secrets fixture</title>
<script type="module" src="/studio.js"></script>
</head><body></body></html>)";
constexpr const char* kSecretsPageUrl = "quirelle://localhost/secrets/index.html";
// Set in the child run: there the secrets must land in the fallback file.
constexpr const char* kNoServiceRun = "QUIRELLE_TEST_NO_SECRET_SERVICE";
constexpr const char* kAbsentService = "org.freedesktop.secrets.quirelle-absent";

bool without_service() { return g_getenv(kNoServiceRun) != nullptr; }
const char* expected_store() { return without_service() ? "file" : "system"; }

const json kSecrets = {{"ghToken", "ghp_windowtest_4f9c1a"},
                       {"aiKey", "sk-ant-windowtest-77d2"},
                       {"r2.secretAccessKey", "r2-secret-windowtest-a01"},
                       {"r2.worker.secret", "worker-secret-windowtest-b02"}};
constexpr const char* kLoginMarker = "marker-login-windowtest-5e6b";

// Saves all four secrets and a login through the settings API, as the studio's screens do.
constexpr const char* kSaveAll = R"(
  const c = window.__studioConfig;
  c.saveDeviceAuth({ token: 'ghp_windowtest_4f9c1a', login: 'marker-login-windowtest-5e6b' });
  c.saveRepo({ owner: 'octocat', repo: 'blog' });
  c.save({ aiProvider: 'anthropic', aiKey: 'sk-ant-windowtest-77d2' });
  c.saveR2({ endpoint: 'https://acc.r2.cloudflarestorage.com', bucket: 'b', accessKeyId: 'AK',
             secretAccessKey: 'r2-secret-windowtest-a01', publicBase: 'https://pub.r2.dev' });
  c.saveR2Worker({ url: 'https://up.me.workers.dev', secret: 'worker-secret-windowtest-b02' });
  return c.secretStorage();
)";
constexpr const char* kReadSecrets = R"(
  const c = window.__studioConfig;
  return { 'ghToken': c.getGithub().token, 'aiKey': c.getAi().key,
           'r2.secretAccessKey': c.getR2().secretAccessKey, 'r2.worker.secret': c.getR2Worker().secret };
)";

SecretMap as_map(const json& j) {
  SecretMap m;
  for (const auto& [k, v] : j.items()) m.emplace(k, v.get<std::string>());
  return m;
}

SystemSecretStoreOptions store_options() {
  SystemSecretStoreOptions o;
  o.schema_name = app::build_app_config().value().identifier;
  return o;
}

// What the keyring itself holds for the studio, read straight from the service.
SecretMap in_keyring() {
  auto store = make_system_secret_store(store_options());
  EXPECT_TRUE(store) << (store ? "" : store.error().message);
  if (!store) return {};
  auto held = store.value()->read_all();
  EXPECT_TRUE(held) << (held ? "" : held.error().message);
  return held ? held.value() : SecretMap{};
}

// One launch of the studio: the plugins, the window, the secrets read before
// the page loads, the page over the real core. Closing it finishes queued writes.
struct Launch {
  std::unique_ptr<PluginHost> host;
  std::shared_ptr<secrets::SecretsService> secrets;
  std::unique_ptr<Window> window;
  ~Launch() {
    window.reset();
    if (host) host->window = nullptr;
    secrets.reset();
    host.reset();
  }
};

struct SecretsWindow : ::testing::Test {
  TempDir folder;
  fs::path data = folder.path / "data";
  std::unique_ptr<assets::OwnedAssetTable> table =
      fixture_table({{"/secrets/index.html", kSecretsPage}, {"/studio.js", read_file(fs::path(QUIRELLE_DIST_DIR) / "studio.js")}});
  std::ostringstream log;

  void SetUp() override {
    if (without_service()) return;
    // The keyring is shared by the whole binary: start each test with it empty.
    auto store = make_system_secret_store(store_options());
    ASSERT_TRUE(store) << store.error().message;
    for (auto name : secrets::secret_names()) ASSERT_TRUE(store.value()->remove(name));
  }

  /// `with_secrets` false: a shell without the secrets plugin (an older build).
  std::unique_ptr<Launch> launch(bool with_secrets = true) {
    auto l = std::make_unique<Launch>();
    l->host = std::make_unique<PluginHost>(PluginServices{});
    EXPECT_TRUE(prepare_host(*l->host));
    const app::AppConfig config = app::build_app_config().value();
    app::PluginContext plugins;
    plugins.host = l->host.get();
    EXPECT_TRUE(finish_host(*l->host, config, plugins));
    // As start-up does: the window opens while the store is read, and the
    // page loads once the bridge holds the secrets.
    WindowOptions o = app::main_window_options(config, plugins, table->table);
    o.url.clear();
    o.data_dir = data.string();
    o.cache_dir = (folder.path / "cache").string();
    auto made = make_window(std::move(o));
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    if (!made.ok()) return nullptr;
    l->window = std::move(made).value();
    attach_window(*l->host, *l->window);
    if (with_secrets) {
      l->secrets = start_secrets(data.string(), [] { return make_system_secret_store(store_options()); },
                                 post_to_main_loop, log);
      EXPECT_STREQ(secret_store_kind_name(l->secrets->kind()), expected_store()) << log.str();
      EXPECT_TRUE(register_secrets(l->host->table, *l->secrets));
      hand_secrets_to_bridge(*l->secrets, plugins.user_scripts, [h = l->host.get()] { return h->window; });
    }
    l->window->navigate(kSecretsPageUrl);
    EXPECT_TRUE(wait_for_core(*l));
    return l;
  }

  /// What the store in use holds once the studio has closed, and that the other holds nothing.
  SecretMap held_by_store() {
    if (without_service()) return in_file();
    EXPECT_FALSE(fs::exists(data / secrets::kSecretsFileName));
    return in_keyring();
  }

  static bool wait_for_core(Launch& l) {
    if (!wait_for_load(*l.window)) return false;
    return eval(l, R"(
      await new Promise(ok => { const t = () => document.documentElement.dataset.coreReady ? ok() : setTimeout(t, 5); t() });
      return true)") == json(true);
  }

  static json eval(Launch& l, const std::string& body) {
    const auto text = page_eval(*l.window, body);
    if (!text) return json("<no answer>");
    return json::parse(*text, nullptr, false);
  }

  /// Waits until every set and clear the page sent has reached the shell.
  static bool shell_holds(Launch& l, const SecretMap& expected) {
    return spin_until([&] { return l.secrets->snapshot() == expected; });
  }

  /// The web view's own files (the secrets file is ours, not the web view's).
  std::string webview_files() {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(data)) {
      if (e.is_regular_file() && e.path().filename() != secrets::kSecretsFileName) all += read_file(e.path());
    }
    return all;
  }

  /// Whether `text` appears in the web view's files as UTF-8 or as UTF-16 (how WebKit stores local storage).
  bool in_webview_files(const std::string& text) {
    const std::string files = webview_files();
    std::string utf16;
    for (char c : text) utf16 += std::string{c, '\0'};
    return files.find(text) != std::string::npos || files.find(utf16) != std::string::npos;
  }

  /// The web view writes its storage to disk on its own schedule, from
  /// another process: wake up now and then until `text` shows there.
  bool wait_for_webview_files_holding(const std::string& text) {
    const guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const bool seen = spin_until([&] { return in_webview_files(text); });
    g_source_remove(tick);
    return seen;
  }

  SecretMap in_file() { return secrets::make_file_secret_store((data / secrets::kSecretsFileName).string())->read_all().value(); }
};

TEST_F(SecretsWindow, SavedSecretsComeBackAfterAReloadAndARestart) {
  {
    auto l = launch();
    ASSERT_TRUE(l);
    EXPECT_EQ(eval(*l, kSaveAll), expected_store());
    EXPECT_EQ(eval(*l, "return (await __QUIRELLE__.core.invoke('plugin:secrets|store_kind')).store"), expected_store());
    ASSERT_TRUE(shell_holds(*l, as_map(kSecrets)));
    // A reload within the session is handed the new snapshot.
    l->window->navigate(kSecretsPageUrl);
    ASSERT_TRUE(wait_for_core(*l));
    EXPECT_EQ(eval(*l, kReadSecrets), kSecrets);
  }
  EXPECT_EQ(held_by_store(), as_map(kSecrets));
  if (without_service()) {
    struct stat st {};
    ASSERT_EQ(::stat((data / secrets::kSecretsFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  auto again = launch();
  ASSERT_TRUE(again);
  EXPECT_EQ(eval(*again, kReadSecrets), kSecrets);
  EXPECT_EQ(eval(*again, "return [__studioConfig.getGithub().owner, __studioConfig.getGithubUser().login]"),
            json({"octocat", kLoginMarker}));
}

TEST_F(SecretsWindow, TheWebViewsStorageFilesHoldNoSecretAfterASave) {
  {
    auto l = launch();
    ASSERT_TRUE(l);
    eval(*l, kSaveAll);
    ASSERT_TRUE(shell_holds(*l, as_map(kSecrets)));
    EXPECT_EQ(eval(*l, "return localStorage.getItem('brix.studio.config.v1').includes('ghp_')"), false);
  }
  // The detector works: the login, saved beside the secrets, reaches those files.
  ASSERT_TRUE(wait_for_webview_files_holding(kLoginMarker)) << "local storage never reached " << data;
  for (const auto& [name, value] : kSecrets.items()) {
    EXPECT_FALSE(in_webview_files(value.get<std::string>())) << name;
  }
}

TEST_F(SecretsWindow, ASecretAlreadyInTheWebViewsStorageMovesToTheSecretStoreOnce) {
  {
    auto older = launch(false);
    ASSERT_TRUE(older);
    EXPECT_EQ(eval(*older, R"(
      __studioConfig.saveDeviceAuth({ token: 'ghp_windowtest_4f9c1a', login: 'marker-login-windowtest-5e6b' });
      return [__studioConfig.secretStorage(), localStorage.getItem('brix.studio.config.v1').includes('ghp_windowtest_4f9c1a')])"),
              json({"browser", true}));
  }
  const SecretMap moved{{"ghToken", "ghp_windowtest_4f9c1a"}};
  {
    auto l = launch();
    ASSERT_TRUE(l);
    ASSERT_TRUE(shell_holds(*l, moved));
    EXPECT_EQ(eval(*l, R"(
      const key = 'brix.studio.config.v1';
      while (localStorage.getItem(key).includes('ghp_')) await new Promise(ok => setTimeout(ok, 5));
      return [__studioConfig.getGithub().token, __studioConfig.getGithubUser().login, __studioConfig.secretStorage()])"),
              json({"ghp_windowtest_4f9c1a", kLoginMarker, expected_store()}));
  }
  EXPECT_EQ(held_by_store(), moved);
  auto again = launch();
  ASSERT_TRUE(again);
  EXPECT_EQ(eval(*again, "return [__studioConfig.getGithub().token, localStorage.getItem('brix.studio.config.v1').includes('ghp_')]"),
            json({"ghp_windowtest_4f9c1a", false}));
  EXPECT_EQ(again->secrets->snapshot(), moved);  // moved once: nothing sent again
}

TEST_F(SecretsWindow, ForgettingTheDeviceClearsTheSecretStoreToo) {
  // With the reset helper's clearSecrets, and with only the studio's keys removed.
  for (const bool ask_reset : {true, false}) {
    SCOPED_TRACE(ask_reset ? "clearSecrets" : "keys only");
    SetUp();
    fs::remove_all(data);
    {
      auto l = launch();
      ASSERT_TRUE(l);
      eval(*l, kSaveAll);
      ASSERT_TRUE(shell_holds(*l, as_map(kSecrets)));
      // As the trust surface does it: remove every studio key, then reload.
      eval(*l, std::string(R"(
        for (const k of __studioReset.quirelleKeys(Object.keys(localStorage))) localStorage.removeItem(k);
        )") + (ask_reset ? "await __studioReset.clearSecrets();" : "") + "return true");
      l->window->navigate(kSecretsPageUrl);
      ASSERT_TRUE(wait_for_core(*l));
      ASSERT_TRUE(shell_holds(*l, {}));
      EXPECT_EQ(eval(*l, kReadSecrets), json({{"ghToken", ""}, {"aiKey", ""}, {"r2.secretAccessKey", ""}, {"r2.worker.secret", ""}}));
    }
    EXPECT_TRUE(held_by_store().empty());
    EXPECT_FALSE(fs::exists(data / secrets::kSecretsFileName));
    auto again = launch();
    ASSERT_TRUE(again);
    EXPECT_EQ(eval(*again, "return [__studioConfig.getGithub().token, localStorage.length]"), json({"", 0}));
  }
}

TEST_F(SecretsWindow, FramesAndCallsWithoutTheBridgeGetNothing) {
  auto l = launch();
  ASSERT_TRUE(l);
  eval(*l, kSaveAll);
  ASSERT_TRUE(shell_holds(*l, as_map(kSecrets)));
  // The snapshot went to the core at load; nobody gets it a second time.
  EXPECT_EQ(eval(*l, "return __QUIRELLE_INTERNALS__.takeSecrets()"), nullptr);
  // A call without the launch key, from the studio's own page.
  EXPECT_EQ(eval(*l, R"(
    const r = await fetch('/__ipc/' + encodeURIComponent('plugin:secrets|clear'), {
      method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Quirelle-Key': 'guess' }, body: '{}' });
    return r.status)"),
            403);
  // A sandboxed frame (a widget preview) trying the same.
  EXPECT_EQ(eval(*l, R"(
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = `<script>
      fetch('quirelle://localhost/__ipc/' + encodeURIComponent('plugin:secrets|set'), {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: 'ghToken', value: 'ghp_evil' }) })
        .then(r => parent.postMessage({ status: r.status, bridge: typeof window.__QUIRELLE_INTERNALS__ }, '*'),
              () => parent.postMessage({ status: 'blocked', bridge: typeof window.__QUIRELLE_INTERNALS__ }, '*'))
    </script>`;
    const answer = new Promise(ok => addEventListener('message', e => ok(e.data), { once: true }));
    document.body.append(frame);
    const { status, bridge } = await answer;
    return [status === 403 || status === 'blocked', bridge])"),
            json({true, "undefined"}));
  EXPECT_EQ(l->secrets->snapshot(), as_map(kSecrets));
  l.reset();
  EXPECT_EQ(held_by_store(), as_map(kSecrets));
}

// Runs every test above once more where no secret service answers.
TEST(SecretsWithoutAService, FallBackToTheUserOnlyFile) {
  if (without_service()) GTEST_SKIP() << "this is that run";
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, kNoServiceRun, "1", TRUE);
  envp = g_environ_setenv(envp, "SECRET_SERVICE_BUS_NAME", kAbsentService, TRUE);
  const gchar* argv[] = {"/proc/self/exe", "--gtest_filter=SecretsWindow.*", nullptr};
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), envp, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                                nullptr, &out, nullptr, &status, &error);
  g_strfreev(envp);
  ASSERT_TRUE(ran) << (error ? error->message : "");
  const std::string output = out ? out : "";
  g_free(out);
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
  EXPECT_NE(output.find("[  PASSED  ] 5 tests"), std::string::npos) << output;
}

}  // namespace
