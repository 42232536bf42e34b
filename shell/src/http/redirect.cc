#include "http/redirect.h"

#include <algorithm>
#include <array>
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
  // The page's credentials are for the host it named, never for wherever that
  // host sends us next.
  if (!same_origin(from.value(), to.value())) {
    drop_headers(next.headers, {"authorization"});
  }
  return next;
}

}  // namespace quirelle::http
