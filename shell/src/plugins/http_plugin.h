#pragma once
// The five `plugin:http|*` commands over the native HTTP client.
//
//   fetch             raw request body; header `args` = percent-encoded JSON
//                     {method, url, headers: [[name, value], ...]}; answers the id
//   fetch_send        {rid} -> {status, statusText, url, headers, rid} once the
//                     final response head is in
//   fetch_read_body   {rid} -> raw bytes, the last of which is the end flag
//                     {rid, push: true} -> null at once; the piece (the same
//                     bytes and end flag) goes to the page's bridge instead, as
//                     deliverBody(rid, {data}) or deliverBody(rid, {error, code}),
//                     in body order however many such reads are open
//   fetch_cancel      {rid} -> null; drops the request at any point
//   fetch_cancel_body {rid} -> null; drops the rest of a body
//
// Every row carries the HTTP URL scope: `fetch` names its address, the others
// act on a request whose address was admitted when it started. Redirect hops
// are checked by the client itself.
//
// Pushed pieces exist because the web view reads the command bridge's answers
// 8 KiB at a time through its scheme handler, which caps a body read that way
// far below what the network gives; a pushed piece crosses in one message.
#include <span>
#include <string>

#include "http/http_client.h"
#include "ipc/command_table.h"
#include "ipc/ipc_types.h"

namespace quirelle {
namespace app {
struct PluginContext;
}
struct PluginHost;

/// Hands one piece of a pushed body to the page (the window's
/// call_bridge("deliverBody", rid, message)); main loop only.
using BodySender = std::function<void(http::TransferId rid, PageMessage message)>;

/// The bridge function pushed pieces go to.
inline constexpr const char* kBodyBridgeFunction = "deliverBody";

/// Adds the rows; `client` must outlive the table. Answers arrive on the main
/// loop through the client's poster. Without `send`, pushed reads are refused.
[[nodiscard]] Result<void> register_http(CommandTable& table, http::HttpClient& client, BodySender send = nullptr);

/// Pushed pieces for the host's window, once one is attached (dropped before).
BodySender window_body_sender(PluginHost& host);

/// The client's scope check over URL patterns (each connect origin + "/*").
http::ScopeCheck http_scope_check(std::vector<std::string> patterns);

/// The plugin-table function: makes the client (kept alive by the host) over
/// the host's HTTP scope and the system's roots and proxy settings, and adds
/// the rows. Null host: nothing to register into.
[[nodiscard]] Result<void> register_http_plugin(app::PluginContext& context);

}  // namespace quirelle
