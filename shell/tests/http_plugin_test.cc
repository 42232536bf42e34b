// The http command rows, driven as the router drives them once a call passed
// its checks, against the loopback TLS server.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http_loopback.h"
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

class HttpPluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = LoopbackServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    http::ClientOptions options;
    options.post = loop_.poster();
    options.in_scope = testing::http_scope();
    options.setup_transfer = server_->setup();
    client_ = std::make_unique<http::HttpClient>(std::move(options));
    ASSERT_TRUE(register_http(table_, *client_).ok());
  }

  // Runs a row as the router does once the checks passed.
  CommandResult call(const std::string& command, CommandCall c) {
    const CommandRow* row = table_.find(command);
    EXPECT_NE(row, nullptr) << command;
    if (!row) return make_error(ErrorCode::not_found, command);
    EXPECT_EQ(row->scope, ScopeKind::http);
    c.command = command;
    if (auto target = row->target(c)) c.scoped_target = *target;
    std::optional<CommandResult> got;
    row->handler(std::move(c), [&](CommandResult r) { got.emplace(std::move(r)); });
    EXPECT_TRUE(loop_.run_until([&] { return got.has_value(); }));
    return got ? std::move(*got) : CommandResult(make_error(ErrorCode::internal, "no answer"));
  }

  CommandResult fetch(const json& args, std::string body = {}) {
    CommandCall c;
    c.args = nullptr;
    c.headers["args"] = percent_encode(args.dump());
    c.bytes = std::move(body);
    return call("plugin:http|fetch", std::move(c));
  }

  CommandResult with_rid(const std::string& command, const json& rid) {
    CommandCall c;
    c.args = json{{"rid", rid}};
    return call(command, std::move(c));
  }

  static LoopbackServer* server_;
  TestLoop loop_;
  std::unique_ptr<http::HttpClient> client_;
  CommandTable table_;
};

LoopbackServer* HttpPluginTest::server_ = nullptr;

TEST_F(HttpPluginTest, ARequestRunsThroughTheFiveCommands) {
  auto started = fetch({{"method", "POST"},
                        {"url", "https://api.github.com/echo"},
                        {"headers", json::array({json::array({"accept", "application/vnd.github+json"}),
                                              json::array({"x-note", "caf\u00e9"})})}},
                       std::string("\x00\x01\xfe", 3));
  ASSERT_TRUE(started.ok()) << started.error().message;
  const json rid = started.value().json;
  ASSERT_TRUE(rid.is_number_unsigned());

  auto head = with_rid("plugin:http|fetch_send", rid);
  ASSERT_TRUE(head.ok()) << head.error().message;
  const json h = head.value().json;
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
    ASSERT_TRUE(chunk.ok()) << chunk.error().message;
    ASSERT_TRUE(chunk.value().bytes.has_value()) << "a body chunk went out as JSON";
    const std::string& wire = *chunk.value().bytes;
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
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().code, ErrorCode::not_found);
}

TEST_F(HttpPluginTest, BadCallsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::optional<json> args;  // nullopt: no args header at all
    ErrorCode code;
    std::string message;
  };
  const Case cases[] = {
      {"no args", std::nullopt, ErrorCode::invalid_argument, "missing fetch arguments"},
      {"no url", json{{"method", "GET"}}, ErrorCode::invalid_argument, "missing fetch url"},
      {"out of scope", json{{"url", "https://outside.test/x"}}, ErrorCode::forbidden,
       "url not allowed on the configured scope: https://outside.test/x"},
      {"headers not pairs", json{{"url", "https://api.github.com/echo"}, {"headers", json::array({json::array({"a"})})}}, ErrorCode::invalid_argument,
       "fetch headers must be a list of [name, value] pairs"},
      {"header beyond Latin-1", json{{"url", "https://api.github.com/echo"}, {"headers", json::array({json::array({"x-a", "\u20ac"})})}}, ErrorCode::invalid_argument,
       "invalid value for header x-a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandResult r = c.args ? fetch(*c.args) : call("plugin:http|fetch", CommandCall{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
  }
  for (const char* command : {"plugin:http|fetch_send", "plugin:http|fetch_read_body", "plugin:http|fetch_cancel",
                              "plugin:http|fetch_cancel_body"}) {
    auto r = with_rid(command, "seven");
    ASSERT_FALSE(r.ok()) << command;
    EXPECT_EQ(r.error().message, "missing request id");
  }
}

}  // namespace
}  // namespace quirelle
