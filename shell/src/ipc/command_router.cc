/*
 * Turns IPC requests into command runs. admit applies the body-free checks, key, web view, origin
 * and command list, and then looks for a table row; handle repeats admit, parses the body into a
 * CommandCall, runs the row's scope check and calls the handler. Every outcome reaches the page
 * through answer_response or error_response, and a guarded Reply ensures the page hears once.
 */
#include "ipc/command_router.h"

#include <exception>

namespace quirelle {
namespace {

IpcResponse answer_response(CommandAnswer answer) {
  IpcResponse r;
  // Raw bytes win over JSON; a JSON answer keeps the response's default content type.
  if (answer.bytes) {
    r.content_type = "application/octet-stream";
    r.body = std::move(*answer.bytes);
  } else {
    // The replace handler substitutes invalid UTF-8 in strings instead of throwing while the
    // answer is written out.
    r.body = answer.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return r;
}

Result<CommandCall> read_call(IpcRequest& request) {
  CommandCall call;
  call.command = request.command;
  call.headers = std::move(request.headers);
  // Raw-body calls get null args, and any other arguments they have travel in the headers.
  if (request.content_type.starts_with("application/octet-stream")) {
    call.args = nullptr;
    call.bytes = std::move(request.body);
    return call;
  }
  // An empty body keeps the default empty object, so handlers can look arguments up without a null
  // check.
  if (request.body.empty()) return call;
  // Parsing does not throw; invalid text is discarded, and a valid non-object such as "[1]" or "5"
  // is refused as well.
  call.args = nlohmann::json::parse(request.body, nullptr, false);
  if (call.args.is_discarded() || !call.args.is_object()) {
    return make_error(ErrorCode::invalid_argument,
                      "Command " + request.command + " needs its arguments as a JSON object");
  }
  return call;
}

}  // namespace

// forbidden gives 403, cancelled 409, and io and internal both give 500. The final return covers
// values outside the listed codes.
int status_for(ErrorCode code) {
  switch (code) {
    case ErrorCode::invalid_argument: return 400;
    case ErrorCode::forbidden: return 403;
    case ErrorCode::not_found: return 404;
    case ErrorCode::cancelled: return 409;
    case ErrorCode::unavailable: return 503;
    case ErrorCode::io:
    case ErrorCode::internal: return 500;
  }
  return 500;
}

IpcResponse error_response(const Error& error) {
  IpcResponse r;
  r.status = status_for(error.code);
  r.body = nlohmann::json{{"code", error_code_name(error.code)}, {"message", error.message}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

CommandRouter::CommandRouter(CheckSettings settings, const CommandTable& table, Scopes scopes)
    : settings_(std::move(settings)), table_(table), scopes_(std::move(scopes)) {}

std::optional<IpcResponse> CommandRouter::admit(const IpcRequest& head) const {
  // All four checks are evaluated to build the list, and the first refusal in key, web view,
  // origin, command order is the one sent.
  for (const Refusal& refusal : {check_key(head, settings_.key), check_web_view(head, settings_.window),
                                 check_origin(head, settings_.origin), check_command(head)}) {
    if (refusal) return error_response(*refusal);
  }
  // A command on the list that no plugin registered is answered with 404 rather than 403.
  if (!table_.find(head.command)) {
    return error_response(
        make_error(ErrorCode::not_found, "Command " + head.command + " is not available in this build"));
  }
  return std::nullopt;
}

void CommandRouter::handle(IpcRequest request, IpcResponder respond) {
  // handle runs admit itself, so a refused request never has its body parsed.
  if (auto refused = admit(request)) return respond(std::move(*refused));
  // The row is non-null here because admit just found it.
  const CommandRow* row = table_.find(request.command);
  auto call = read_call(request);
  if (!call) return respond(error_response(call.error()));
  if (const Refusal refusal = check_scope(*row, call.value(), scopes_)) return respond(error_response(*refusal));

  // The handler may answer now or later; the page must hear exactly once.
  auto answered = std::make_shared<bool>(false);
  // Copies of the reply share one flag, so only the first call reaches `respond`.
  Reply reply = [respond, answered](CommandResult result) {
    if (*answered) return;
    *answered = true;
    respond(result ? answer_response(std::move(result).value()) : error_response(result.error()));
  };
  // A handler that throws is answered with internal. If it had already replied, the flag drops
  // this second answer.
  try {
    row->handler(std::move(call).value(), reply);
  } catch (const std::exception& e) {
    reply(make_error(ErrorCode::internal, "Command " + request.command + " failed: " + e.what()));
  }
}

IpcHandler CommandRouter::handler() {
  // The lambda keeps `this`, which is why the router must outlive the window.
  return [this](IpcRequest request, IpcResponder respond) { handle(std::move(request), std::move(respond)); };
}

IpcGate CommandRouter::gate() const {
  return [this](const IpcRequest& head) { return admit(head); };
}

}  // namespace quirelle
