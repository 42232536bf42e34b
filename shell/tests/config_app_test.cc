// The compiled-in configuration, the thread that builds it, and the start-up
// sequence around them.
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_config.h"
#include "app/config_thread.h"
#include "app/plugins.h"
#include "app/startup.h"

namespace {

using namespace quirelle;
using namespace quirelle::app;

TEST(AppConfig, CompiledInValues) {
  auto built = build_app_config();
  ASSERT_TRUE(built.ok()) << built.error().message;
  const AppConfig& c = built.value();
  EXPECT_EQ(c.product_name, "Quirelle");
  EXPECT_EQ(c.version, "1.0.9");
  // The identifier only has to look reverse-domain, which is checked by its containing a dot.
  EXPECT_NE(c.identifier.find('.'), std::string::npos) << "reverse-domain: " << c.identifier;
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "quirelle://localhost/app/index.html");
  EXPECT_EQ(w.title, "Quirelle");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 720);
  EXPECT_EQ(w.min_height, 480);
  // Counts the connect origins (11) rather than naming them.
  EXPECT_EQ(c.connect_origins.size(), 11u);
  EXPECT_FALSE(c.content_security_policy.empty());
}

TEST(AppConfig, DefaultIconIsThirtyTwoSquareRgbaOfTheProductIcon) {
  const IconImage icon = build_app_config().value().default_icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 × 32 pixels × 4 RGBA bytes = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Row-major indexing: pixel (16, 2) starts at byte (2 × 32 + 16) × 4 = 288, and [3] is its
  // alpha.
  auto pixel = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>(y * 32 + x) * 4]; };
  // The icon is a rounded dark square: transparent corners, an opaque middle.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(31, 31)[3], 0);
  EXPECT_EQ(pixel(16, 2)[3], 255);
  EXPECT_EQ(pixel(2, 16)[3], 255);
}

TEST(AppConfig, WebsiteDataFolders) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* data;
    const char* cache;
  };
  // An absolute XDG base, with any trailing slash dropped, serves both the data and cache folders.
  // An unset, empty or relative XDG falls back to HOME's .local/share and .cache. Without an
  // absolute HOME both results are empty.
  const Case cases[] = {
      {"/xdg", "/home/a", "/xdg/id.example.App", "/xdg/id.example.App"},
      {"/xdg/", "/home/a", "/xdg/id.example.App", "/xdg/id.example.App"},
      {nullptr, "/home/a", "/home/a/.local/share/id.example.App", "/home/a/.cache/id.example.App"},
      {"", "/home/a", "/home/a/.local/share/id.example.App", "/home/a/.cache/id.example.App"},
      {"relative/dir", "/home/a", "/home/a/.local/share/id.example.App", "/home/a/.cache/id.example.App"},
      {nullptr, nullptr, "", ""},
      {nullptr, "relative", "", ""},
  };
  for (const auto& c : cases) {
    // An unset XDG prints as "(unset)", since streaming a null char pointer is undefined
    // behaviour.
    EXPECT_EQ(website_data_dir("id.example.App", c.xdg, c.home), c.data) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(website_cache_dir("id.example.App", c.xdg, c.home), c.cache) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(ConfigThread, RunsOnceOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[16] = {};
  std::thread::id id;
  int runs = 0;
  // The builder records its stack size, thread name and thread id from inside the thread. The name
  // buffer is 16 bytes because Linux thread names hold at most 15 characters plus the terminator.
  auto result = run_config_thread([&]() -> Result<AppConfig> {
    ++runs;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    id = std::this_thread::get_id();
    return build_app_config();
  });
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->ok());
  EXPECT_EQ(result->value().product_name, "Quirelle");
  EXPECT_EQ(runs, 1);
  // 8 × 1024 × 1024 = 8,388,608 bytes.
  EXPECT_EQ(stack, 8u * 1024u * 1024u);
  EXPECT_STREQ(name, "create-context");
  // The name must fit the 15-character limit, or setting it on the thread fails.
  EXPECT_LE(std::string(kConfigThreadName).size(), 15u);
  // A different id shows the builder ran off the calling thread.
  EXPECT_NE(id, std::this_thread::get_id());
}

TEST(ConfigThread, FailuresComeBackAsErrors) {
  // Both a returned error and a thrown std::runtime_error come back as a failed Result carrying
  // the message, inside an optional that is still set.
  auto failed = run_config_thread([]() -> Result<AppConfig> { return make_error(ErrorCode::internal, "bad"); });
  ASSERT_TRUE(failed.has_value());
  ASSERT_FALSE(failed->ok());
  EXPECT_EQ(failed->error().message, "bad");

  auto threw = run_config_thread([]() -> Result<AppConfig> { throw std::runtime_error("boom"); });
  ASSERT_TRUE(threw.has_value());
  ASSERT_FALSE(threw->ok());
  EXPECT_EQ(threw->error().message, "boom");
}

