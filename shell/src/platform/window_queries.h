#pragma once
// Read-only facts about the main window and the screens, for the page's window
// queries, plus the one change the page may ask for (the title bar's
// maximise toggle). Sizes and positions are physical pixels.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quirelle {

struct PixelSize {
  int width = 0;
  int height = 0;
};

struct PixelPosition {
  int x = 0;
  int y = 0;
};

struct MonitorFacts {
  std::string name;
  PixelSize size;
  PixelPosition position;
  PixelSize work_size;
  PixelPosition work_position;
  double scale_factor = 1;
};

struct WindowFacts {
  std::string title;
  PixelPosition inner_position;
  PixelSize inner_size;
  PixelPosition outer_position;
  PixelSize outer_size;
  double scale_factor = 1;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool visible = false;
  bool decorated = true;
  bool resizable = true;
  bool always_on_top = false;
  std::optional<std::string> theme;  ///< "dark" or "light" when the desktop says
};

struct WindowQueries {
  virtual ~WindowQueries() = default;
  virtual WindowFacts window() const = 0;
  virtual std::vector<MonitorFacts> monitors() const = 0;
  /// The monitor showing most of the window.
  virtual std::optional<MonitorFacts> current_monitor() const = 0;
  virtual std::optional<MonitorFacts> primary_monitor() const = 0;
  virtual std::optional<MonitorFacts> monitor_at(PixelPosition point) const = 0;
  virtual PixelPosition cursor_position() const = 0;
  /// Maximises the window, or restores it when it is maximised.
  virtual void toggle_maximize() = 0;
};

}  // namespace quirelle

namespace quirelle {

/// Queries over the toolkit window `native_window` (a GtkWindow* here), which must outlive them.
std::unique_ptr<WindowQueries> make_window_queries(void* native_window);

/// The web view toolkit and its version, e.g. "WebKitGTK 2.48.3".
std::string web_view_toolkit_version();

}  // namespace quirelle
