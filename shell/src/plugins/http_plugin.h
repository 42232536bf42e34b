#pragma once
// The five `plugin:http|*` commands over the native HTTP client.
//
//   fetch             raw request body; header `args` = percent-encoded JSON
//                     {method, url, headers: [[name, value], ...]}; answers the id
//   fetch_send        {rid} -> {status, statusText, url, headers, rid} once the
//                     final response head is in
//   fetch_read_body   {rid} -> raw bytes, the last of which is the end flag
//   fetch_cancel      {rid} -> null; drops the request at any point
//   fetch_cancel_body {rid} -> null; drops the rest of a body
#include "http/http_client.h"
#include "ipc/ipc_types.h"

namespace quirelle {

struct HttpCommands {
  IpcHandler fetch;
  IpcHandler fetch_send;
  IpcHandler fetch_read_body;
  IpcHandler fetch_cancel;
  IpcHandler fetch_cancel_body;
};

/// The handlers; answers arrive on the main loop through the client's poster.
HttpCommands make_http_commands(http::HttpClient& client);

}  // namespace quirelle
