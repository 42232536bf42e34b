// Registration never loses a refusal: each plugin's rows come back as a
// result, and start-up ends on a command that is already taken.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/plugins.h"
#include "app/startup.h"
#include "fakes/recording_services.h"
#include "http_loopback.h"
#include "plugins/http_plugin.h"
#include "plugins/plugin_host.h"

namespace quirelle {
namespace {

// A host over recording fakes, with the launch key, router, event and window rows.
struct Host {
  Host() { EXPECT_TRUE(prepare_host(host)); }
  testing::FakeOpener opener;
  testing::FakeSaveDialog dialog;
  testing::FakeClipboard clipboard;
  testing::FakeFileWriter writer;
  testing::FakeUserFolders folders;
  PluginHost host{PluginServices{&opener, &dialog, &clipboard, &writer, &folders, nullptr, "WebKitGTK"}};
  testing::TestLoop loop;
  app::PluginContext context() {
    app::PluginContext c;
    c.host = &host;
    c.dispatch = loop.poster();
    return c;
  }
};

TEST(PluginRegistration, EachRegistrationReportsACommandAlreadyTaken) {
  struct Case {
    const char* plugin;
    app::RegisterPlugin register_plugin;
    const char* first_command;
  };
  const Case cases[] = {
      {"opener", register_opener_plugin, "plugin:opener|open_url"},
      {"http", register_http_plugin, "plugin:http|fetch"},
      {"dialog", register_dialog_plugin, "plugin:dialog|save"},
      {"fs", register_fs_plugin, "plugin:fs|write_file"},
      {"clipboard-manager", register_clipboard_plugin, "plugin:clipboard-manager|write_text"},
  };
  for (const auto& c : cases) {
    Host h;
    auto context = h.context();
    ASSERT_TRUE(c.register_plugin(context)) << c.plugin;
    const auto again = c.register_plugin(context);
    ASSERT_FALSE(again) << c.plugin;
    EXPECT_EQ(again.error().code, ErrorCode::invalid_argument) << c.plugin;
    EXPECT_EQ(again.error().message, std::string("command ") + c.first_command + " is registered twice") << c.plugin;
  }

  // The rows the host adds itself, before and after the plugin table.
  Host h;
  const auto prepared_again = prepare_host(h.host);
  ASSERT_FALSE(prepared_again);
  EXPECT_EQ(prepared_again.error().message, "command plugin:event|listen is registered twice");
  const app::AppConfig config = app::build_app_config().value();
  auto context = h.context();
  ASSERT_TRUE(finish_host(h.host, config, context));
  const auto finished_again = finish_host(h.host, config, context);
  ASSERT_FALSE(finished_again);
  EXPECT_EQ(finished_again.error().message, "command plugin:app|name is registered twice");
}

TEST(PluginRegistration, ADuplicateCommandStopsStartUpBeforeTheConfiguration) {
  Host h;
  // The five plugins, then one of them a second time (a plugin added to the
  // table under another name, say): its command is already taken.
  std::vector<app::PluginEntry> plugins(app::plugin_table().begin(), app::plugin_table().end());
  plugins.push_back({"opener-copy", register_opener_plugin});
  std::vector<std::string> log;
  app::StartupSteps steps;
  steps.plugins = plugins;
  steps.host = &h.host;
  steps.dispatch = h.loop.poster();
  steps.build_config = [&log]() -> Result<app::AppConfig> {
    log.push_back("config");
    return app::build_app_config();
  };
  steps.run = [&log](const app::AppConfig&, app::PluginContext&) -> Result<void> {
    log.push_back("run");
    return {};
  };
  std::ostringstream err;
  EXPECT_EQ(app::run_startup(steps, err), app::kStartupFailureExit);
  EXPECT_EQ(err.str(),
            "failed to register the plugins: plugin opener-copy: command plugin:opener|open_url is registered twice\n");
  EXPECT_TRUE(log.empty()) << "start-up went on after the refusal";
  // The plugins before it registered as usual.
  for (const char* name : {"plugin:opener|open_url", "plugin:http|fetch", "plugin:dialog|save", "plugin:fs|write_file",
                           "plugin:clipboard-manager|write_text"}) {
    EXPECT_NE(h.host.table.find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace quirelle
