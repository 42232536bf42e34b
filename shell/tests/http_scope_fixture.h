#pragma once
// The shell's real HTTP scope, for tests of the client.
#include <string>
#include <string_view>

#include "http/http_client.h"
#include "http/url_parts.h"

namespace quirelle::testing {

// Stand-in until the router's URL scope lands: the policy's hosts, exact.
inline http::ScopeCheck http_scope() {
  return [](std::string_view url) {
    auto p = http::parse_http_url(url);
    if (!p || p.value().scheme != "https" || p.value().port != "443") return false;
    const std::string& h = p.value().host;
    for (const char* exact : {"quirelle.example", "api.anthropic.com", "api.openai.com",
                              "generativelanguage.googleapis.com", "api.groq.com", "api.crossref.org",
                              "github.com", "api.github.com", "blog.workers.dev", "h1.workers.dev"}) {
      if (h == exact) return true;
    }
    return false;
  };
}

}  // namespace quirelle::testing
