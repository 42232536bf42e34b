#pragma once
// How one redirect hop changes a request. The client follows redirects itself
// (libcurl's own following is off) so that every hop passes the URL scope
// before anything connects to it.
#include <string_view>

#include "common/result.h"
#include "http/http_types.h"

namespace quirelle::http {

/// Browsers give up after this many hops; so do we.
inline constexpr int kMaxRedirects = 20;

/// 301, 302, 303, 307 and 308: the statuses followed when a Location is given.
bool is_redirect_status(int status);

/// The request for the next hop: the Location resolved against the current
/// address; 303 (and 301/302 after a POST) turn into a body-less GET. A hop
/// that leaves the origin loses every credential header (authorisation, keys,
/// tokens, cookie) and is refused when it would carry a body.
Result<HttpRequest> redirected_request(const HttpRequest& current, int status,
                                       std::string_view location);

}  // namespace quirelle::http
