// The window on GTK 3 + WebKitGTK 4.1: one GtkWindow holding one web view
// whose context serves the app scheme and keeps website data in a folder.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "config/navigation_policy.h"
#include "config/permission_policy.h"
#include "platform/gtk/compat.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page_extension/bridge_message_names.h"
#include "platform/gtk/scheme_handler.h"
#include "platform/window.h"

namespace quirelle {
namespace gtk {
namespace {

using Task = std::function<void()>;

// Runs one posted task. An exception is logged here instead of crossing into GLib's C frames.
// Returning G_SOURCE_REMOVE makes each task run once, and the destroy notify in post_to_main_loop
// then deletes it.
gboolean run_task(gpointer data) noexcept {
  try {
    (*static_cast<Task*>(data))();
  } catch (const std::exception& e) {
    g_warning("main-loop task failed: %s", e.what());
  } catch (...) {
    g_warning("main-loop task failed");
  }
  return G_SOURCE_REMOVE;
}

// Tests the most specific request types first. A display-device request counts as display_capture
// whether or not it also asks for video, and a user media request that is not for video is taken
// as microphone. Anything not matched is other.
config::PermissionKind permission_kind(WebKitPermissionRequest* request) {
  using config::PermissionKind;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::display_capture;
    return webkit_user_media_permission_is_for_video_device(media) ? PermissionKind::camera
                                                                   : PermissionKind::microphone;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::device_info;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
  if (is_clipboard_permission(request)) return PermissionKind::clipboard_read;
  return PermissionKind::other;
}

struct UserScriptUnref {
  void operator()(WebKitUserScript* s) const noexcept {
    if (s) webkit_user_script_unref(s);
  }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

// The bridge's key and the author's secrets live in these scripts: top frame
// of the app origin only, so no frame and no other page ever sees them.
UserScriptPtr page_script(const std::string& source) {
  // The allow list limits injection to app-origin pages and ends with nullptr, as GLib string
  // arrays do.
  static const gchar* const allow[] = {"quirelle://localhost/*", nullptr};
  return UserScriptPtr(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
}

// Only letters, digits and underscore pass, so a name spliced into script text in
// call_bridge_function cannot carry quotes, dots or brackets. For example, "send_file" passes,
// while "a.b" and the empty name do not.
bool is_plain_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_';
  });
}

// Texts in GVariants must be UTF-8.
void add_text_fields(GVariantBuilder* builder, const char* entry, const PageMessage& message) {
  // g_utf8_make_valid returns a new string with invalid sequences replaced; the builder copies it,
  // so it is freed right after.
  for (const auto& [name, value] : message.fields) {
    gchar* valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
    g_variant_builder_add(builder, entry, name.c_str(), valid);
    g_free(valid);
  }
}

// Through the page-process module: the bytes travel as they are, and the page
// process makes them a Uint8Array itself.
void send_bridge_call(WebKitWebView* view, std::string_view function, std::uint64_t id, PageMessage message) {
  GVariantBuilder fields;
  g_variant_builder_init(&fields, G_VARIANT_TYPE("a{ss}"));
  add_text_fields(&fields, "{ss}", message);
  GVariant* data = nullptr;
  if (message.data) {
    // The bytes move into a heap string that the GVariant frees when done, so the payload is not
    // copied; TRUE marks the data as trusted, so it is not checked again.
    auto* owned = new std::string(std::move(*message.data));
    data = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, owned->data(), owned->size(), TRUE,
                                   [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  }
  const std::string name(function);
  // The message is (name, id, text fields, optional bytes). g_variant_new_maybe with a null data
  // gives Nothing when the message carries no bytes, and each @ entry takes a value that is
  // already built.
  GVariant* params = g_variant_new("(st@a{ss}@may)", name.c_str(), static_cast<guint64>(id), g_variant_builder_end(&fields),
                                   g_variant_new_maybe(G_VARIANT_TYPE_BYTESTRING, data));
  // The callbacks are null, so no reply is awaited and the call returns at once.
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kBridgeCallMessage, params), nullptr, nullptr,
                                       nullptr);
}

// Without the module: arguments are handed over as values, never spliced into
// the script; bytes as Base64 text, decoded natively in the page.
void call_bridge_function(WebKitWebView* view, std::string_view function, std::uint64_t id, PageMessage message) {
  GVariantBuilder fields;
  g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
  // g_variant_new_take_string adopts the repaired copy, so no extra allocation or free is needed.
  for (const auto& [name, value] : message.fields) {
    g_variant_builder_add(&fields, "{sv}", name.c_str(),
                          g_variant_new_take_string(g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()))));
  }
  // The text is a function body: WebKit binds the keys of args (id, fields) as its parameters, so
  // field values never become source text and only the checked function name is spliced in.
  std::string body = "const message = fields\n";
  if (message.data) {
    // Base64 is ASCII: trusted, so GVariant skips checking 1.3 MB of it again.
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(message.data->data()), message.data->size());
    g_variant_builder_add(&fields, "{sv}", "data",
                          g_variant_new_from_data(G_VARIANT_TYPE_STRING, text, std::strlen(text) + 1, TRUE, g_free, text));
    body += "message.data = Uint8Array.fromBase64 ? Uint8Array.fromBase64(message.data)"
            " : Uint8Array.from(atob(message.data), c => c.charCodeAt(0))\n";
  }
  const std::string name(function);
  // For example, the function "resolve" gives "if (bridge && bridge.resolve) bridge.resolve(id,
  // message)"; when the bridge object or that function is missing, nothing runs.
  body += "const bridge = window.__QUIRELLE_INTERNALS__\nif (bridge && bridge." + name + ") bridge." + name +
          "(id, message)";
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  // The id goes as a double, so the page receives an ordinary JavaScript number.
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
  g_variant_builder_add(&args, "{sv}", "fields", g_variant_builder_end(&fields));
  webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()),
                                                 g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

