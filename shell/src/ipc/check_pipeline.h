#pragma once
// The checks every command passes, in this order: key, web view, origin,
// command list, scope. Each returns nothing (go on) or a refusal, and none
// changes any state when it refuses.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "ipc/command_table.h"
#include "ipc/ipc_types.h"
#include "ipc/path_scope.h"

namespace quirelle {

using Refusal = std::optional<Error>;

/// What the checks compare a request against.
struct CheckSettings {
  std::string key;                 ///< the per-launch key
  std::string window = "main";     ///< the only web view granted anything
  std::string origin = "quirelle://localhost";  ///< the only page origin granted anything
};

struct Scopes {
  std::vector<std::string> http;                 ///< URL patterns of the http plugin
  std::span<const std::string> opener;           ///< URL patterns of the opener
  PathScope* paths = nullptr;                    ///< the fs plugin's scope; null refuses every path
};

Refusal check_key(const IpcRequest& request, std::string_view key);
Refusal check_web_view(const IpcRequest& request, std::string_view window);
Refusal check_origin(const IpcRequest& request, std::string_view origin);
/// The capability's command list ("Command <name> not allowed by ACL").
Refusal check_command(const IpcRequest& request);
/// The row's scope over the call's target. On admission it records, in
/// `call.scoped_target`, the target as the scope resolved it.
Refusal check_scope(const CommandRow& row, CommandCall& call, Scopes& scopes);

}  // namespace quirelle