TEST(Plugins, TableNamesTheFivePluginsInOrder) {
  std::vector<std::string_view> names;
  for (const auto& row : plugin_table()) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"opener", "http", "dialog", "fs", "clipboard-manager"}));
}

// Records, in order, what start-up did.
std::vector<std::string>* g_log = nullptr;

// Register functions are plain function pointers without captures, so they reach the log through
// g_log. run_with points it at its own log before start-up.
Result<void> register_first(PluginContext& c) {
  g_log->push_back("register first");
  c.user_scripts.push_back("first();");
  return {};
}
Result<void> register_second(PluginContext& c) {
  g_log->push_back("register second");
  c.user_scripts.push_back("second();");
  // Installing a handler here lets run check that a plugin's IPC handler reaches the shared
  // context.
  c.ipc_handler = [](IpcRequest, IpcResponder) {};
  return {};
}

struct StartupRun {
  int code;
  std::string err;
  std::vector<std::string> log;
  std::vector<std::string> scripts;
};

StartupRun run_with(Result<AppConfig> config, Result<void> ran) {
  // The null register function of "absent" must be skipped: the expected log has no entry for it.
  static const PluginEntry plugins[] = {{"first", register_first}, {"absent", nullptr}, {"second", register_second}};
  StartupRun out;
  g_log = &out.log;
  StartupSteps steps;
  steps.plugins = plugins;
  // A no-op dispatcher, because run only checks that the context carries one.
  steps.dispatch = [](std::function<void()>) {};
  // Logs the name of the thread the configuration is built on, then returns the case's canned
  // result.
  steps.build_config = [&]() -> Result<AppConfig> {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    g_log->push_back(std::string("config on ") + name);
    return config;
  };
  // Captures the plugins' scripts and returns the canned run result, so both the success exit and
  // the failure exit can be driven.
  steps.run = [&](const AppConfig& c, PluginContext& p) -> Result<void> {
    g_log->push_back("run " + c.product_name);
    out.scripts = p.user_scripts;
    EXPECT_TRUE(static_cast<bool>(p.ipc_handler));
    EXPECT_TRUE(static_cast<bool>(p.dispatch));
    return ran;
  };
  std::ostringstream err;
  out.code = run_startup(steps, err);
  out.err = err.str();
  // Cleared so that no later call writes through a pointer to this function's local result.
  g_log = nullptr;
  return out;
}

TEST(Startup, RegistersPluginsThenBuildsTheConfigurationThenRuns) {
  const StartupRun r = run_with(build_app_config(), Result<void>());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // Expected order: both plugins register, then the configuration is built on the create-context
  // thread, then run sees the product name.
  EXPECT_EQ(r.log, (std::vector<std::string>{"register first", "register second", "config on create-context",
                                             "run Quirelle"}));
  EXPECT_EQ(r.scripts, (std::vector<std::string>{"first();", "second();"}));
}

TEST(Startup, FailuresEndWithOneLineAndExitCode101) {
  // Either failure gives exit code 101 and one line on the error stream, whose prefix names the
  // step that failed.
  const StartupRun bad_config = run_with(make_error(ErrorCode::internal, "no icon"), Result<void>());
  EXPECT_EQ(bad_config.code, 101);
  EXPECT_EQ(bad_config.err, "failed to create the application context: no icon\n");
  EXPECT_EQ(bad_config.log.back(), "config on create-context");  // the window never opened

  const StartupRun bad_run = run_with(build_app_config(), make_error(ErrorCode::unavailable, "cannot open a display"));
  EXPECT_EQ(bad_run.code, 101);
  EXPECT_EQ(bad_run.err, "error while running the application: cannot open a display\n");
}

TEST(Startup, MainWindowOptionsComeFromTheConfiguration) {
  const AppConfig config = build_app_config().value();
  PluginContext plugins;
  plugins.user_scripts = {"a();"};
  plugins.open_external = [](const std::string&) {};
  const assets::AssetTable table{};
  // With overwrite set to 1, data_dir becomes predictable: XDG_DATA_HOME plus "/" plus the
  // identifier.
  setenv("XDG_DATA_HOME", "/tmp/quirelle-data-test", 1);
  const WindowOptions o = main_window_options(config, plugins, table);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(o.label, "main");
  EXPECT_EQ(o.title, "Quirelle");
  EXPECT_EQ(o.url, "quirelle://localhost/app/index.html");
  EXPECT_EQ(o.width, 1200);
  EXPECT_EQ(o.min_height, 480);
  EXPECT_EQ(o.data_dir, "/tmp/quirelle-data-test/" + config.identifier);
  // The options point at the caller's table rather than holding a copy.
  EXPECT_EQ(o.assets, &table);
  EXPECT_EQ(o.content_security_policy, config.content_security_policy);
  EXPECT_EQ(o.user_scripts, plugins.user_scripts);
  EXPECT_TRUE(static_cast<bool>(o.open_external));
  // 4096 bytes shows the 32 × 32 default icon was passed through.
  EXPECT_EQ(o.icon.rgba.size(), 4096u);
}

}  // namespace
