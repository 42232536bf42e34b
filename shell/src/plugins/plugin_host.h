#pragma once
// What the plugins share for the life of the window: the command table, the
// scopes, the launch key, the router and the services. Start-up makes one,
// hands it to the plugin table through the PluginContext, and binds it to the
// window once that exists.
//
// Usage is:
//   PluginHost host{services};
//   prepare_host(host);                         // key, scopes, router, event and window rows
//   register_plugins(plugin_table(), context);  // context.host = &host; each adds its rows
//   finish_host(host, config, context);         // app rows, page scripts, IPC handler, outside links
//   attach_window(host, window);                // events and window queries reach the window
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/plugins.h"
#include "ipc/command_router.h"
#include "ipc/command_table.h"
#include "ipc/path_scope.h"
#include "platform/clipboard.h"
#include "platform/file_writer.h"
#include "platform/opener.h"
#include "platform/save_dialog.h"
#include "platform/user_folders.h"
#include "platform/window.h"
#include "platform/window_queries.h"
#include "plugins/app_plugin.h"
#include "plugins/event_plugin.h"

namespace quirelle {

/// The services the plugins act through; each must outlive the host.
struct PluginServices {
  Opener* opener = nullptr;
  SaveDialog* save_dialog = nullptr;
  Clipboard* clipboard = nullptr;
  FileWriter* writer = nullptr;
  const UserFolders* folders = nullptr;
  /// Window queries over a native window; null leaves the window rows answering
  /// from an empty window until one is attached.
  std::function<std::unique_ptr<WindowQueries>(Window&)> window_queries;
  /// The web view toolkit's name and version, for the app facts.
  std::string toolkit_version;
};

struct PluginHost {
  explicit PluginHost(PluginServices services);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  PluginServices services;
  std::vector<std::string> http_scope;  ///< each connect origin + "/*"
  std::string key;
  CommandTable table;
  std::unique_ptr<PathScope> paths;
  std::unique_ptr<EventHub> events;
  std::unique_ptr<CommandRouter> router;
  Window* window = nullptr;
  struct LateWindow;
  std::unique_ptr<LateWindow> window_rows;
  /// Anything else a plugin must keep alive as long as the table (e.g. an HTTP client).
  std::vector<std::shared_ptr<void>> keep;
};

/// Makes the launch key, the scopes and the router, and adds the event and window rows.
[[nodiscard]] Result<void> prepare_host(PluginHost& host);

/// Adds the app rows from the configuration and gives the window its page
/// scripts (with the key), the router as its IPC handler, and the opener for
/// outside navigations. Fails when a row cannot be added.
[[nodiscard]] Result<void> finish_host(PluginHost& host, const app::AppConfig& config, app::PluginContext& context);

/// Binds events and window queries to the open window.
void attach_window(PluginHost& host, Window& window);

/// The plugin-table functions (null host: nothing to register into).
[[nodiscard]] Result<void> register_opener_plugin(app::PluginContext& context);
[[nodiscard]] Result<void> register_dialog_plugin(app::PluginContext& context);
[[nodiscard]] Result<void> register_fs_plugin(app::PluginContext& context);
[[nodiscard]] Result<void> register_clipboard_plugin(app::PluginContext& context);

}  // namespace quirelle
