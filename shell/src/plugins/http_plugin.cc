#include "plugins/http_plugin.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http/curl_handles.h"

namespace quirelle {
namespace {

using nlohmann::json;

IpcResponse json_answer(const json& value) {
  IpcResponse r;
  r.body = value.dump();
  return r;
}

IpcResponse error_answer(const Error& error) {
  IpcResponse r;
  r.status = error.code == ErrorCode::forbidden ? 403 : 400;
  r.body = json{{"code", error_code_name(error.code)}, {"message", error.message}}.dump();
  return r;
}

// Header values are byte strings; the page's Headers hold them as code points
// 0-255, so they cross as Latin-1 mapped into UTF-8, never as raw bytes that
// may not be UTF-8 at all.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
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
  for (std::size_t i = 0; i < text.size(); i++) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string percent_decode(const std::string& text) {
  int len = 0;
  http::CurlString raw(curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &len));
  return raw ? std::string(raw.get(), static_cast<std::size_t>(len)) : std::string();
}

Result<http::HttpRequest> read_fetch_args(const IpcRequest& request) {
  auto bad = [](std::string why) { return make_error(ErrorCode::invalid_argument, std::move(why)); };
  auto it = request.headers.find("args");
  if (it == request.headers.end()) return bad("missing fetch arguments");
  json args = json::parse(percent_decode(it->second), nullptr, false);
  if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) return bad("missing fetch url");

  http::HttpRequest out;
  out.url = args["url"].get<std::string>();
  if (args.contains("method")) {
    if (!args["method"].is_string()) return bad("fetch method must be text");
    out.method = args["method"].get<std::string>();
  }
  if (args.contains("headers")) {
    if (!args["headers"].is_array()) return bad("fetch headers must be a list of [name, value] pairs");
    for (const auto& pair : args["headers"]) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return bad("fetch headers must be a list of [name, value] pairs");
      }
      auto value = utf8_to_latin1(pair[1].get<std::string>());
      if (!value) return bad("invalid value for header " + pair[0].get<std::string>());
      out.headers.emplace_back(pair[0].get<std::string>(), std::move(*value));
    }
  }
  out.body = request.body;
  return out;
}

std::optional<http::TransferId> read_rid(const IpcRequest& request) {
  json args = json::parse(request.body, nullptr, false);
  if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned()) return std::nullopt;
  return args["rid"].get<http::TransferId>();
}

const Error kBadRid{ErrorCode::invalid_argument, "missing request id"};

}  // namespace

HttpCommands make_http_commands(http::HttpClient& client) {
  HttpCommands c;
  c.fetch = [&client](IpcRequest request, IpcResponder respond) {
    auto parsed = read_fetch_args(request);
    if (!parsed) return respond(error_answer(parsed.error()));
    auto id = client.start(std::move(parsed).value());
    if (!id) return respond(error_answer(id.error()));
    respond(json_answer(id.value()));
  };
  c.fetch_send = [&client](IpcRequest request, IpcResponder respond) {
    auto rid = read_rid(request);
    if (!rid) return respond(error_answer(kBadRid));
    client.send(*rid, [respond, rid = *rid](Result<http::HttpHead> head) {
      if (!head) return respond(error_answer(head.error()));
      json headers = json::array();
      for (const auto& [name, value] : head.value().headers) {
        headers.push_back({latin1_to_utf8(name), latin1_to_utf8(value)});
      }
      respond(json_answer({{"status", head.value().status},
                           {"statusText", latin1_to_utf8(head.value().status_text)},
                           {"url", latin1_to_utf8(head.value().url)},
                           {"headers", std::move(headers)},
                           {"rid", rid}}));
    });
  };
  c.fetch_read_body = [&client](IpcRequest request, IpcResponder respond) {
    auto rid = read_rid(request);
    if (!rid) return respond(error_answer(kBadRid));
    client.read_body(*rid, [respond](Result<std::string> chunk) {
      if (!chunk) return respond(error_answer(chunk.error()));
      IpcResponse r;
      r.content_type = "application/octet-stream";
      r.body = std::move(chunk).value();
      respond(std::move(r));
    });
  };
  c.fetch_cancel = [&client](IpcRequest request, IpcResponder respond) {
    auto rid = read_rid(request);
    if (!rid) return respond(error_answer(kBadRid));
    client.cancel(*rid);
    respond(json_answer(nullptr));
  };
  c.fetch_cancel_body = [&client](IpcRequest request, IpcResponder respond) {
    auto rid = read_rid(request);
    if (!rid) return respond(error_answer(kBadRid));
    client.cancel_body(*rid);
    respond(json_answer(nullptr));
  };
  return c;
}

}  // namespace quirelle
