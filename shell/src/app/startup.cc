/*
 * Runs start-up as a fixed sequence of injected steps and builds the main window's options.
 * run_startup gives the plugin context its dispatcher and host, registers every plugin, builds the
 * configuration on its own thread, then hands both to the run step. Each failure prints one line
 * and returns kStartupFailureExit.
 */
#include "app/startup.h"

#include <cstdlib>

#include "app/config_thread.h"

namespace quirelle::app {

int run_startup(const StartupSteps& steps, std::ostream& err) {
  PluginContext plugins;
  // Filled in before registering so each plugin's function finds them already set.
  plugins.dispatch = steps.dispatch;
  plugins.host = steps.host;
  if (auto registered = register_plugins(steps.plugins, plugins); !registered) {
    err << kPluginFailure << ": " << registered.error().message << "\n";
    return kStartupFailureExit;
  }

  auto config = run_config_thread(steps.build_config);
  // The outer check is whether the thread could start at all; the inner value is build_config's
  // own result.
  if (!config) {
    err << kThreadStartFailure << "\n";
    return kStartupFailureExit;
  }
  if (!*config) {
    err << kConfigFailure << ": " << config->error().message << "\n";
    return kStartupFailureExit;
  }
  const AppConfig& app = config->value();
  const auto ran = steps.run(app, plugins);
  if (!ran) {
    err << kRunFailure << ": " << ran.error().message << "\n";
    return kStartupFailureExit;
  }
  return 0;
}

WindowOptions main_window_options(const AppConfig& config, PluginContext& plugins,
                                  const assets::AssetTable& assets) {
  // Only the first configured window is used; the list must hold at least one.
  const WindowConfig& w = config.windows.front();
  WindowOptions o;
  o.label = w.label;
  o.title = w.title;
  o.width = w.width;
  o.height = w.height;
  o.min_width = w.min_width;
  o.min_height = w.min_height;
  o.url = w.url;
  o.data_dir = website_data_dir(config.identifier, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  o.cache_dir = website_cache_dir(config.identifier, std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  o.assets = &assets;
  o.content_security_policy = config.content_security_policy;
  o.frame_origins = config.frame_origins;
  o.user_scripts = plugins.user_scripts;
  o.ipc_handler = plugins.ipc_handler;
  o.ipc_gate = plugins.ipc_gate;
  o.open_external = plugins.open_external;
  o.on_new_document = plugins.on_new_document;
  o.icon = config.default_icon;
  return o;
}

}  // namespace quirelle::app
