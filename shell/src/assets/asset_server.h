#pragma once
// What the window's scheme handler answers for a request path: an asset (with
// its fallbacks), the command bridge, or nothing. Pure, so tests reach it
// without a web view.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"

namespace quirelle::assets {

/// Percent-decodes a URL path; a malformed escape is kept as written.
std::string percent_decode(std::string_view path);

enum class RouteKind {
  asset,      ///< serve `entry`
  ipc,        ///< hand `command` to the command bridge; never served from the table
  not_found,  ///< no entry, not even the root page
};

struct Route {
  RouteKind kind = RouteKind::not_found;
  const AssetEntry* entry = nullptr;
  std::string command;  ///< percent-decoded path after "/__ipc/"
};

/// Resolves a request path (as sent, still percent-encoded, without query):
/// strip one trailing "/", decode, then try the key, key + ".html",
/// key + "/index.html" and finally "/index.html".
Route route_request(const AssetTable& table, std::string_view raw_path);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct AssetResponse {
  int status = 200;
  Headers headers;  ///< Content-Type always; Content-Security-Policy on HTML answers
  std::string body;
};

bool is_html(std::string_view content_type);

/// The headers of a successful answer for `entry`; `policy` goes on HTML answers as given.
Headers asset_headers(const AssetEntry& entry, std::string_view policy);

/// Decompresses `entry` and answers it; a damaged entry answers 500.
AssetResponse answer_asset(const AssetTable& table, const AssetEntry& entry, std::string_view policy);

/// A plain-text refusal (404 not found, 405 wrong method, 500 damaged).
AssetResponse answer_error(int status, std::string_view message);

/// Route and answer in one step, for everything but the command bridge, whose
/// paths answer 404 here: they are never served from the table.
AssetResponse serve(const AssetTable& table, std::string_view raw_path, std::string_view policy);

}  // namespace quirelle::assets
