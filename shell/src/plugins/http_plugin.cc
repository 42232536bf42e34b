/*
 * Registers the HTTP commands over the native HTTP client and wires that client into the plugin
 * host. A fetch reads its arguments from a percent-encoded JSON header. The scope checks the URL
 * named there, and the client starts the request with the scoped address. The later commands name
 * that request by its rid and offer the scope no new address. Response heads and body pieces
 * arrive through the client's callbacks. A body piece either answers its read directly or is
 * pushed to the window's bridge. Header text crosses the page boundary as Latin-1 carried in
 * UTF-8, in both directions.
 */
#include "plugins/http_plugin.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/plugins.h"
#include "ipc/url_scope.h"
#include "plugins/plugin_host.h"
#include "quirelle_build.h"

namespace quirelle {
namespace {

using nlohmann::json;

Error bad(std::string why) { return make_error(ErrorCode::invalid_argument, std::move(why)); }

// Header values are byte strings; the page's Headers hold them as code points
// 0-255, so they cross as Latin-1 mapped into UTF-8, never as raw bytes that
// may not be UTF-8 at all.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Each byte maps to one code point. For 0xE9, 0xC0 | (0xE9 >> 6) gives 0xC3 and 0x80 | (0xE9 &
  // 0x3F) gives 0xA9, so the result is "é" in UTF-8.
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::optional<std::string> utf8_to_latin1(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Only the lead bytes 0xC2 and 0xC3 are accepted, which cover the code points 0x80 to 0xFF.
  // Anything above Latin-1, or a lead byte at the end of the text, makes the value unusable.
  for (std::size_t i = 0; i < text.size(); i++) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      // For C3 A9: (0xC3 & 0x03) << 6 is 0xC0, and OR-ing in 0xA9 & 0x3F (0x29) gives the byte
      // 0xE9. The ++i consumes the continuation byte.
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

Result<json> fetch_args(const CommandCall& call) {
  auto it = call.headers.find("args");
  if (it == call.headers.end()) return bad("missing fetch arguments");
  // A header that fails to decode, or fails to parse, ends as a non-object. It is then reported as
  // a missing url rather than as a parse error.
  auto text = percent_decode(it->second);
  json args = text ? json::parse(*text, nullptr, false) : json();
  if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) return bad("missing fetch url");
  return args;
}

std::optional<std::string> fetch_target(const CommandCall& call) {
  // This is the address handed to the scope check. Arguments that cannot be read give no target at
  // all.
  auto args = fetch_args(call);
  if (!args) return std::nullopt;
  return args.value()["url"].get<std::string>();
}

Result<http::HttpRequest> fetch_request(const CommandCall& call) {
  auto parsed = fetch_args(call);
  if (!parsed) return parsed.error();
  const json& args = parsed.value();
  http::HttpRequest out;
  // The address the scope admitted, not a second reading of the argument.
  out.url = call.scoped_target.empty() ? args["url"].get<std::string>() : call.scoped_target;
  // The method is passed through unchanged. Without it, the request keeps the HttpRequest default.
  if (args.contains("method")) {
    if (!args["method"].is_string()) return bad("fetch method must be text");
    out.method = args["method"].get<std::string>();
  }
  if (args.contains("headers")) {
    const char* shape = "fetch headers must be a list of [name, value] pairs";
    if (!args["headers"].is_array()) return bad(shape);
    for (const auto& pair : args["headers"]) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return bad(shape);
      // Only values are converted back to bytes. Names go through as given, and one unconvertible
      // value fails the whole fetch.
      auto value = utf8_to_latin1(pair[1].get<std::string>());
      if (!value) return bad("invalid value for header " + pair[0].get<std::string>());
      out.headers.emplace_back(pair[0].get<std::string>(), std::move(*value));
    }
  }
  // The request body is the raw bytes of the call, not anything from the JSON arguments.
  out.body = call.bytes;
  return out;
}

std::optional<http::TransferId> rid_of(const CommandCall& call) {
  const json& args = call.args;
  // The rid must be an unsigned JSON number. A string, negative or missing rid gives no id.
  if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned()) return std::nullopt;
  return args["rid"].get<http::TransferId>();
}

json head_json(const http::HttpHead& head, http::TransferId rid) {
  json headers = json::array();
  // Both header names and values are converted, as are the status text and the URL, so the answer
  // is always valid UTF-8 JSON.
  for (const auto& [name, value] : head.headers) headers.push_back({latin1_to_utf8(name), latin1_to_utf8(value)});
  return {{"status", head.status},
          {"statusText", latin1_to_utf8(head.status_text)},
          {"url", latin1_to_utf8(head.url)},
          {"headers", std::move(headers)},
          {"rid", rid}};
}

bool wants_push(const CommandCall& call) {
  if (!call.args.is_object()) return false;
  const auto it = call.args.find("push");
  // Only a literal true turns on pushing. Any other value, or none, reads the body piece by piece
  // through replies.
  return it != call.args.end() && it->is_boolean() && it->get<bool>();
}