// A folder beside the running program; empty when the program cannot be found.
std::string beside_program(const char* folder) {
  // Reads the link to the running executable; if it cannot be read, the empty result makes open()
  // skip the extensions folder unless one is configured.
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return {};
  gchar* dir = g_path_get_dirname(program);
  std::string out = std::string(dir) + "/" + folder;
  g_free(dir);
  g_free(program);
  return out;
}

class GtkWindowImpl final : public Window {
 public:
  explicit GtkWindowImpl(WindowOptions options) : options_(std::move(options)) {}

  ~GtkWindowImpl() override {
    // Disconnect first: destroying the window emits "destroy" and may still
    // deliver policy signals, which would call back into this half-destroyed object.
    if (web_view_) g_signal_handlers_disconnect_by_data(web_view_, this);
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
  }

  Result<void> open();

  void navigate(const std::string& url) override {
    if (web_view_) webkit_web_view_load_uri(web_view_, url.c_str());
  }

  void run_script(const std::string& source) override {
    if (!web_view_) return;
    webkit_web_view_evaluate_javascript(web_view_, source.c_str(), static_cast<gssize>(source.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  // Names that fail is_plain_name are logged and dropped. The module path is used only after the
  // page process has reported ready; otherwise the call goes through a script.
  void call_bridge(std::string_view function, std::uint64_t id, PageMessage message) override {
    if (!web_view_) return;
    if (!is_plain_name(function)) {
      g_warning("not a bridge function: %.*s", static_cast<int>(function.size()), function.data());
      return;
    }
    if (bridge_module_ready_) {
      send_bridge_call(web_view_, function, id, std::move(message));
    } else {
      call_bridge_function(web_view_, function, id, std::move(message));
    }
  }

  void dispatch(std::function<void()> fn) override { post_to_main_loop(std::move(fn)); }

  // Blocks in gtk_main until quit or until the window is destroyed; running_ ensures gtk_main_quit
  // is only called while this loop runs.
  void run() override {
    if (!window_) return;
    running_ = true;
    gtk_main();
    running_ = false;
  }

  void quit() override {
    if (running_) gtk_main_quit();
  }

  // For example, with scripts A, B, C and index 1, B and C are removed, the new B' replaces B, and
  // B' and C are added back, so the order stays A, B', C. An out-of-range index, or a window that
  // never opened, changes nothing.
  void replace_user_script(std::size_t index, const std::string& source) override {
    if (!content_ || index >= scripts_.size()) return;
    // WebKit runs page scripts in the order they were added: take out this
    // one and every later one, then add them back with the new one in place.
    for (std::size_t i = index; i < scripts_.size(); ++i) {
      webkit_user_content_manager_remove_script(content_.get(), scripts_[i].get());
    }
    // Assigning the new script releases the old one through UserScriptUnref.
    scripts_[index] = page_script(source);
    for (std::size_t i = index; i < scripts_.size(); ++i) {
      webkit_user_content_manager_add_script(content_.get(), scripts_[i].get());
    }
  }

  void* native_window() override { return window_; }
  void* native_web_view() override { return web_view_; }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) noexcept;
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) noexcept;
  static void on_destroy(GtkWidget*, gpointer self) noexcept;
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept;
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) noexcept;
  static void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) noexcept;

  // Does nothing when no opener is configured or the URI is missing.
  void open_outside(const char* url) {
    if (!options_.open_external || !url) return;
    // Off the signal: the opener may spawn a process or show an error.
    post_to_main_loop([handler = options_.open_external, u = std::string(url)] { handler(u); });
  }

  WindowOptions options_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  std::vector<UserScriptPtr> scripts_;  // in options_.user_scripts order
  GtkWidget* window_ = nullptr;       // owned by GTK's toplevel list until destroyed
  WebKitWebView* web_view_ = nullptr;  // owned by window_
  bool running_ = false;
  bool bridge_module_ready_ = false;  // the page process has the module (said so once per page)
};

