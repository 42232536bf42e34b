#pragma once
// Parsing and resolving addresses with libcurl's URL parser, so the client
// and the redirect logic read addresses exactly as the transfer will.
#include <string>
#include <string_view>

#include "common/result.h"

namespace quirelle::http {

struct UrlParts {
  std::string url;     ///< normalised absolute form
  std::string scheme;  ///< lower case
  std::string host;    ///< lower case
  std::string port;    ///< explicit or the scheme's default
};

/// Parses an absolute http(s) address; anything else is invalid_argument.
Result<UrlParts> parse_http_url(std::string_view url);

/// Resolves a Location value against the address it came from.
Result<UrlParts> resolve_http_url(std::string_view base, std::string_view reference);

/// Scheme, host and port equal.
bool same_origin(const UrlParts& a, const UrlParts& b);

}  // namespace quirelle::http
