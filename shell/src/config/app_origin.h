#pragma once
// The origin the page is served from, and reading an origin out of an address.
#include <string>
#include <string_view>

namespace quirelle::config {

inline constexpr std::string_view kAppScheme = "quirelle";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "quirelle://localhost";

struct UrlOrigin {
  std::string scheme;  ///< lower case, without ":"
  std::string host;    ///< lower case, userinfo removed; empty for mailto:, tel:, data:, ...
  int port = -1;       ///< explicit port, or -1
};

/// Splits a canonical absolute address (as the web view hands it over) into
/// its origin parts. An address without a scheme gives an empty scheme.
UrlOrigin origin_of(std::string_view url);

/// "scheme://host[:port]", with the scheme's default port left out.
std::string origin_string(const UrlOrigin& origin);

bool is_app_origin(std::string_view url);

}  // namespace quirelle::config
