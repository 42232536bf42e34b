#include "http/redirect.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <strings.h>

#include "http/url_parts.h"

namespace quirelle::http {
namespace {

bool name_is(const std::string& name, const char* wanted) {
  return strcasecmp(name.c_str(), wanted) == 0;
}

void drop_headers(HeaderList& headers, std::initializer_list<const char*> names) {
  std::erase_if(headers, [&](const auto& h) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name_is(h.first, n); });
  });
}

// The providers name their key headers freely (x-api-key, x-goog-api-key,
// api-key, ...), so a credential is known by the words in its name.
bool is_credential_header(const std::string& name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"auth", "cookie", "key", "token", "secret", "password", "session", "signature",
                           "credential"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<HttpRequest> redirected_request(const HttpRequest& current, int status,
                                       std::string_view location) {
  auto from = parse_http_url(current.url);
  if (!from) return from.error();
  auto to = resolve_http_url(from.value().url, location);
  if (!to) return to.error();

  HttpRequest next = current;
  next.url = to.value().url;
  const bool to_get = (status == 303 && current.method != "HEAD") ||
                      ((status == 301 || status == 302) && current.method == "POST");
  if (to_get) {
    next.method = "GET";
    next.body.clear();
    drop_headers(next.headers, {"content-type", "content-length", "content-encoding",
                                "content-language", "content-location"});
  }
  if (same_origin(from.value(), to.value())) return next;
  // The page's credentials (its keys, tokens and cookie) are for the host it
  // named, never for wherever that host sends us next.
  std::erase_if(next.headers, [](const auto& h) { return is_credential_header(h.first); });
  // A browser re-sends a body to another origin only once that origin agreed
  // through CORS; this client asks no such question, so it never does.
  if (!next.body.empty()) {
    return make_error(ErrorCode::io, "request to " + current.url + " was redirected to another origin, " +
                                         next.url + ", which its body is not sent to");
  }
  return next;
}

}  // namespace quirelle::http
