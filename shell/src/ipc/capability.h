#pragma once
// The capability: the one list of commands the page may call, and the scopes
// for the http, opener and fs plugins. Granted to the window "main" showing a
// page of the app's own origin; nothing else gets anything.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quirelle {

inline constexpr std::string_view kMainWindowLabel = "main";

/// The allowed commands, sorted as stored: the 51 of the desktop framework
/// and the 3 of the secrets plugin.
std::span<const std::string_view> allowed_commands();

/// True when the command is in the list.
bool command_allowed(std::string_view command);

/// "Command <name> not allowed by ACL".
std::string acl_refusal(std::string_view command);

/// The HTTP URL scope: each connect origin followed by "/*", in the given order.
std::vector<std::string> http_url_scope(std::span<const std::string> connect_origins);

}  // namespace quirelle
