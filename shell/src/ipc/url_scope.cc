#include "ipc/url_scope.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quirelle {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_scheme_char(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isalpha(u)) return true;
  return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

// Only web and websocket schemes have a default; for any other scheme a pattern without a port
// matches only addresses that give none.
std::string default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "http" || scheme == "ws") return "80";
  return {};
}

// Hosts are compared as names: one byte per character, labels never empty.
bool valid_host_name(std::string_view host) {
  // Only lower-case letters pass, so callers lower-case the host before this check.
  if (host.empty() || host.front() == '.' || host.back() == '.') return false;
  if (host.find("..") != std::string_view::npos) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::islower(c) || std::isdigit(c) || c == '-' || c == '.' || c == '_';
  });
}

bool valid_ipv6_literal(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  return std::all_of(host.begin() + 1, host.end() - 1, [](unsigned char c) {
    return std::isxdigit(c) || c == ':' || c == '.';
  });
}

bool valid_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  return std::stoul(std::string(port)) <= 65535;
}

std::string canonical_port(std::string_view port) {
  const auto digits = port.find_first_not_of('0');
  // Strips leading zeros so "0080" equals "80"; an all-zero port becomes "0" rather than empty.
  return digits == std::string_view::npos ? "0" : std::string(port.substr(digits));
}

struct Pattern {
  std::string scheme;
  bool hierarchical = false;
  std::string host;  // "*", "*.domain" or an exact name
  std::string port;  // required port
  std::string path;  // empty or "*" for any
};

std::optional<Pattern> parse_pattern(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Pattern p;
  p.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") {
    // Opaque patterns must be exactly "<scheme>:*"; "mailto:a@b" fails to parse and so matches
    // nothing.
    if (rest != "*") return std::nullopt;
    return p;
  }
  p.hierarchical = true;
  rest.remove_prefix(2);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  p.path = slash == std::string_view::npos ? "*" : std::string(rest.substr(slash));
  if (p.path == "/*") p.path = "*";
  const auto port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    p.port = canonical_port(authority.substr(port_colon + 1));
    authority = authority.substr(0, port_colon);
  } else {
    p.port = default_port(p.scheme);
  }
  p.host = lower(authority);
  if (p.host.empty()) return std::nullopt;
  return p;
}

bool host_matches(const Pattern& p, const ScopedUrl& u) {
  if (p.host == "*") return true;
  // A name given before '@' may be read as the host by one parser and as a user
  // name by another; a scope that names hosts admits neither.
  if (u.userinfo) return false;
  if (p.host.starts_with("*.")) {
    const std::string_view domain = std::string_view(p.host).substr(1);  // ".domain"
    // Keeping the leading dot in `domain` makes "*.example.com" match "a.example.com" but neither
    // "example.com" (too short) nor "badexample.com" (no dot before it).
    return u.host.size() > domain.size() && u.host.ends_with(domain);
  }
  return u.host == p.host;
}

bool path_matches(const Pattern& p, const ScopedUrl& u) {
  if (p.path == "*") return true;
  if (p.path.ends_with('*')) return u.path.starts_with(std::string_view(p.path).substr(0, p.path.size() - 1));
  return u.path == p.path;
}

bool matches(const Pattern& p, const ScopedUrl& u) {
  if (p.scheme != u.scheme) return false;
  if (!p.hierarchical) return true;
  if (!u.hierarchical) return false;
  if (p.host != "*" && p.port != u.port) return false;
  return host_matches(p, u) && path_matches(p, u);
}

}  // namespace

std::optional<ScopedUrl> parse_scoped_url(std::string_view url) {
  // Bytes that WHATWG, libcurl and GIO would each read in their own way.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  }
  std::size_t i = 0;
  while (i < url.size() && url[i] != ':' && is_scheme_char(url[i], i == 0)) ++i;
  if (i == 0 || i >= url.size() || url[i] != ':') return std::nullopt;
  ScopedUrl u;
  u.scheme = lower(url.substr(0, i));
  std::string_view rest = url.substr(i + 1);
  if (rest.substr(0, 2) != "//") {
    u.rest = std::string(rest);
    return u;
  }
  u.hierarchical = true;
  rest.remove_prefix(2);
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  const std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  u.path = tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    u.userinfo = true;
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  u.host = lower(host);
  if (!valid_host_name(u.host) && !valid_ipv6_literal(u.host)) return std::nullopt;
  if (port.empty()) {
    u.port = default_port(u.scheme);
  } else {
    if (!valid_port(port)) return std::nullopt;
    u.port = canonical_port(port);
  }
  return u;
}

// Pattern texts that fail to parse match nothing, and an empty list admits nothing.
bool url_in_scope(std::string_view url, std::span<const std::string> patterns) {
  const auto parsed = parse_scoped_url(url);
  if (!parsed) return false;
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& text) {
    const auto pattern = parse_pattern(text);
    return pattern && matches(*pattern, *parsed);
  });
}

std::string http_scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

std::string opener_scope_refusal(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

std::span<const std::string> opener_url_scope() {
  // The web patterns have host "*", so they admit any host on any port; mail and telephone
  // addresses are matched by scheme alone.
  static const std::array<std::string, 4> scope{"mailto:*", "tel:*", "http://*", "https://*"};
  return scope;
}

}  // namespace quirelle
