#pragma once
// The one window and its web view, with no toolkit header: start-up and the
// plugins see only this. The backend CMake compiles (platform/gtk/ here)
// defines make_window and post_to_main_loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.h"
#include "common/result.h"
#include "ipc/ipc_types.h"

namespace quirelle {

/// An 8-bit RGBA image, rows top to bottom, no padding.
struct IconImage {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;
};

struct WindowOptions {
  std::string label = "main";  ///< names the web view to the command bridge
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string url;        ///< the first page, e.g. "quirelle://localhost/app/index.html"; empty: none yet (navigate)
  std::string data_dir;   ///< persistent website data (storage, IndexedDB); empty keeps nothing
  std::string cache_dir;  ///< the web view's caches; empty keeps nothing
  /// Served under quirelle://localhost; must outlive the window.
  const assets::AssetTable* assets = nullptr;
  std::string content_security_policy;  ///< attached to every HTML answer as given
  std::vector<std::string> frame_origins;  ///< outside origins a frame may show
  /// Run at document start in the top frame of app-origin pages only.
  std::vector<std::string> user_scripts;
  /// Receives every POST to /__ipc/; without one those requests answer 404.
  IpcHandler ipc_handler;
  /// Refuses a POST to /__ipc/ from its head, before its body is read.
  IpcGate ipc_gate;
  /// A longer /__ipc/ body is refused (413) without being read further.
  std::size_t ipc_body_limit = kMaxIpcBodyBytes;
  /// Receives outside addresses the author opened (links, new windows).
  std::function<void(const std::string& url)> open_external;
  /// Called when the main frame commits to a new document (a load or reload);
  /// whatever the old page registered with the shell belongs to nobody now.
  std::function<void()> on_new_document;
  IconImage icon;
  /// Where the page-process module that takes bridge calls lives; empty: the
  /// toolkit's default folder beside the program. Without the module bridge
  /// calls run as script, which costs more per byte.
  std::string page_extension_dir;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual void navigate(const std::string& url) = 0;
  /// Runs script in the top frame; the result is dropped.
  virtual void run_script(const std::string& source) = 0;
  /// Calls window.__QUIRELLE_INTERNALS__.<function>(id, message) in the top
  /// frame, the message as an object of its fields plus `data`. Nothing in it
  /// is parsed as script, so a large message costs copies, not a parse; calls
  /// reach the page in the order they were made. Main loop only.
  virtual void call_bridge(std::string_view function, std::uint64_t id, PageMessage message) = 0;
  /// Runs `fn` on the main loop; callable from any thread.
  virtual void dispatch(std::function<void()> fn) = 0;
  /// Replaces page script `index` of WindowOptions::user_scripts from the next
  /// page load on (a reload sees it); the scripts keep their order.
  virtual void replace_user_script(std::size_t index, const std::string& source) = 0;
  /// Runs the main loop until the window closes or quit() is called.
  virtual void run() = 0;
  virtual void quit() = 0;
  /// The toolkit's window and web view (GtkWindow*, WebKitWebView*), for what this interface leaves out.
  virtual void* native_window() = 0;
  virtual void* native_web_view() = 0;
};

/// Opens the window; fails when the toolkit cannot start (no display).
Result<std::unique_ptr<Window>> make_window(WindowOptions options);

/// Runs `fn` on the main loop; callable from any thread, before or after a window exists.
void post_to_main_loop(std::function<void()> fn);

}  // namespace quirelle
