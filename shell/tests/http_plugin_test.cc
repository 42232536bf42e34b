// The http commands' wire format, driven as the page's bridge drives them,
// against the loopback TLS server.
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
    commands_ = make_http_commands(*client_);
  }

  IpcResponse call(const IpcHandler& handler, IpcRequest request) {
    std::optional<IpcResponse> got;
    handler(std::move(request), [&](IpcResponse r) { got = std::move(r); });
    EXPECT_TRUE(loop_.run_until([&] { return got.has_value(); }));
    return got.value_or(IpcResponse{500, "text/plain", "no answer", {}});
  }

  IpcResponse fetch(const json& args, std::string body = {}) {
    IpcRequest r;
    r.content_type = "application/octet-stream";
    r.headers["args"] = percent_encode(args.dump());
    r.body = std::move(body);
    return call(commands_.fetch, std::move(r));
  }

  IpcResponse with_rid(const IpcHandler& handler, const json& rid) {
    IpcRequest r;
    r.content_type = "application/json";
    r.body = json{{"rid", rid}}.dump();
    return call(handler, std::move(r));
  }

  static LoopbackServer* server_;
  TestLoop loop_;
  std::unique_ptr<http::HttpClient> client_;
  HttpCommands commands_;
};

LoopbackServer* HttpPluginTest::server_ = nullptr;

TEST_F(HttpPluginTest, ARequestRunsThroughTheFiveCommands) {
  auto started = fetch({{"method", "POST"},
                        {"url", "https://api.github.com/echo"},
                        {"headers", json::array({json::array({"accept", "application/vnd.github+json"}),
                                              json::array({"x-note", "caf\u00e9"})})}},
                       std::string("\x00\x01\xfe", 3));
  ASSERT_EQ(started.status, 200) << started.body;
  const json rid = json::parse(started.body);
  ASSERT_TRUE(rid.is_number_unsigned());

  auto head = with_rid(commands_.fetch_send, rid);
  ASSERT_EQ(head.status, 200) << head.body;
  const json h = json::parse(head.body);
  EXPECT_EQ(h["status"], 200);
  EXPECT_EQ(h["url"], "https://api.github.com/echo");
  EXPECT_EQ(h["rid"], rid);
  bool typed = false;
  for (const auto& pair : h["headers"]) typed |= pair[0] == "content-type" && pair[1] == "application/json";
  EXPECT_TRUE(typed) << h["headers"].dump();

  std::string body;
  int ends = 0;
  for (int reads = 0; reads < 100 && ends == 0; reads++) {
    auto chunk = with_rid(commands_.fetch_read_body, rid);
    ASSERT_EQ(chunk.status, 200) << chunk.body;
    ASSERT_EQ(chunk.content_type, "application/octet-stream");
    ASSERT_FALSE(chunk.body.empty());
    if (chunk.body.back() == '\1') {
      ends++;
      EXPECT_EQ(chunk.body.size(), 1u);
    } else {
      EXPECT_EQ(chunk.body.back(), '\0');
      body.append(chunk.body, 0, chunk.body.size() - 1);
    }
  }
  ASSERT_EQ(ends, 1);
  const json echo = json::parse(body);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], json(std::string("\x00\x01\xc3\xbe", 4)));
  EXPECT_EQ(echo["headers"]["x-note"], "caf\u00e9") << "a Latin-1 header value changed on the way";
  EXPECT_EQ(echo["headers"]["accept"], "application/vnd.github+json");

  // Once the end flag went out the id is gone.
  EXPECT_EQ(with_rid(commands_.fetch_read_body, rid).status, 400);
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
    IpcResponse r;
    if (c.args) {
      r = fetch(*c.args);
    } else {
      IpcRequest bare;
      r = call(commands_.fetch, bare);
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(json::parse(r.body, nullptr, false).value("message", ""), c.message);
  }
  for (const IpcHandler* h : {&commands_.fetch_send, &commands_.fetch_read_body, &commands_.fetch_cancel,
                              &commands_.fetch_cancel_body}) {
    EXPECT_EQ(with_rid(*h, "seven").status, 400);
  }
}

}  // namespace
}  // namespace quirelle
