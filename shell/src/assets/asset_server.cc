/*
 * Turns a request path into an answer. route_request decodes it and sends anything under the
 * bridge prefix to the ipc route; otherwise it looks the key up in the table with three fallbacks,
 * the last being the root page. serve and answer_asset turn that route into a status, headers and
 * a decompressed body, and bridge paths answer 404 there.
 */
#include "assets/asset_server.h"

#include "ipc/ipc_types.h"

namespace quirelle::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a non-hex character, which makes percent_decode keep the escape as written.
  return -1;
}

constexpr std::string_view kRootPage = "/index.html";

// "/__ipc" itself counts too: the prefix must never reach the table in any spelling.
bool is_ipc_path(std::string_view decoded) {
  const std::string_view prefix = kIpcPathPrefix;
  return decoded.starts_with(prefix) || decoded == prefix.substr(0, prefix.size() - 1);
}

}  // namespace

std::string percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A '%' with fewer than two characters after it is copied as is.
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For example "%2f" gives 2 * 16 + 15 = 47.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

Route route_request(const AssetTable& table, std::string_view raw_path) {
  // Decode before looking at the prefix, so "/%5F%5Fipc/x" is the bridge too.
  const std::string full = percent_decode(raw_path);
  if (is_ipc_path(full)) {
    const std::string_view prefix = kIpcPathPrefix;
    // The command is what follows the prefix, or empty when the path is just the prefix or its
    // shorter spelling.
    return {RouteKind::ipc, nullptr, full.size() > prefix.size() ? full.substr(prefix.size()) : ""};
  }
  std::string_view trimmed = raw_path;
  // Only one trailing slash is stripped, and before decoding, so an encoded "%2F" at the end
  // survives as a slash in the key.
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string key = percent_decode(trimmed);
  // "/" trims to empty and so asks for the root page.
  if (key.empty()) key = kRootPage;
  if (!key.starts_with('/')) key.insert(key.begin(), '/');

  if (const auto* e = lookup(table, key)) return {RouteKind::asset, e, {}};
  if (const auto* e = lookup(table, key + ".html")) return {RouteKind::asset, e, {}};
  if (const auto* e = lookup(table, key + "/index.html")) return {RouteKind::asset, e, {}};
  // Any unknown path falls back to the root page, so not_found comes only from a table without
  // "/index.html".
  if (const auto* e = lookup(table, kRootPage)) return {RouteKind::asset, e, {}};
  return {};
}

bool is_html(std::string_view content_type) { return content_type.starts_with("text/html"); }

Headers asset_headers(const AssetEntry& entry, std::string_view policy) {
  Headers h{{"Content-Type", std::string(entry.content_type)}};
  if (is_html(entry.content_type)) h.emplace_back("Content-Security-Policy", std::string(policy));
  return h;
}

AssetResponse answer_asset(const AssetTable& table, const AssetEntry& entry, std::string_view policy) {
  auto body = decompress(table, entry);
  if (!body) return answer_error(500, body.error().message);
  return {200, asset_headers(entry, policy), std::move(body).value()};
}

AssetResponse answer_error(int status, std::string_view message) {
  return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(message)};
}

AssetResponse serve(const AssetTable& table, std::string_view raw_path, std::string_view policy) {
  const Route route = route_request(table, raw_path);
  switch (route.kind) {
    case RouteKind::asset:
      return answer_asset(table, *route.entry, policy);
    case RouteKind::ipc:
    case RouteKind::not_found:
      break;
  }
  return answer_error(404, "Not found");
}

}  // namespace quirelle::assets
