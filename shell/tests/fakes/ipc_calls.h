#pragma once
// Calls a command through the router as the page's bridge would, and keeps
// the answer (which may come later).
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/command_router.h"

namespace quirelle::testing {

inline constexpr const char* kTestKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

/// A request that passes the key, web view and origin checks.
inline IpcRequest page_request(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
  IpcRequest r;
  r.command = std::move(command);
  r.key = kTestKey;
  r.origin = "quirelle://localhost";
  r.webview = "main";
  r.content_type = "application/json";
  r.body = args.dump();
  return r;
}

/// A raw-body request with extra headers (file bodies).
inline IpcRequest raw_request(std::string command, std::string bytes, std::map<std::string, std::string> headers) {
  IpcRequest r = page_request(std::move(command));
  r.content_type = "application/octet-stream";
  r.body = std::move(bytes);
  r.headers = std::move(headers);
  return r;
}

struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
  std::string message() const { return json().value("message", ""); }
};

/// Filled when the router answers; empty while a command is still running.
using PendingAnswer = std::shared_ptr<std::optional<Answer>>;

inline PendingAnswer send(CommandRouter& router, IpcRequest request) {
  auto slot = std::make_shared<std::optional<Answer>>();
  router.handle(std::move(request), [slot](IpcResponse r) {
    if (slot->has_value()) throw std::logic_error("answered twice");
    *slot = Answer{r.status, r.content_type, r.body};
  });
  return slot;
}

/// For commands that answer at once.
inline Answer call(CommandRouter& router, IpcRequest request) {
  auto answer = send(router, std::move(request));
  if (!answer->has_value()) throw std::logic_error("no answer yet");
  return **answer;
}

inline CheckSettings test_settings() {
  CheckSettings s;
  s.key = kTestKey;
  return s;
}

}  // namespace quirelle::testing
