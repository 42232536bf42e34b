// Loaded by WebKitGTK into each of the window's page processes. The shell
// sends what it hands the page's bridge unasked (pieces of response bodies)
// as user messages; this module calls the bridge with them in the top frame,
// bytes as a Uint8Array, so nothing crosses as script text or Base64 and the
// shell's main loop does not convert each piece into a script value.
//
// Message "quirelle:bridge-call" with parameters (s function, t id,
// a{ss} fields, may data) calls
//   window.__QUIRELLE_INTERNALS__.<function>(id, {...fields, data})
// in the main world of the top frame only; frames never see it.
// On each new page it sends "quirelle:bridge-ready" to the shell, which then
// uses this route instead of running script.
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string_view>

#include "platform/gtk/page_extension/bridge_message_names.h"

namespace {

using quirelle::gtk::kBridgeCallMessage;
using quirelle::gtk::kBridgeReadyMessage;

constexpr const char* kContextKey = "quirelle-top-frame-context";

bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (const unsigned char c : name) {
    if (!(g_ascii_isalnum(c) || c == '_')) return false;
  }
  return true;
}

// The page's top frame gets a new global object with every document; keep the
// current one's context, so messages never reach a frame's.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) noexcept {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), kContextKey, webkit_frame_get_js_context(frame), g_object_unref);
}

JSCValue* piece_object(JSCContext* context, GVariant* fields, GVariant* data) {
  JSCValue* piece = jsc_value_new_object(context, nullptr, nullptr);
  GVariantIter iter;
  const gchar* name = nullptr;
  const gchar* value = nullptr;
  g_variant_iter_init(&iter, fields);
  while (g_variant_iter_next(&iter, "{&s&s}", &name, &value)) {
    JSCValue* text = jsc_value_new_string(context, value);
    jsc_value_object_set_property(piece, name, text);
    g_object_unref(text);
  }
  if (data) {
    gsize size = 0;
    const void* bytes = g_variant_get_fixed_array(data, &size, 1);
    // A copy, not an ArrayBuffer over the message's memory: with one of those
    // alive the engine can no longer hand script results back to the shell.
    JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
    gsize length = 0;
    if (size > 0) std::memcpy(jsc_value_typed_array_get_data(array, &length), bytes, size);
    jsc_value_object_set_property(piece, "data", array);
    g_object_unref(array);
  }
  return piece;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) noexcept {
  if (g_strcmp0(webkit_user_message_get_name(message), kBridgeCallMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
  if (!context || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sta{ss}may)"))) return TRUE;

  const gchar* function = nullptr;
  guint64 id = 0;
  GVariant* fields = nullptr;
  GVariant* maybe = nullptr;
  g_variant_get(params, "(&st@a{ss}@may)", &function, &id, &fields, &maybe);
  GVariant* data = g_variant_get_maybe(maybe);
  if (is_plain_name(function)) {
    JSCValue* bridge = jsc_context_get_value(context, "__QUIRELLE_INTERNALS__");
    if (jsc_value_is_object(bridge) && jsc_value_object_has_property(bridge, function)) {
      JSCValue* piece = piece_object(context, fields, data);
      JSCValue* result = jsc_value_object_invoke_method(bridge, function, G_TYPE_DOUBLE, static_cast<double>(id),
                                                        JSC_TYPE_VALUE, piece, G_TYPE_NONE);
      if (result) g_object_unref(result);
      g_object_unref(piece);
      jsc_context_clear_exception(context);
    }
    g_object_unref(bridge);
  }
  if (data) g_variant_unref(data);
  g_variant_unref(maybe);
  g_variant_unref(fields);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) noexcept {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kBridgeReadyMessage, nullptr), nullptr, nullptr,
                                       nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
