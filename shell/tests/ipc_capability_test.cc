/*
 * Checks the command allow-list, how connect origins become an http URL scope, and how launch keys
 * are made and compared. Each test calls these functions directly, with no router.
 */
#include "ipc/capability.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ipc/launch_key.h"
#include "ipc/url_scope.h"

namespace quirelle {
namespace {

TEST(Capability, AllowedCommandsSortedPerPlugin) {
  const auto list = allowed_commands();
  // 54 is the sum of the per-plugin counts below: 8+1+1+4+3+5+1+3+28.
  EXPECT_EQ(list.size(), 54u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  // A set of the names having the list's size means no name appears twice.
  EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), list.size());
  std::map<std::string, int> per_plugin;
  for (auto name : list) {
    ASSERT_TRUE(name.starts_with("plugin:")) << name;
    // Skips the seven characters of "plugin:" and stops at '|', so "plugin:fs|write_file" counts
    // under "fs".
    per_plugin[std::string(name.substr(7, name.find('|') - 7))]++;
  }
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8}, {"clipboard-manager", 1}, {"dialog", 1}, {"event", 4},
                                                    {"fs", 3}, {"http", 5}, {"opener", 1}, {"secrets", 3},
                                                    {"window", 28}}));
  for (auto name : list) EXPECT_TRUE(command_allowed(name)) << name;
}

TEST(Capability, HttpScopeFollowsTheConnectOrigins) {
  const std::vector<std::string> origins{"https://quirelle.example", "https://api.github.com", "https://*.workers.dev"};
  const auto scope = http_url_scope(origins);
  EXPECT_EQ(scope, (std::vector<std::string>{"https://quirelle.example/*", "https://api.github.com/*",
                                             "https://*.workers.dev/*"}));
  EXPECT_TRUE(url_in_scope("https://api.github.com/user", scope));
  EXPECT_TRUE(url_in_scope("https://me.workers.dev/list", scope));
  // The wildcard needs a label before ".workers.dev", so the bare domain is outside the scope.
  EXPECT_FALSE(url_in_scope("https://workers.dev/", scope));
}

TEST(LaunchKey, RandomHexOfThirtyTwoBytes) {
  const auto a = make_launch_key();
  const auto b = make_launch_key();
  ASSERT_TRUE(a && b);
  // 32 bytes written in lowercase hex give 64 characters.
  EXPECT_EQ(a.value().size(), 64u);
  EXPECT_EQ(a.value().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.value(), b.value());
  EXPECT_TRUE(keys_equal(a.value(), a.value()));
  EXPECT_FALSE(keys_equal(a.value(), b.value()));
  // A prefix of the key is refused as well, not just a different key.
  EXPECT_FALSE(keys_equal(a.value(), a.value().substr(0, 63)));
}

}  // namespace
}  // namespace quirelle
