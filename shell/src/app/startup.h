#pragma once
// The start-up sequence: plugins, then the configuration on its own thread,
// then the window and its loop. The steps are passed in so tests can run the
// sequence without a display; start_app wires the real ones.
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/plugins.h"
#include "assets/asset_table.h"

namespace quirelle::app {

/// Exit code of every start-up failure.
inline constexpr int kStartupFailureExit = 101;

inline constexpr const char* kPluginFailure = "failed to register the plugins";
inline constexpr const char* kThreadStartFailure = "unable to create thread with 8MiB stack";
inline constexpr const char* kConfigFailure = "failed to create the application context";
inline constexpr const char* kRunFailure = "error while running the application";

struct StartupSteps {
  std::span<const PluginEntry> plugins;
  /// What the plugins register into (plugins/plugin_host.h); null: no commands.
  PluginHost* host = nullptr;
  /// Posts work onto the main loop; handed to the plugins.
  std::function<void(std::function<void()>)> dispatch;
  std::function<Result<AppConfig>()> build_config;  ///< runs on the configuration thread
  /// Opens the window and runs the loop until it ends.
  std::function<Result<void>(const AppConfig&, PluginContext&)> run;
};

/// Runs start-up; returns the process exit code (0 when the loop ended normally).
/// Every failure writes one line to `err`; a plugin that cannot register (a
/// command already taken) stops start-up before the configuration is built.
int run_startup(const StartupSteps& steps, std::ostream& err);

/// The window options start-up opens "main" with.
WindowOptions main_window_options(const AppConfig& config, PluginContext& plugins,
                                  const assets::AssetTable& assets);

/// What a benchmark adds to the real start-up: page scripts that run after
/// the shell's own, and a look at the window once it is open.
struct StartHooks {
  std::vector<std::string> page_scripts;
  std::function<void(Window&)> on_window;
};

/// The real start-up over the embedded asset table; returns the exit code.
int start_app(const assets::AssetTable& assets, const StartHooks& hooks = {});

}  // namespace quirelle::app
