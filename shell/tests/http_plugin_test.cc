// The http commands through the command router, as the page's bridge calls
// them, against the loopback TLS server.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fakes/ipc_calls.h"
#include "http_loopback.h"
#include "ipc/command_router.h"
#include "http_scope_fixture.h"
#include "plugins/http_plugin.h"

namespace quirelle {
namespace {

using nlohmann::json;
using testing::LoopbackServer;
using testing::TestLoop;

std::string percent_encode(const std::string& s) {
  char* raw = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
  std::string out(raw);
  curl_free(raw);
  return out;
}

class HttpPluginTest : public quirelle::testing::LoopbackSuite {
 protected:
  void SetUp() override {
    ASSERT_NE(server(), nullptr);
    http::ClientOptions options;
    options.post = loop_.poster();
    options.in_scope = testing::http_scope();
    options.setup_transfer = server()->setup();
    client_ = std::make_unique<http::HttpClient>(std::move(options));
    ASSERT_TRUE(register_http(table_, *client_).ok());
    router_ = std::make_unique<CommandRouter>(testing::test_settings(), table_, Scopes{testing::http_patterns(), {}, nullptr});
  }

  testing::Answer call(IpcRequest request) {
    auto pending = testing::send(*router_, std::move(request));
    EXPECT_TRUE(loop_.run_until([&] { return pending->has_value(); }));
    return pending->value_or(testing::Answer{});
  }

  testing::Answer fetch(const json& args, std::string body = {}) {
    return call(testing::raw_request("plugin:http|fetch", std::move(body), {{"args", percent_encode(args.dump())}}));
  }

  testing::Answer with_rid(const std::string& command, const json& rid) {
    return call(testing::page_request(command, {{"rid", rid}}));
  }

  TestLoop loop_;
  std::unique_ptr<http::HttpClient> client_;
  CommandTable table_;
  std::unique_ptr<CommandRouter> router_;
};


TEST_F(HttpPluginTest, ARequestRunsThroughTheFiveCommands) {
  auto started = fetch({{"method", "POST"},
                        {"url", "https://api.github.com/echo"},
                        {"headers", json::array({json::array({"accept", "application/vnd.github+json"}),
                                              json::array({"x-note", "caf\u00e9"})})}},
                       std::string("\x00\x01\xfe", 3));
  ASSERT_EQ(started.status, 200) << started.body;
  const json rid = started.json();
  ASSERT_TRUE(rid.is_number_unsigned());

  auto head = with_rid("plugin:http|fetch_send", rid);
  ASSERT_EQ(head.status, 200) << head.body;
  const json h = head.json();
  EXPECT_EQ(h["status"], 200);
  EXPECT_EQ(h["url"], "https://api.github.com/echo");
  EXPECT_EQ(h["rid"], rid);
  bool typed = false;
  for (const auto& pair : h["headers"]) typed |= pair[0] == "content-type" && pair[1] == "application/json";
  EXPECT_TRUE(typed) << h["headers"].dump();

  std::string body;
  int ends = 0;
  for (int reads = 0; reads < 100 && ends == 0; reads++) {
    auto chunk = with_rid("plugin:http|fetch_read_body", rid);
    ASSERT_EQ(chunk.status, 200) << chunk.body;
    ASSERT_EQ(chunk.content_type, "application/octet-stream") << "a body chunk went out as JSON";
    const std::string& wire = chunk.body;
    ASSERT_FALSE(wire.empty());
    if (wire.back() == '\1') {
      ends++;
      EXPECT_EQ(wire.size(), 1u);
    } else {
      EXPECT_EQ(wire.back(), '\0');
      body.append(wire, 0, wire.size() - 1);
    }
  }
  ASSERT_EQ(ends, 1);
  const json echo = json::parse(body);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], json(std::string("\x00\x01\xc3\xbe", 4)));
  EXPECT_EQ(echo["headers"]["x-note"], "caf\u00e9") << "a Latin-1 header value changed on the way";
  EXPECT_EQ(echo["headers"]["accept"], "application/vnd.github+json");

  // Once the end flag went out the id is gone.
  auto gone = with_rid("plugin:http|fetch_read_body", rid);
  EXPECT_EQ(gone.status, 404);
}

TEST_F(HttpPluginTest, BadCallsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::optional<json> args;  // nullopt: no args header at all
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"no args", std::nullopt, 400, "missing fetch arguments"},
      {"no url", json{{"method", "GET"}}, 400, "missing fetch url"},
      {"out of scope", json{{"url", "https://outside.test/x"}}, 403,
       "url not allowed on the configured scope: https://outside.test/x"},
      {"headers not pairs", json{{"url", "https://api.github.com/echo"}, {"headers", json::array({json::array({"a"})})}}, 400,
       "fetch headers must be a list of [name, value] pairs"},
      {"header beyond Latin-1", json{{"url", "https://api.github.com/echo"}, {"headers", json::array({json::array({"x-a", "\u20ac"})})}}, 400,
       "invalid value for header x-a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.args ? fetch(*c.args) : call(testing::raw_request("plugin:http|fetch", "", {}));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message(), c.message);
  }
  for (const char* command : {"plugin:http|fetch_send", "plugin:http|fetch_read_body", "plugin:http|fetch_cancel",
                              "plugin:http|fetch_cancel_body"}) {
    auto r = with_rid(command, "seven");
    EXPECT_EQ(r.status, 400) << command;
    EXPECT_EQ(r.message(), "missing request id");
  }
}

}  // namespace
}  // namespace quirelle
