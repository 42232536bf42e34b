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
//
// Every row carries the HTTP URL scope: `fetch` names its address, the others
// act on a request whose address was admitted when it started. Redirect hops
// are checked by the client itself.
#include <span>
#include <string>

#include "http/http_client.h"
#include "ipc/command_table.h"

namespace quirelle {
namespace app {
struct PluginContext;
}

/// Adds the rows; `client` must outlive the table. Answers arrive on the main
/// loop through the client's poster.
[[nodiscard]] Result<void> register_http(CommandTable& table, http::HttpClient& client);

/// The client's scope check over URL patterns (each connect origin + "/*").
http::ScopeCheck http_scope_check(std::vector<std::string> patterns);

/// The plugin-table function: makes the client (kept alive by the host) over
/// the host's HTTP scope and the system's roots and proxy settings, and adds
/// the rows. Null host: nothing to register into.
[[nodiscard]] Result<void> register_http_plugin(app::PluginContext& context);

}  // namespace quirelle