// For response decisions, only the main frame's main resource is checked against
// allow_main_frame_document. Navigation and new-window decisions go to decide_navigation. Every
// path except the FALSE returns settles the decision itself, and any throw ignores the navigation.
gboolean GtkWindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) noexcept {
  auto* self = static_cast<GtkWindowImpl*>(data);
  try {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // Subresources and subframe responses return FALSE, so WebKit applies its default.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
      if (uri && config::allow_main_frame_document(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    config::NavigationRequest request;
    request.url = uri ? uri : "";
    request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    request.link_clicked =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    // A link click counts as user-initiated even when WebKit reports no gesture.
    request.user_initiated = request.link_clicked || webkit_navigation_action_is_user_gesture(action);
    switch (config::decide_navigation(request, self->options_.frame_origins)) {
      case config::NavigationVerdict::allow:
        webkit_policy_decision_use(decision);
        break;
      case config::NavigationVerdict::open_external:
        webkit_policy_decision_ignore(decision);
        self->open_outside(uri);
        break;
      case config::NavigationVerdict::refuse:
        webkit_policy_decision_ignore(decision);
        break;
    }
  } catch (...) {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The page is judged by the view's current URI, and a view with no URI is passed as an empty
// string. Every request is settled here, and TRUE keeps WebKit's default handler from running.
gboolean GtkWindowImpl::on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) noexcept {
  const char* page = webkit_web_view_get_uri(view);
  if (config::grant_permission(permission_kind(request), page ? page : "")) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void GtkWindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
  auto* self = static_cast<GtkWindowImpl*>(data);
  // The hook runs only on WEBKIT_LOAD_COMMITTED, once for each document that starts to load.
  if (event != WEBKIT_LOAD_COMMITTED || !self->options_.on_new_document) return;
  try {
    self->options_.on_new_document();
  } catch (const std::exception& e) {
    g_warning("new-document hook failed: %s", e.what());
  }
}

gboolean GtkWindowImpl::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) noexcept {
  // Other message names return FALSE, so the message is left for other handlers.
  if (g_strcmp0(webkit_user_message_get_name(message), kBridgeReadyMessage) != 0) return FALSE;
  static_cast<GtkWindowImpl*>(data)->bridge_module_ready_ = true;
  return TRUE;
}

// A new page process says again whether it has the module.
void GtkWindowImpl::on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) noexcept {
  static_cast<GtkWindowImpl*>(data)->bridge_module_ready_ = false;
}

// GTK is destroying the widgets, so both pointers are cleared; navigate, run_script, call_bridge
// and the destructor then do nothing, and a running loop is stopped.
void GtkWindowImpl::on_destroy(GtkWidget*, gpointer data) noexcept {
  auto* self = static_cast<GtkWindowImpl*>(data);
  self->window_ = nullptr;
  self->web_view_ = nullptr;
  self->quit();
}

Result<void> GtkWindowImpl::open() {
  if (!options_.assets) return make_error(ErrorCode::invalid_argument, "the window has no asset table");
  // With null argc and argv, no command-line options are parsed; a failure here means no display
  // could be opened.
  if (!gtk_init_check(nullptr, nullptr)) {
    return make_error(ErrorCode::unavailable, "cannot open a display; start one or set DISPLAY");
  }
  // Names the program to the desktop (window class, task switcher).
  // (Set once per process: the application name may be set only once.)
  if (!g_get_prgname()) {
    g_set_prgname("quirelle");
    g_set_application_name(options_.title.c_str());
  }
  // The context takes its own reference to the data manager, and the local reference is dropped at
  // the end of open.
  auto manager = adopt(new_data_manager(options_.data_dir, options_.cache_dir));
  context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  const std::string modules =
      options_.page_extension_dir.empty() ? beside_program(kPageExtensionFolder) : options_.page_extension_dir;
  // The extensions folder is set only when it exists as a directory; otherwise the page process
  // runs without the module, and call_bridge takes the script path.
  if (!modules.empty() && g_file_test(modules.c_str(), G_FILE_TEST_IS_DIR)) {
    webkit_web_context_set_web_extensions_directory(context_.get(), modules.c_str());
  }

  // The options are copied into the shared settings here, so later changes to options_ do not
  // reach the scheme handler.
  auto scheme = std::make_shared<SchemeSettings>();
  scheme->assets = options_.assets;
  scheme->policy = options_.content_security_policy;
  scheme->label = options_.label;
  scheme->ipc_handler = options_.ipc_handler;
  scheme->ipc_gate = options_.ipc_gate;
  scheme->ipc_body_limit = options_.ipc_body_limit;
  register_app_scheme(context_.get(), std::move(scheme));

  content_ = adopt(webkit_user_content_manager_new());
  // scripts_ keeps a reference to each script at the same index as in options_.user_scripts;
  // replace_user_script relies on that to remove and re-add them.
  for (const auto& source : options_.user_scripts) {
    scripts_.push_back(page_script(source));
    webkit_user_content_manager_add_script(content_.get(), scripts_.back().get());
  }

  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);

  // The web view's floating reference is taken by gtk_container_add below, which is why web_view_
  // is not unreferenced here.
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                           "user-content-manager", content_.get(), "settings", settings.get(),
                                           nullptr));
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "permission-request", G_CALLBACK(on_permission), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, options_.title.c_str());
  gtk_window_set_default_size(window, options_.width, options_.height);
  if (options_.min_width > 0 && options_.min_height > 0) set_min_size(window, options_.min_width, options_.min_height);
  const auto& icon = options_.icon;
  // The icon is used only when its buffer holds exactly width × height × 4 bytes; for example, a
  // 16 × 16 icon needs 1,024 bytes, and any other size is skipped. The row stride is width × 4.
  if (icon.width > 0 && icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
    // g_bytes_new copies the pixels, so the pixbuf does not depend on options_.icon's buffer.
    GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4));
    gtk_window_set_icon(window, pixbuf.get());
  }
  // on_destroy clears window_ and web_view_ when GTK destroys the window for any reason other than
  // this object's destructor, which disconnects the handler first.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  // An empty url leaves the view blank until navigate is called.
  if (!options_.url.empty()) webkit_web_view_load_uri(web_view_, options_.url.c_str());
  return {};
}

}  // namespace
}  // namespace gtk

Result<std::unique_ptr<Window>> make_window(WindowOptions options) {
  auto window = std::make_unique<gtk::GtkWindowImpl>(std::move(options));
  // A window that fails to open is destroyed here, and only the error is returned.
  if (auto opened = window->open(); !opened) return opened.error();
  return std::unique_ptr<Window>(std::move(window));
}

// g_idle_add_full may be called from any thread; the task runs on whichever thread runs the
// default main context, and the box is deleted after the task runs, or when the source is removed
// without running.
void post_to_main_loop(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, gtk::run_task, new gtk::Task(std::move(fn)),
                  [](gpointer p) { delete static_cast<gtk::Task*>(p); });
}

}  // namespace quirelle
