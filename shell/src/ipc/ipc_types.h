#pragma once
// What crosses from the window's scheme handler to the command router.
// The page's bridge calls a command as a same-origin
//   POST quirelle://localhost/__ipc/<command>
// carrying the per-launch key in the `X-Quirelle-Key` header; the body is JSON,
// or raw bytes for file and HTTP bodies (the content type says which).
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quirelle {

inline constexpr const char* kIpcPathPrefix = "/__ipc/";
inline constexpr const char* kIpcKeyHeader = "X-Quirelle-Key";

/// The largest command body read, 512 MiB. The largest legitimate bodies are
/// file writes of exported videos and clip uploads handed on to the HTTP
/// plugin; the studio advises clips under about 100 MB but must still send
/// one of 120 MiB, and this leaves room for well over four times that.
inline constexpr std::size_t kMaxIpcBodyBytes = std::size_t{512} << 20;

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

/// What the shell hands the page's bridge unasked (a piece of a streamed
/// body): named texts, and bytes that reach the page as a Uint8Array `data`.
struct PageMessage {
  std::vector<std::pair<std::string, std::string>> fields;
  std::optional<std::string> data;
};

/// Called at most once, on the main loop; may be called after the handler returned.
using IpcResponder = std::function<void(IpcResponse)>;
/// Runs on the main loop for every /__ipc/ request.
using IpcHandler = std::function<void(IpcRequest, IpcResponder)>;
/// Runs on the main loop for every /__ipc/ request before its body is read
/// (`head.body` is empty): a refusal to answer at once, or nothing to go on.
using IpcGate = std::function<std::optional<IpcResponse>(const IpcRequest& head)>;

}  // namespace quirelle
