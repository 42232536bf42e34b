/*
 * Reads the origin of an absolute address and compares it with the app origin. origin_of takes the
 * scheme up to the first colon, needs "//" before an authority, drops any userinfo, splits a
 * bracketed or plain host from a port and lower-cases scheme and host. A port equal to the
 * scheme's default is cleared, so origin_string and is_app_origin see one form per origin.
 */
#include "config/app_origin.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quirelle::config {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

int default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return -1;
}

}  // namespace

UrlOrigin origin_of(std::string_view url) {
  UrlOrigin o;
  const auto colon = url.find(':');
  // No colon, or a colon in first place, means no scheme; the result is the empty UrlOrigin.
  if (colon == std::string_view::npos || colon == 0) return o;
  const std::string_view scheme = url.substr(0, colon);
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
  if (!valid || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return o;
  o.scheme = lower(scheme);
  std::string_view rest = url.substr(colon + 1);
  // Without "//", as in mailto: or data:, only the scheme is filled in.
  if (!rest.starts_with("//")) return o;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // "https://trusted.example@evil.example/" names evil.example.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    authority.remove_prefix(host.size());
  } else {
    const auto pc = authority.find(':');
    host = authority.substr(0, pc);
    authority.remove_prefix(pc == std::string_view::npos ? authority.size() : pc);
  }
  o.host = lower(host);
  if (authority.starts_with(':') && authority.size() > 1) {
    int port = -1;
    const auto digits = authority.substr(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The port is kept only if every character after ':' is a digit and the number fits an int;
    // "host:8x" leaves -1.
    if (ec == std::errc() && end == digits.data() + digits.size()) o.port = port;
  }
  if (o.port == default_port(o.scheme)) o.port = -1;
  return o;
}

std::string origin_string(const UrlOrigin& origin) {
  std::string out = origin.scheme + "://" + origin.host;
  if (origin.port >= 0) out += ":" + std::to_string(origin.port);
  return out;
}

bool is_app_origin(std::string_view url) {
  const UrlOrigin o = origin_of(url);
  return o.scheme == kAppScheme && o.host == kAppHost && o.port < 0;
}

}  // namespace quirelle::config
