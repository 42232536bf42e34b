/*
 * Hands out the generated policy text and connect origins, and pulls the sources of one directive
 * out of a policy to list frame origins.
 */
#include "config/policy.h"

#include "quirelle_policy.h"  // generated: kContentSecurityPolicy, kConnectOrigins

namespace quirelle::config {

std::string_view content_security_policy() { return generated::kContentSecurityPolicy; }

std::span<const std::string_view> connect_origins() { return generated::kConnectOrigins; }

// Relies on kConnectOrigins having at least one entry.
std::string_view hosted_origin() { return generated::kConnectOrigins.front(); }

std::vector<std::string> directive_sources(std::string_view policy, std::string_view directive) {
  std::vector<std::string> out;
  while (!policy.empty()) {
    const auto end = policy.find(';');
    std::string_view part = policy.substr(0, end);
    policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
    std::vector<std::string> words;
    while (!part.empty()) {
      const auto start = part.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      part.remove_prefix(start);
      const auto stop = part.find(' ');
      words.emplace_back(part.substr(0, stop));
      part = stop == std::string_view::npos ? std::string_view{} : part.substr(stop);
    }
    if (!words.empty() && words.front() == directive) {
      out.assign(words.begin() + 1, words.end());
      return out;
    }
  }
  return out;
}

std::vector<std::string> frame_origins() {
  auto sources = directive_sources(content_security_policy(), "frame-src");
  // Every 'self' entry goes, leaving only outside origins.
  std::erase(sources, "'self'");
  return sources;
}

}  // namespace quirelle::config
