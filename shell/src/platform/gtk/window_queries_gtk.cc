// Window and screen facts from GTK/GDK, in physical pixels (GTK works in
// logical ones; each is multiplied by the scale factor).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "platform/window_queries.h"

namespace quirelle {
namespace {

// Implements the window and monitor queries over one GtkWindow by reading GTK and GDK state on
// each call and turning logical pixels into physical ones by multiplying by an integer scale
// factor. monitor_facts turns a GdkMonitor into MonitorFacts and is shared by monitors,
// current_monitor and primary_monitor; monitor_at scans the monitors list. Nothing is cached, so
// each answer reflects the toolkit at that moment, and the GtkWindow must outlive the queries
// object. make_window_queries wraps the native pointer, and web_view_toolkit_version formats
// WebKitGTK's runtime version.
MonitorFacts monitor_facts(GdkMonitor* m) {
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(m, &geometry);
  gdk_monitor_get_workarea(m, &work);
  const int s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return MonitorFacts{model ? model : "",
                      {geometry.width * s, geometry.height * s},
                      {geometry.x * s, geometry.y * s},
                      {work.width * s, work.height * s},
                      {work.x * s, work.y * s},
                      static_cast<double>(s)};
}

class GtkWindowQueries final : public WindowQueries {
 public:
  explicit GtkWindowQueries(GtkWindow* window) : window_(window) {}

  WindowFacts window() const override {
    WindowFacts f;
    // The window's own scale factor applies to its position and size: an 800x600 logical window at
    // scale 2 reports 1600x1200.
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    f.scale_factor = s;
    const char* title = gtk_window_get_title(window_);
    f.title = title ? title : "";
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &w, &h);
    f.inner_position = {x * s, y * s};
    f.inner_size = {w * s, h * s};
    // Outer geometry starts equal to the inner one so it has a value while the window has no
    // GdkWindow yet; the frame extents, which include decorations, then overwrite it.
    f.outer_position = f.inner_position;
    f.outer_size = f.inner_size;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      f.outer_position = {frame.x * s, frame.y * s};
      f.outer_size = {frame.width * s, frame.height * s};
      // Minimised, fullscreen and always-on-top come from GDK state bits, so they stay false until
      // the window has a GdkWindow.
      const GdkWindowState state = gdk_window_get_state(gdk);
      f.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
      f.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
      f.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
    }
    f.maximized = gtk_window_is_maximized(window_);
    f.focused = gtk_window_is_active(window_);
    f.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
    f.decorated = gtk_window_get_decorated(window_);
    f.resizable = gtk_window_get_resizable(window_);
    f.theme = theme();
    return f;
  }

  std::vector<MonitorFacts> monitors() const override {
    std::vector<MonitorFacts> out;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    // Monitors are listed in GDK's index order, each with its own scale factor.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      out.push_back(monitor_facts(gdk_display_get_monitor(display, i)));
    }
    return out;
  }

  std::optional<MonitorFacts> current_monitor() const override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // A window without a GdkWindow has no monitor to report.
    if (!gdk) return std::nullopt;
    GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window_)), gdk);
    if (!m) return std::nullopt;
    return monitor_facts(m);
  }

  std::optional<MonitorFacts> primary_monitor() const override {
    GdkMonitor* m = gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_)));
    if (!m) return std::nullopt;
    return monitor_facts(m);
  }

  std::optional<MonitorFacts> monitor_at(PixelPosition point) const override {
    // Half-open test: a point on a right or bottom edge belongs to the next monitor, so adjacent
    // monitors never both match; the first match in monitors() order wins. Example: a 1920-wide
    // monitor at x=0 contains x=1919 but not x=1920.
    for (const auto& m : monitors()) {
      if (point.x >= m.position.x && point.x < m.position.x + m.size.width && point.y >= m.position.y &&
          point.y < m.position.y + m.size.height) {
        return m;
      }
    }
    return std::nullopt;
  }

  PixelPosition cursor_position() const override {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // Without a seat or pointer device the origin is returned.
    if (!pointer) return {};
    int x = 0, y = 0;
    // The screen position is scaled by the window's factor, not by that of the monitor under the
    // pointer.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {x * s, y * s};
  }

  void toggle_maximize() override {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
  }

 private:
  // Dark when the app asks for the dark variant or the theme name ends in "-dark" (e.g.
  // "Adwaita-dark"), otherwise light; only a missing settings object yields nothing.
  std::optional<std::string> theme() const {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
    if (!settings) return std::nullopt;
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    const bool dark_name = name && g_str_has_suffix(name, "-dark");
    // g_object_get hands back a newly allocated copy of the name, freed here.
    g_free(name);
    return (prefer_dark || dark_name) ? "dark" : "light";
  }

  GtkWindow* window_;
};

}  // namespace

std::unique_ptr<WindowQueries> make_window_queries(void* native_window) {
  return std::make_unique<GtkWindowQueries>(GTK_WINDOW(native_window));
}

std::string web_view_toolkit_version() {
  // Reads the running library's version numbers, so major 2, minor 48, micro 3 gives "WebKitGTK
  // 2.48.3".
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
         "." + std::to_string(webkit_get_micro_version());
}

}  // namespace quirelle