PageMessage piece_message(Result<std::string> chunk) {
  PageMessage m;
  if (chunk) {
    m.data = std::move(chunk).value();
  } else {
    // A failed read becomes an error message plus the error code's name, sent in place of data.
    m.fields = {{"error", chunk.error().message}, {"code", error_code_name(chunk.error().code)}};
  }
  return m;
}

const Error kNoRid{ErrorCode::invalid_argument, "missing request id"};

// The rid commands give no target of their own, so the scope never receives a new address from
// them.
std::optional<std::string> no_new_target(const CommandCall&) { return std::nullopt; }

}  // namespace

Result<void> register_http(CommandTable& table, http::HttpClient& client, BodySender send) {
  std::vector<CommandRow> rows;
  rows.push_back({"plugin:http|fetch", ScopeKind::http, fetch_target, [&client](CommandCall call, Reply reply) {
                    auto request = fetch_request(call);
                    if (!request) return reply(request.error());
                    // The start fails or succeeds at once, and the answer is the new transfer's
                    // id.
                    auto id = client.start(std::move(request).value());
                    if (!id) return reply(id.error());
                    reply(CommandAnswer::of(id.value()));
                  }});
  rows.push_back({"plugin:http|fetch_send", ScopeKind::http, no_new_target, [&client](CommandCall call, Reply reply) {
                    auto rid = rid_of(call);
                    if (!rid) return reply(kNoRid);
                    // The reply is copied into the callback, and the head is answered whenever the
                    // client delivers it.
                    client.send(*rid, [reply, rid = *rid](Result<http::HttpHead> head) {
                      if (!head) return reply(head.error());
                      reply(CommandAnswer::of(head_json(head.value(), rid)));
                    });
                  }});
  rows.push_back({"plugin:http|fetch_read_body", ScopeKind::http, no_new_target,
                  [&client, send](CommandCall call, Reply reply) {
                    auto rid = rid_of(call);
                    if (!rid) return reply(kNoRid);
                    if (wants_push(call)) {
                      // A missing send, for example in a table built without a window sender,
                      // refuses pushed reads rather than losing their pieces.
                      if (!send) return reply(make_error(ErrorCode::unavailable, "pushed bodies need the window"));
                      client.read_body(*rid, [send, rid = *rid](Result<std::string> chunk) {
                        send(rid, piece_message(std::move(chunk)));
                      });
                      // The command answers null at once, while the piece itself arrives later
                      // through send.
                      return reply(CommandAnswer::of(nullptr));
                    }
                    client.read_body(*rid, [reply](Result<std::string> chunk) {
                      if (!chunk) return reply(chunk.error());
                      // Answered raw, so the body bytes, end flag included, cross without JSON
                      // encoding.
                      reply(CommandAnswer::raw(std::move(chunk).value()));
                    });
                  }});
  rows.push_back({"plugin:http|fetch_cancel", ScopeKind::http, no_new_target, [&client](CommandCall call, Reply reply) {
                    auto rid = rid_of(call);
                    if (!rid) return reply(kNoRid);
                    client.cancel(*rid);
                    reply(CommandAnswer::of(nullptr));
                  }});
  rows.push_back({"plugin:http|fetch_cancel_body", ScopeKind::http, no_new_target,
                  [&client](CommandCall call, Reply reply) {
                    auto rid = rid_of(call);
                    if (!rid) return reply(kNoRid);
                    client.cancel_body(*rid);
                    reply(CommandAnswer::of(nullptr));
                  }});
  // Rows are added one at a time. The first failure is returned, and any rows added before it
  // remain in the table.
  for (auto& row : rows) {
    if (auto added = table.add(std::move(row)); !added) return added;
  }
  return {};
}

http::ScopeCheck http_scope_check(std::vector<std::string> patterns) {
  // The patterns are moved into the check, so the client owns its own copy of the scope.
  return [patterns = std::move(patterns)](std::string_view url) { return url_in_scope(url, patterns); };
}

BodySender window_body_sender(PluginHost& host) {
  return [&host](http::TransferId rid, PageMessage message) {
    // The window is looked up on every piece. Pieces that arrive while no window is attached are
    // dropped, and the host must outlive the client.
    if (host.window) host.window->call_bridge(kBodyBridgeFunction, rid, std::move(message));
  };
}

Result<void> register_http_plugin(app::PluginContext& context) {
  // Without a host or a dispatcher, nothing is registered and the call still succeeds.
  if (!context.host || !context.dispatch) return {};
  PluginHost& host = *context.host;
  http::ClientOptions options;
  // The client's callbacks are posted through dispatch, which is how answers reach the main loop.
  options.post = context.dispatch;
  options.in_scope = http_scope_check(host.http_scope);
  // GitHub's API refuses requests that carry no User-Agent.
  options.user_agent = std::string(generated::kProductName) + "/" + generated::kVersion;
  auto client = std::make_shared<http::HttpClient>(std::move(options));
  // The host keeps the shared client alive because the rows below hold it only by reference.
  host.keep.push_back(client);  // before the rows that refer to it
  return register_http(host.table, *client, window_body_sender(host));
}

}  // namespace quirelle
