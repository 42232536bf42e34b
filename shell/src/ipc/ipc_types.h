#pragma once
// What crosses from the window's scheme handler to the command router.
// The page's bridge calls a command as a same-origin
//   POST quirelle://localhost/__ipc/<command>
// carrying the per-launch key in the `X-Quirelle-Key` header; the body is JSON,
// or raw bytes for file and HTTP bodies (the content type says which).
#include <functional>
#include <map>
#include <string>

namespace quirelle {

inline constexpr const char* kIpcPathPrefix = "/__ipc/";
inline constexpr const char* kIpcKeyHeader = "X-Quirelle-Key";

struct IpcRequest {
  std::string command;       ///< percent-decoded path after /__ipc/, e.g. "plugin:fs|write_file"
  std::string key;           ///< value of the X-Quirelle-Key header, empty when absent
  std::string origin;        ///< the request's Origin header ("null" from a sandboxed frame)
  std::string webview;       ///< label of the web view that sent it ("main")
  std::map<std::string, std::string> headers;  ///< all request headers, names lower-cased
  std::string content_type;  ///< "application/json" or "application/octet-stream"
  std::string body;          ///< raw request body
};

struct IpcResponse {
  int status = 200;  ///< 200 answered, 4xx refused or failed; the body says why
  std::string content_type = "application/json";
  std::string body;
  std::map<std::string, std::string> headers;
};

/// Called at most once, on the main loop; may be called after the handler returned.
using IpcResponder = std::function<void(IpcResponse)>;
/// Runs on the main loop for every /__ipc/ request.
using IpcHandler = std::function<void(IpcRequest, IpcResponder)>;

}  // namespace quirelle
