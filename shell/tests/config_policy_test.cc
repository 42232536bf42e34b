// The compiled-in content-security policy: the same bytes scripts/policy.mjs
// gives, with the directives and origins the page depends on.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/policy.h"

namespace {

using quirelle::config::connect_origins;
using quirelle::config::content_security_policy;
using quirelle::config::directive_sources;

std::string run_node(const std::string& args) {
  const std::string cmd = "QUIRELLE_HOSTED_ORIGIN='" + std::string(quirelle::config::hosted_origin()) + "' '" +
                          QUIRELLE_NODE + "' '" + QUIRELLE_POLICY_SCRIPT + "' " + args;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  while (pipe && !feof(pipe.get())) {
    const auto n = fread(buf, 1, sizeof buf, pipe.get());
    out.append(buf, n);
  }
  return out;
}

TEST(Policy, IsTheSingleSourceByteForByte) {
  EXPECT_EQ(content_security_policy(), run_node(""));
  std::string origins;
  for (const auto o : connect_origins()) origins += std::string(o) + "\n";
  EXPECT_EQ(origins, run_node("--origins"));
}

TEST(Policy, DirectivesInOrder) {
  const std::string origin(quirelle::config::hosted_origin());
  const std::vector<std::pair<std::string, std::string>> expected{
      {"default-src", "'self'"},
      {"script-src", "'self' 'unsafe-inline' 'wasm-unsafe-eval'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data: blob: https:"},
      {"media-src", "'self' blob: https:"},
      {"connect-src", "'self' " + origin +
                          " https://api.anthropic.com https://api.openai.com"
                          " https://generativelanguage.googleapis.com https://api.groq.com"
                          " https://api.crossref.org https://github.com https://api.github.com"
                          " https://*.workers.dev https://*.r2.dev https://*.r2.cloudflarestorage.com"},
      {"font-src", "'self'"},
      {"frame-src", "'self' https://www.youtube-nocookie.com https://player.vimeo.com"},
      {"object-src", "'none'"},
      {"base-uri", "'self'"},
  };
  std::string joined;
  for (const auto& [name, sources] : expected) joined += (joined.empty() ? "" : "; ") + name + " " + sources;
  EXPECT_EQ(content_security_policy(), joined);
}

TEST(Policy, HostedOriginIsAnHttpsBuildSettingAndFirstConnectOrigin) {
  const std::string_view origin = quirelle::config::hosted_origin();
  EXPECT_TRUE(origin.starts_with("https://")) << origin;
  EXPECT_FALSE(origin.ends_with("/"));
  ASSERT_EQ(connect_origins().size(), 11u);
  EXPECT_EQ(connect_origins().front(), origin);
}

TEST(Policy, DirectiveSourcesAndFrameOrigins) {
  struct Case {
    const char* policy;
    const char* directive;
    std::vector<std::string> sources;
  };
  const Case cases[] = {
      {"default-src 'self'; frame-src 'self' https://a.example", "frame-src", {"'self'", "https://a.example"}},
      {"default-src 'self';frame-src  https://a.example ", "frame-src", {"https://a.example"}},
      {"default-src 'self'", "frame-src", {}},
      {"frame-src-elem x; frame-src y", "frame-src", {"y"}},
      {"", "default-src", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(directive_sources(c.policy, c.directive), c.sources) << c.policy;
  EXPECT_EQ(quirelle::config::frame_origins(),
            (std::vector<std::string>{"https://www.youtube-nocookie.com", "https://player.vimeo.com"}));
}

}  // namespace
