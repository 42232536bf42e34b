#pragma once
// URL scopes: which addresses the HTTP client may request and the opener may
// hand to the system browser. Addresses are parsed and compared part by part,
// never matched as text against a glob, so "https://evil.example/?.workers.dev/"
// is a request to evil.example and nothing else.
//
// A pattern is "<scheme>:*" (any address of that scheme, e.g. "mailto:*") or
// "<scheme>://<host>[:<port>][<path>]" where <host> is an exact name, "*" (any
// host) or "*.<domain>" (any name ending in "." + domain, never the domain
// itself), and <path> is "/*" or absent (any path) or a path that must match
// exactly, with a trailing "*" matching any rest. A pattern without a port
// admits only the scheme's default port.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quirelle {

/// An address split the way the scope reads it. Hosts are lower-cased.
struct ScopedUrl {
  std::string scheme;     ///< lower case, without ':'
  bool hierarchical = false;  ///< "scheme://authority..." form
  std::string host;       ///< empty for non-hierarchical addresses
  std::string port;       ///< explicit or the scheme's default; empty when unknown
  bool userinfo = false;  ///< the authority carried "user@" (parsers disagree on such hosts)
  std::string path;       ///< path, query and fragment as written ("/" when empty)
  std::string rest;       ///< for non-hierarchical addresses, everything after ':'
};

/// Splits an absolute address; nothing when it is not one or carries bytes that
/// parsers read differently (spaces, control characters, backslashes, a host
/// outside [a-z0-9.-_] or an IPv6 literal, empty host labels).
std::optional<ScopedUrl> parse_scoped_url(std::string_view url);

/// True when the address matches at least one pattern.
bool url_in_scope(std::string_view url, std::span<const std::string> patterns);

/// "url not allowed on the configured scope: <url>" — the HTTP client's refusal.
std::string http_scope_refusal(std::string_view url);

/// "Not allowed to open url <url>" — the opener's refusal.
std::string opener_scope_refusal(std::string_view url);

/// The opener's scope: mail, telephone and web addresses.
std::span<const std::string> opener_url_scope();

}  // namespace quirelle
