/*
 * Holds the fixed list of commands the page may call, a lookup over that list, the refusal text
 * for a command outside it, and the builder that turns connect origins into the http plugin's URL
 * patterns.
 */
#include "ipc/capability.h"

#include <algorithm>
#include <array>

namespace quirelle {
namespace {

// The entries must stay sorted in byte order, because command_allowed searches them by halving.
// The declared size must equal the number of entries, since unset slots would be empty views that
// break that order.
constexpr std::array<std::string_view, 54> kAllowed{
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|toolkit_version",
    "plugin:app|version",
    "plugin:clipboard-manager|write_text",
    "plugin:dialog|save",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:fs|open",
    "plugin:fs|write",
    "plugin:fs|write_file",
    "plugin:http|fetch",
    "plugin:http|fetch_cancel",
    "plugin:http|fetch_cancel_body",
    "plugin:http|fetch_read_body",
    "plugin:http|fetch_send",
    "plugin:opener|open_url",
    "plugin:secrets|clear",
    "plugin:secrets|set",
    "plugin:secrets|store_kind",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const std::string_view> allowed_commands() { return kAllowed; }

// The match is exact and case-sensitive, so "plugin:fs|write" and "plugin:fs|write_file" are
// separate entries and neither admits the other.
bool command_allowed(std::string_view command) {
  return std::binary_search(kAllowed.begin(), kAllowed.end(), command);
}

// check_command sends this text back unchanged as the refusal message.
std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::vector<std::string> http_url_scope(std::span<const std::string> connect_origins) {
  std::vector<std::string> scope;
  scope.reserve(connect_origins.size());
  for (const auto& origin : connect_origins) scope.push_back(origin + "/*");
  return scope;
}

}  // namespace quirelle
