#pragma once
// The shell's real HTTP scope for tests: the connect origins as
// scripts/policy.mjs gives them (the one source the shell compiles in).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "ipc/capability.h"
#include "plugins/http_plugin.h"

namespace quirelle::testing {

inline std::vector<std::string> http_patterns() {
  const auto script = std::filesystem::path(__FILE__).parent_path() / "../../scripts/policy.mjs";
  std::vector<std::string> origins;
  if (FILE* p = popen(("node '" + script.string() + "' --origins").c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      std::string origin(line);
      while (!origin.empty() && (origin.back() == '\n' || origin.back() == '\r')) origin.pop_back();
      if (!origin.empty()) origins.push_back(origin);
    }
    pclose(p);
  }
  return http_url_scope(origins);
}

inline http::ScopeCheck http_scope() {
  static const std::vector<std::string> patterns = http_patterns();
  return http_scope_check(patterns);
}

}  // namespace quirelle::testing
