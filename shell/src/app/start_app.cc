// The real start-up: the compiled-in configuration, the embedded asset table
// and the toolkit's window. Linked only into the programs that open a window.
#include <iostream>

#include "app/startup.h"

namespace quirelle::app {

int start_app(const assets::AssetTable& assets) {
  StartupSteps steps;
  steps.plugins = plugin_table();
  steps.dispatch = post_to_main_loop;
  steps.build_config = build_app_config;
  steps.run = [&assets](const AppConfig& config, PluginContext& plugins) -> Result<void> {
    auto window = make_window(main_window_options(config, plugins, assets));
    if (!window) return window.error();
    window.value()->run();
    return {};
  };
  return run_startup(steps, std::cerr);
}

}  // namespace quirelle::app
