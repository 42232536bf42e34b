/*
 * Each check compares one field of the request with a setting and returns either nothing or a
 * forbidden error that names the command. check_scope chooses a pattern list or the path scope by
 * the row's scope kind. On admission it writes the target, as resolved, into the call, and the
 * handler then acts on that value.
 */
#include "ipc/check_pipeline.h"

#include "ipc/capability.h"
#include "ipc/launch_key.h"
#include "ipc/url_scope.h"

namespace quirelle {

Refusal check_key(const IpcRequest& request, std::string_view key) {
  // An empty key would let a header-less request through; never match one.
  if (key.empty() || !keys_equal(request.key, key)) {
    // The message names the command only, never either key.
    return make_error(ErrorCode::forbidden,
                      "Command " + request.command + " refused: the call did not come from the studio's own bridge");
  }
  return std::nullopt;
}

Refusal check_web_view(const IpcRequest& request, std::string_view window) {
  // The label must match exactly, so a second window with another label is refused even when it
  // shows the same page.
  if (request.webview != window) {
    return make_error(ErrorCode::forbidden,
                      "Command " + request.command + " not allowed for web view \"" + request.webview + "\"");
  }
  return std::nullopt;
}

Refusal check_origin(const IpcRequest& request, std::string_view origin) {
  // A request with no origin still fails the comparison; the message then shows "(none)" instead
  // of an empty name.
  if (request.origin != origin) {
    return make_error(ErrorCode::forbidden,
                      "Command " + request.command + " not allowed for origin " +
                          (request.origin.empty() ? "(none)" : request.origin));
  }
  return std::nullopt;
}

Refusal check_command(const IpcRequest& request) {
  if (!command_allowed(request.command)) return make_error(ErrorCode::forbidden, acl_refusal(request.command));
  return std::nullopt;
}

Refusal check_scope(const CommandRow& row, CommandCall& call, Scopes& scopes) {
  // Unscoped rows return before their target is asked for, so they need no target function.
  if (row.scope == ScopeKind::none) return std::nullopt;
  const auto target = row.target(call);
  if (!target) return std::nullopt;  // acts on a resource admitted when it was made
  switch (row.scope) {
    case ScopeKind::http:
      // http and opener targets are recorded unchanged; only fs records a different, resolved
      // form.
      if (!url_in_scope(*target, scopes.http)) return make_error(ErrorCode::forbidden, http_scope_refusal(*target));
      call.scoped_target = *target;
      return std::nullopt;
    case ScopeKind::opener:
      if (!url_in_scope(*target, scopes.opener)) return make_error(ErrorCode::forbidden, opener_scope_refusal(*target));
      call.scoped_target = *target;
      return std::nullopt;
    case ScopeKind::fs: {
      // A null path scope admits nothing, so every fs call is refused.
      auto admitted = scopes.paths ? scopes.paths->admit(*target) : std::nullopt;
      if (!admitted) return make_error(ErrorCode::forbidden, path_scope_refusal(*target));
      call.scoped_target = std::move(*admitted);
      return std::nullopt;
    }
    case ScopeKind::none:
      break;
  }
  // Reached only when the switch falls through for ScopeKind::none, which has already returned
  // above.
  return std::nullopt;
}

}  // namespace quirelle
