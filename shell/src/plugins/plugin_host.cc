/*
 * Builds the shared plugin state in stages and wires it to the window. prepare_host makes the
 * launch key, the path and HTTP scopes, the event hub and the window-query object, adds the event
 * and window rows, and builds the router. The plugin registrars then add their rows to the same
 * table. finish_host adds the app rows and hands the page scripts, the router's handler and gate,
 * and the outside-link opener to the context. attach_window runs last, so the event hub and window
 * rows reach the window only through host.window and LateWindow::real, which stay empty until
 * then.
 */
#include "plugins/plugin_host.h"

#include "config/policy.h"
#include "ipc/capability.h"
#include "ipc/launch_key.h"
#include "ipc/page_scripts.h"
#include "ipc/url_scope.h"
#include "plugins/clipboard_plugin.h"
#include "plugins/dialog_plugin.h"
#include "plugins/fs_plugin.h"
#include "plugins/opener_plugin.h"
#include "plugins/window_plugin.h"

namespace quirelle {

// The window rows are registered before the window exists; they ask through
// this, which answers an empty window until one is attached.
struct PluginHost::LateWindow final : WindowQueries {
  std::unique_ptr<WindowQueries> real;
  // Each query forwards to the attached queries, or answers a value-initialized result (empty
  // facts, no monitors, a zeroed cursor position) while none is attached.
  WindowFacts window() const override { return real ? real->window() : WindowFacts{}; }
  std::vector<MonitorFacts> monitors() const override { return real ? real->monitors() : std::vector<MonitorFacts>{}; }
  std::optional<MonitorFacts> current_monitor() const override { return real ? real->current_monitor() : std::nullopt; }
  std::optional<MonitorFacts> primary_monitor() const override { return real ? real->primary_monitor() : std::nullopt; }
  std::optional<MonitorFacts> monitor_at(PixelPosition p) const override {
    return real ? real->monitor_at(p) : std::nullopt;
  }
  PixelPosition cursor_position() const override { return real ? real->cursor_position() : PixelPosition{}; }
  // Before a window is attached the toggle does nothing, and the command still answers null.
  void toggle_maximize() override {
    if (real) real->toggle_maximize();
  }
};

PluginHost::PluginHost(PluginServices s) : services(std::move(s)) {}

PluginHost::~PluginHost() = default;

Result<void> prepare_host(PluginHost& host) {
  auto key = make_launch_key();
  // A key failure returns before anything else is built, leaving router null; finish_host
  // dereferences host.router, so it must not run after a failed prepare_host.
  if (!key) return key.error();
  host.key = std::move(key).value();
  // Without a folders service no PathScope is made: the router gets a null path scope and
  // register_dialog_plugin registers nothing.
  if (host.services.folders) host.paths = std::make_unique<PathScope>(*host.services.folders);
  // The hub captures the host by reference; scripts it emits before attach_window are dropped
  // because host.window is still null.
  host.events = std::make_unique<EventHub>([&host](const std::string& source) {
    if (host.window) host.window->run_script(source);
  });
  host.window_rows = std::make_unique<PluginHost::LateWindow>();
  // The configured origins are copied into a vector for http_url_scope, which makes the host's
  // HTTP scope from them.
  std::vector<std::string> origins(config::connect_origins().begin(), config::connect_origins().end());
  host.http_scope = http_url_scope(origins);
  // The first registration failure is returned as is, and the router is not built.
  if (auto added = register_event(host.table, *host.events); !added) return added;
  if (auto added = register_window(host.table, *host.window_rows); !added) return added;
  CheckSettings settings;
  settings.key = host.key;
  // The router gets the launch key through CheckSettings and the three scopes; the path scope
  // pointer may be null.
  host.router = std::make_unique<CommandRouter>(settings, host.table,
                                                Scopes{host.http_scope, opener_url_scope(), host.paths.get()});
  return {};
}

Result<void> finish_host(PluginHost& host, const app::AppConfig& config, app::PluginContext& context) {
  if (auto added = register_app(host.table, {config.product_name, config.version, config.identifier,
                                             host.services.toolkit_version});
      !added) {
    return added;
  }
  auto scripts = page_scripts_for_launch(host.key);
  // The launch page scripts go ahead of any scripts the context already held.
  context.user_scripts.insert(context.user_scripts.begin(), scripts.begin(), scripts.end());
  context.ipc_handler = host.router->handler();
  context.ipc_gate = host.router->gate();
  // The old page's callback ids mean nothing to the next one.
  context.on_new_document = [&host] {
    if (host.events) host.events->clear();
  };
  // Without an opener service, context.open_external stays unset. The lambda drops the bool that
  // reports whether the address was opened.
  if (Opener* opener = host.services.opener) {
    context.open_external = [opener](const std::string& url) { open_external_url(*opener, url); };
  }
  return {};
}

void attach_window(PluginHost& host, Window& window) {
  host.window = &window;
  // Without a window_queries factory, LateWindow keeps answering as an empty window even after
  // attach.
  if (host.services.window_queries) host.window_rows->real = host.services.window_queries(window);
}

Result<void> register_opener_plugin(app::PluginContext& context) {
  // Each registrar treats a missing host or service as nothing to register and returns success, so
  // an absent service is not a start-up error.
  if (!context.host || !context.host->services.opener) return {};
  return register_opener(context.host->table, *context.host->services.opener);
}

Result<void> register_dialog_plugin(app::PluginContext& context) {
  PluginHost* host = context.host;
  // paths exists only when folders was given, which keeps the *folders dereference below valid.
  if (!host || !host->services.save_dialog || !host->paths) return {};
  return register_dialog(host->table, *host->services.save_dialog, *host->paths, *host->services.folders);
}

Result<void> register_fs_plugin(app::PluginContext& context) {
  if (!context.host || !context.host->services.writer) return {};
  return register_fs(context.host->table, *context.host->services.writer);
}

Result<void> register_clipboard_plugin(app::PluginContext& context) {
  if (!context.host || !context.host->services.clipboard) return {};
  return register_clipboard_manager(context.host->table, *context.host->services.clipboard);
}

}  // namespace quirelle
