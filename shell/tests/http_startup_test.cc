// Start-up's plugin table brings the http commands in, over the compiled-in
// scope. (No request leaves the machine here: only refusals are exercised.)
#include <gtest/gtest.h>


#include "app/plugins.h"
#include "fakes/ipc_calls.h"
#include "http_loopback.h"
#include "plugins/plugin_host.h"

namespace quirelle {
namespace {

// Builds the host through the start-up plugin table, not through register_http directly, so the
// scope and rows checked here are the ones start-up installs.
TEST(HttpStartup, ThePluginTableRegistersTheHttpCommandsUnderTheScope) {
  testing::TestLoop loop;
  PluginHost host(PluginServices{});
  ASSERT_TRUE(prepare_host(host));
  app::PluginContext context;
  context.host = &host;
  // The http client posts its replies to this loop, which the test runs while it waits.
  context.dispatch = loop.poster();
  ASSERT_TRUE(app::register_plugins(app::plugin_table(), context));
  for (const char* name : {"plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_read_body",
                           "plugin:http|fetch_cancel", "plugin:http|fetch_cancel_body"}) {
    const CommandRow* row = host.table.find(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->scope, ScopeKind::http) << name;
  }

  IpcRequest outside = testing::raw_request("plugin:http|fetch", "", {{"args", "%7B%22url%22%3A%22https%3A%2F%2Foutside.test%2F%22%7D"}});
  // The host's own key gets the request past the key check, so the compiled-in scope is what
  // refuses it. The args header holds the outside.test url named in the expected message.
  outside.key = host.key;
  auto refused = testing::call(*host.router, std::move(outside));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.message(), "url not allowed on the configured scope: https://outside.test/");

  // An unknown id is answered with 404 only through a posted closure, so the loop must run until
  // the pending answer is filled.
  IpcRequest unknown = testing::page_request("plugin:http|fetch_send", {{"rid", 4242}});
  unknown.key = host.key;
  auto pending = testing::send(*host.router, std::move(unknown));
  ASSERT_TRUE(loop.run_until([&] { return pending->has_value(); }));
  EXPECT_EQ((*pending)->status, 404);
}

}  // namespace
}  // namespace quirelle
