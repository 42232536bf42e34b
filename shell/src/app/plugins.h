#pragma once
// The plugins start-up registers, in order. Each row names a plugin and the
// function that adds its commands and page scripts; a row whose function is
// still null is a plugin this build does not have yet (its commands are then
// refused like any unknown command).
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "ipc/ipc_types.h"

namespace quirelle {
struct PluginHost;  // plugins/plugin_host.h
}

namespace quirelle::app {

/// What plugins fill in while they register; start-up hands it to the window.
struct PluginContext {
  /// Page scripts, in registration order; the window runs them at document start.
  std::vector<std::string> user_scripts;
  /// The command bridge's entry; absent until a router is registered.
  IpcHandler ipc_handler;
  /// Looks at each bridge request before its body is read; absent: bodies are read first.
  IpcGate ipc_gate;
  /// Where outside addresses the author opens go; absent until the opener is registered.
  std::function<void(const std::string& url)> open_external;
  /// Called when the window's main frame starts showing a new document.
  std::function<void()> on_new_document;
  /// Posts work onto the main loop from any thread (set by start-up before registering).
  std::function<void(std::function<void()>)> dispatch;
  /// The command table, scopes and services the plugins register into; null: none.
  PluginHost* host = nullptr;
};

/// Adds the plugin's commands and scripts; a refusal (a command already in the
/// table) comes back rather than leaving the plugin half there unnoticed.
using RegisterPlugin = Result<void> (*)(PluginContext& context);

struct PluginEntry {
  std::string_view name;
  RegisterPlugin register_plugin;  ///< null: not in this build yet
};

/// opener, http, dialog, fs, clipboard-manager.
std::span<const PluginEntry> plugin_table();

/// Calls each row's function in order; returns the names registered, or the
/// first refusal with the plugin's name in front of its message.
[[nodiscard]] Result<std::vector<std::string_view>> register_plugins(std::span<const PluginEntry> table,
                                                                     PluginContext& context);

}  // namespace quirelle::app
