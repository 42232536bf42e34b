/*
 * Holds the fixed table of five named plugin registration functions and registers them in table
 * order. Registration stops at the first failure, and that error is passed on with the plugin's
 * name in front; on success the registered names come back in order.
 */
#include "app/plugins.h"

#include <array>
#include <string>

#include "plugins/http_plugin.h"
#include "plugins/plugin_host.h"

namespace quirelle::app {
namespace {

constexpr std::array<PluginEntry, 5> kPlugins{{
    {"opener", register_opener_plugin},
    {"http", register_http_plugin},
    {"dialog", register_dialog_plugin},
    {"fs", register_fs_plugin},
    {"clipboard-manager", register_clipboard_plugin},
}};

}  // namespace

std::span<const PluginEntry> plugin_table() { return kPlugins; }

Result<std::vector<std::string_view>> register_plugins(std::span<const PluginEntry> table, PluginContext& context) {
  std::vector<std::string_view> registered;
  for (const auto& row : table) {
    // Rows without a function are skipped and left out of the returned names.
    if (!row.register_plugin) continue;
    if (auto added = row.register_plugin(context); !added) {
      return make_error(added.error().code, "plugin " + std::string(row.name) + ": " + added.error().message);
    }
    registered.push_back(row.name);
  }
  return registered;
}

}  // namespace quirelle::app
