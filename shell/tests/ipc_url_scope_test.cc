/*
 * Checks url_in_scope against three kinds of scope: a fixed list of HTTPS origin patterns, the
 * opener scope, and patterns that carry ports and paths. It also checks the refusal texts and the
 * parts that parse_scoped_url returns. Each test is a table of URLs paired with the expected
 * verdict. A loop runs every row and prints the URL when a row fails.
 */
#include "ipc/url_scope.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quirelle {
namespace {

const std::vector<std::string> kHttpScope{
    "https://quirelle.example/*", "https://api.anthropic.com/*", "https://api.openai.com/*",
    "https://generativelanguage.googleapis.com/*", "https://api.groq.com/*", "https://api.crossref.org/*",
    "https://github.com/*", "https://api.github.com/*", "https://*.workers.dev/*", "https://*.r2.dev/*",
    "https://*.r2.cloudflarestorage.com/*",
};

// One row of a table: the input URL and whether the scope must admit it.
struct Case {
  const char* url;
  bool admitted;
};

TEST(UrlScope, HttpScopeAdmitsOnlyTheListedOrigins) {
  const Case cases[] = {
      {"https://api.github.com/repos/a/b/contents/x", true},
      {"https://API.GitHub.com/user", true},
      {"HTTPS://api.github.com", true},
      {"https://api.github.com:443/user", true},
      {"https://api.github.com?x=1", true},
      {"https://blog.workers.dev/", true},
      {"https://a.b.workers.dev/list", true},
      {"https://bucket.r2.dev/v.mp4", true},
      {"https://acct.r2.cloudflarestorage.com/bucket/key", true},
      {"https://quirelle.example/relay/device/code", true},
      // The bypasses a text glob would let through.
      {"https://evil.example/?.workers.dev/", false},
      {"https://evil.example/#.workers.dev/", false},
      {"https://evil.example/.workers.dev/", false},
      {"https://workers.dev/", false},
      {"https://evilworkers.dev/", false},
      {"https://.workers.dev/", false},
      {"https://a..workers.dev/", false},
      {"https://workers.dev.evil.example/", false},
      {"https://api.github.com.evil.example/", false},
      {"https://api.github.com@evil.example/", false},
      {"https://user@api.github.com/", false},
      {"https://api.github.com\\@evil.example/", false},
      {"https://api.github.com%2F@evil.example/", false},
      {"https://api.github.com./", false},
      {"https://api.github.com:8443/", false},
      {"https://api.github.com:/", true},  // an empty port is the default one
      {"https://api.github.com:99999/", false},
      {"http://api.github.com/", false},
      {"wss://api.github.com/", false},
      {"https:api.github.com/", false},
      {"//api.github.com/", false},
      {"api.github.com/", false},
      {"https://api.github.com /", false},
      {"https://api.git\nhub.com/", false},
      {"https://xn--api-github.com/", false},
      {"https://[::1]/", false},
      {"https://127.0.0.1/", false},
      {"", false},
  };
  // Streaming c.url into the failure message names the row that broke.
  for (const auto& c : cases) {
    EXPECT_EQ(url_in_scope(c.url, kHttpScope), c.admitted) << c.url;
  }
}

// The opener scope is wider than the HTTP list. It takes any http or https host, including one
// with userinfo, and it takes mailto and tel in any case. It refuses file, javascript, data, the
// app's own scheme, ftp and smb, plus "https:" with no "//" or with no host.
TEST(UrlScope, OpenerScopeAdmitsWebMailAndTelephoneAddresses) {
  const Case cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://example.com", true},
      {"https://user@example.com/", true},
      {"mailto:someone@example.com?subject=Hi", true},
      {"MAILTO:someone@example.com", true},
      {"tel:+441234567890", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"quirelle://localhost/app/index.html", false},
      {"ftp://example.com/", false},
      {"https:example.com", false},
      {"https://", false},
      {"smb://host/share", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_in_scope(c.url, opener_url_scope()), c.admitted) << c.url;
  }
}

TEST(UrlScope, PortsAndPathsInPatterns) {
  const std::vector<std::string> scope{"https://h.example:8443/*", "http://l.example/api/*", "https://x.example/exact"};
  const Case cases[] = {
      {"https://h.example:8443/a", true},
      {"https://h.example:08443/a", true},
      {"https://h.example/a", false},
      {"http://l.example/api/v1", true},
      {"http://l.example:80/api/", true},
      {"http://l.example/apiary", false},
      {"http://l.example/", false},
      {"https://x.example/exact", true},
      {"https://x.example/exact/more", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_in_scope(c.url, scope), c.admitted) << c.url;
  }
}

// Each refusal is a fixed prefix followed by the URL exactly as the caller gave it.
TEST(UrlScope, RefusalTexts) {
  EXPECT_EQ(http_scope_refusal("https://evil.example/"), "url not allowed on the configured scope: https://evil.example/");
  EXPECT_EQ(opener_scope_refusal("file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
}

// Scheme and host come back lower-cased, and "0443" loses its leading zero to become "443". A
// query right after the authority gains a leading slash, so "?q" becomes "/?q". A mailto URL is
// not hierarchical, and everything after the colon lands in rest.
TEST(UrlScope, ParsedParts) {
  const auto u = parse_scoped_url("HTTPS://Blog.Workers.Dev:0443?q");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "blog.workers.dev");
  EXPECT_EQ(u->port, "443");
  EXPECT_EQ(u->path, "/?q");
  const auto m = parse_scoped_url("mailto:a@b.example");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->hierarchical);
  EXPECT_EQ(m->rest, "a@b.example");
}

}  // namespace
}  // namespace quirelle
