#pragma once
// The command router: the window's IPC handler. Every request passes the check
// pipeline; only then is the body read and the command's row run. The checks
// that need no body (key, web view, origin, command list) also run as the
// window's IPC gate, before the body is read at all.
//
// Answers: 200 with the command's JSON (or raw bytes as
// application/octet-stream); a refusal or failure with a 4xx/5xx status and
// the JSON {"code": <error code name>, "message": <text>}, the message exact
// for refusals ("Command <name> not allowed by ACL", ...).
#include <memory>
#include <optional>

#include "ipc/check_pipeline.h"
#include "ipc/command_table.h"
#include "ipc/ipc_types.h"

namespace quirelle {

class CommandRouter {
 public:
  /// The table and the path scope must outlive the router.
  CommandRouter(CheckSettings settings, const CommandTable& table, Scopes scopes);

  /// Runs one request; `respond` is called exactly once, maybe later.
  void handle(IpcRequest request, IpcResponder respond);

  /// The refusal for a request's head (key, web view, origin, command list,
  /// a row for the command), or nothing when its body may be read.
  std::optional<IpcResponse> admit(const IpcRequest& head) const;

  /// `handle` as the window's IpcHandler; the router must outlive the window.
  IpcHandler handler();
  /// `admit` as the window's IpcGate; the router must outlive the window.
  IpcGate gate() const;

 private:
  CheckSettings settings_;
  const CommandTable& table_;
  Scopes scopes_;
};

/// The HTTP status for an error code.
int status_for(ErrorCode code);

/// The answer the page sees for an error.
IpcResponse error_response(const Error& error);

}  // namespace quirelle
