#pragma once
// Drives the real window under Xvfb: builds it over a table of fixture pages,
// spins the GTK main loop until something happens (never a fixed sleep), and
// reads results from the page.
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_pack.h"
#include "app/app_config.h"
#include "app/startup.h"
#include "platform/window.h"
#include "test_files.h"

namespace quirelle::testing {

/// Iterates the main loop until `done` or the timeout; returns done().
inline bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  bool timed_out = false;
  const guint id = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(id);
  return done();
}

/// The fixture pages under shell/tests/window/pages, plus `extra` entries.
inline std::unique_ptr<assets::OwnedAssetTable> fixture_table(
    std::vector<std::pair<std::string, std::string>> extra = {}) {
  namespace fs = std::filesystem;
  const fs::path root = QUIRELLE_WINDOW_FIXTURE_DIR;
  std::vector<assets::PackedAsset> packed;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    packed.push_back(assets::pack_asset("/" + fs::relative(e.path(), root).generic_string(), bytes.str()).value());
  }
  for (auto& [key, bytes] : extra) packed.push_back(assets::pack_asset(key, bytes).value());
  return std::move(assets::make_table(std::move(packed))).value();
}

using TempDir = TempFolder;

inline WebKitWebView* web_view(Window& w) { return WEBKIT_WEB_VIEW(w.native_web_view()); }
inline GtkWindow* gtk_window(Window& w) { return GTK_WINDOW(w.native_window()); }

/// Waits until the web view has finished loading its current page.
inline bool wait_for_load(Window& w) {
  return spin_until([&] {
    return !webkit_web_view_is_loading(web_view(w)) && webkit_web_view_get_uri(web_view(w)) != nullptr;
  });
}

/// Runs `body` as an async function in the page and gives its result as JSON text.
/// The main window as start-up builds it over `table`, without data folders
/// (nothing persists between tests), once its first page has loaded.
inline Result<std::unique_ptr<Window>> open_main_window(const app::AppConfig& config, app::PluginContext& plugins,
                                                        const assets::AssetTable& table) {
  WindowOptions o = app::main_window_options(config, plugins, table);
  o.data_dir.clear();
  o.cache_dir.clear();
  auto made = make_window(std::move(o));
  if (!made.ok()) return made.error();
  std::unique_ptr<Window> window = std::move(made).value();
  if (!wait_for_load(*window)) return make_error(ErrorCode::unavailable, "the first page did not load");
  return window;
}

inline std::optional<std::string> page_eval(Window& w, const std::string& body,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  struct State {
    bool done = false;
    std::optional<std::string> result;
  };
  // Shared with the callback, which may outlive a timed-out wait.
  auto state = std::make_shared<State>();
  const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
  webkit_web_view_call_async_javascript_function(
      web_view(w), wrapped.c_str(), static_cast<gssize>(wrapped.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
        State* s = holder->get();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          s->result = text;
          g_free(text);
          g_object_unref(value);
        } else {
          s->result = std::string("<error: ") + (error ? error->message : "?") + ">";
          if (error) g_error_free(error);
        }
        s->done = true;
      },
      new std::shared_ptr<State>(state));
  spin_until([&] { return state->done; }, timeout);
  return state->result;
}

}  // namespace quirelle::testing
