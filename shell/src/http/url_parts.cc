/*
 * Reads addresses through libcurl's URL API and reduces them to UrlParts. parse_http_url parses
 * one absolute address, while resolve_http_url sets a base and then a reference on the same
 * handle, so the reference is resolved against the base. Both hand the handle to read_parts, which
 * pulls out the normalised URL, scheme, host and port, lower-cases scheme and host, and refuses
 * any scheme but http or https. same_origin compares the parts these two produce.
 */
#include "http/url_parts.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "http/curl_handles.h"

namespace quirelle::http {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Any part libcurl cannot give becomes the same generic error; read_parts replaces it with a
// message that quotes the address.
Result<std::string> part(CURLU* u, CURLUPart which, unsigned flags) {
  char* raw = nullptr;
  if (curl_url_get(u, which, &raw, flags) != CURLUE_OK) {
    return make_error(ErrorCode::invalid_argument, "missing URL part");
  }
  // The text is copied into a std::string before returning, so the caller never holds the raw
  // pointer.
  CurlString owned(raw);
  return std::string(owned.get());
}

Result<UrlParts> read_parts(CURLU* u, std::string_view shown) {
  auto scheme = part(u, CURLUPART_SCHEME, 0);
  auto host = part(u, CURLUPART_HOST, 0);
  auto port = part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto url = part(u, CURLUPART_URL, 0);
  if (!scheme || !host || !port || !url) {
    return make_error(ErrorCode::invalid_argument, "invalid URL: " + std::string(shown));
  }
  UrlParts parts{url.value(), lower(scheme.value()), lower(host.value()), port.value()};
  // CURLU_NON_SUPPORT_SCHEME lets other schemes parse, so they are refused here with a message
  // that names the rule.
  if (parts.scheme != "http" && parts.scheme != "https") {
    return make_error(ErrorCode::invalid_argument,
                      "only http and https addresses can be requested: " + std::string(shown));
  }
  return parts;
}

}  // namespace

Result<UrlParts> parse_http_url(std::string_view url) {
  UrlPtr u(curl_url());
  const std::string text(url);
  // No CURLU_GUESS_SCHEME: "api.github.com/x" is not an address.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    // Both a handle that could not be made and text libcurl rejects end here.
    return make_error(ErrorCode::invalid_argument, "invalid URL: " + text);
  }
  return read_parts(u.get(), text);
}

Result<UrlParts> resolve_http_url(std::string_view base, std::string_view reference) {
  UrlPtr u(curl_url());
  const std::string base_text(base);
  const std::string ref(reference);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK) {
    return make_error(ErrorCode::invalid_argument, "invalid URL: " + base_text);
  }
  // Setting a URL on a handle that holds one resolves it as a reference.
  if (curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return make_error(ErrorCode::invalid_argument, "invalid redirect address: " + ref);
  }
  // The scheme check applies to the resolved address, so a Location pointing at another scheme is
  // refused, and the error quotes the Location.
  return read_parts(u.get(), ref);
}

bool same_origin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace quirelle::http
