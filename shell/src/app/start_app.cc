// The real start-up: the compiled-in configuration, the embedded asset table
// and the toolkit's window. Linked only into the programs that open a window.
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <utility>

#include "app/startup.h"
#include "platform/secret_store.h"
#include "plugins/plugin_host.h"
#include "plugins/secrets_plugin.h"

namespace quirelle::app {

int start_app(const assets::AssetTable& assets, const StartHooks& hooks) {
  // The plugins' services; the window they need exists only later.
  Window* open_window = nullptr;
  const auto opener = make_system_opener();
  const auto save_dialog = make_native_save_dialog([&open_window] {
    return open_window ? open_window->native_window() : nullptr;
  });
  const auto clipboard = make_system_clipboard();
  const auto writer = make_posix_file_writer();
  const auto folders = make_xdg_user_folders_from_env();
  PluginServices services{opener.get(), save_dialog.get(), clipboard.get(), writer.get(), folders.get(),
                          [](Window& w) { return make_window_queries(w.native_window()); },
                          web_view_toolkit_version()};
  PluginHost host(std::move(services));
  if (auto prepared = prepare_host(host); !prepared) {
    std::cerr << kConfigFailure << ": " << prepared.error().message << "\n";
    return kStartupFailureExit;
  }

  StartupSteps steps;
  steps.plugins = plugin_table();
  steps.host = &host;
  steps.dispatch = post_to_main_loop;
  steps.build_config = build_app_config;
  steps.run = [&assets, &host, &open_window, &hooks](const AppConfig& config, PluginContext& plugins) -> Result<void> {
    if (auto finished = finish_host(host, config, plugins); !finished) return finished.error();
    // The author's secrets reach the bridge only, before the page loads. The
    // store is a D-Bus round trip away, or an unlock prompt: read it while
    // the toolkit starts and the web view is made, and load the page after.
    auto reading = std::async(std::launch::async, [&config] {
      return start_secrets(
          website_data_dir(config.identifier, std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
          [&config] {
            SystemSecretStoreOptions options;
            options.schema_name = config.identifier;
            return make_system_secret_store(options);
          },
          post_to_main_loop, std::cerr);
    });
    plugins.user_scripts.insert(plugins.user_scripts.end(), hooks.page_scripts.begin(), hooks.page_scripts.end());
    WindowOptions options = main_window_options(config, plugins, assets);
    const std::string first_page = std::exchange(options.url, std::string());
    auto window = make_window(std::move(options));
    auto secrets = reading.get();
    if (!window) return window.error();
    host.keep.push_back(secrets);
    if (auto added = register_secrets(host.table, *secrets); !added) return added.error();
    open_window = window.value().get();
    attach_window(host, *window.value());
    hand_secrets_to_bridge(*secrets, plugins.user_scripts, [&host] { return host.window; });
    if (hooks.on_window) hooks.on_window(*window.value());
    window.value()->navigate(first_page);
    window.value()->run();
    open_window = nullptr;
    host.window = nullptr;
    return {};
  };
  return run_startup(steps, std::cerr);
}

}  // namespace quirelle::app
