// The http commands through the command router, as the page's bridge calls
// them, against the loopback TLS server.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Escapes the JSON so it can travel in a request header. The length is passed so the whole string
// is escaped, and the curl buffer is copied before curl_free releases it.
std::string percent_encode(const std::string& s) {
  char* raw = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
  std::string out(raw);
  curl_free(raw);
  return out;
}

// Each test gets a fresh client, command table and router, while the loopback server is shared by
// the whole suite through LoopbackSuite.
class HttpPluginTest : public quirelle::testing::LoopbackSuite {
 protected:
  // The order matters. The client needs the loop's poster and the loopback transfer setup before
  // it is built, and the router is made only after register_http has filled the table.
  void SetUp() override {
    ASSERT_NE(server(), nullptr);
    http::ClientOptions options;
    options.post = loop_.poster();
    options.in_scope = testing::http_scope();
    options.setup_transfer = server()->setup();
    client_ = std::make_unique<http::HttpClient>(std::move(options));
    // Pushed body pieces are recorded with their request id in pushed_, in the order the page's
    // bridge would receive them.
    ASSERT_TRUE(register_http(table_, *client_, [this](http::TransferId rid, PageMessage message) {
                  pushed_.emplace_back(rid, std::move(message));
                }).ok());
    router_ = std::make_unique<CommandRouter>(testing::test_settings(), table_, Scopes{testing::http_patterns(), {}, nullptr});
  }

  // Answers come back through closures posted to loop_, so the test thread runs the loop until the
  // pending answer is filled. On a timeout the failed expectation is reported and an empty Answer
  // is returned instead of reading an empty optional.
  testing::Answer call(IpcRequest request) {
    auto pending = testing::send(*router_, std::move(request));
    EXPECT_TRUE(loop_.run_until([&] { return pending->has_value(); }));
    return pending->value_or(testing::Answer{});
  }

  testing::Answer fetch(const json& args, std::string body = {}) {
    // Fetch arguments travel percent-encoded in the "args" header, while the request body goes out
    // as raw bytes.
    return call(testing::raw_request("plugin:http|fetch", std::move(body), {{"args", percent_encode(args.dump())}}));
  }

  testing::Answer with_rid(const std::string& command, const json& rid) {
    return call(testing::page_request(command, {{"rid", rid}}));
  }

  testing::Answer with_rid_push(const json& rid) {
    // With push set to true, the next body piece comes through the push callback instead of in the
    // answer.
    return call(testing::page_request("plugin:http|fetch_read_body", {{"rid", rid}, {"push", true}}));
  }

  json rid_of(const testing::Answer& started) {
    EXPECT_EQ(started.status, 200) << started.body;
    // After a failed start this returns null JSON, so later calls carry no valid id and fail at
    // their own checks.
    return started.status == 200 ? started.json() : json();
  }

  std::size_t live_transfers() {
    std::optional<http::ClientStats> got;
    // Stats also come through the posted loop, so the loop runs until they arrive. The value 999
    // means "never answered" and cannot match an expected count of zero.
    client_->stats([&](http::ClientStats s) { got = s; });
    EXPECT_TRUE(loop_.run_until([&] { return got.has_value(); }));
    return got ? got->transfers : 999;
  }

  TestLoop loop_;
  std::unique_ptr<http::HttpClient> client_;
  std::vector<std::pair<http::TransferId, PageMessage>> pushed_;  // what the page's bridge was handed
  CommandTable table_;
  std::unique_ptr<CommandRouter> router_;
};


// Runs fetch, fetch_send and fetch_read_body end to end, with a body holding a NUL and a byte
// above 0x7f and a header value outside ASCII.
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
  // Headers come back as [name, value] pairs, so the content-type pair is searched for rather than
  // indexed.
  for (const auto& pair : h["headers"]) typed |= pair[0] == "content-type" && pair[1] == "application/json";
  EXPECT_TRUE(typed) << h["headers"].dump();

  std::string body;
  int ends = 0;
  // Each chunk ends in one flag byte: '\0' after data, or '\1' on its own for the end. A chunk
  // "ab\0" appends two bytes. The cap of 100 reads turns a body that never ends into a failure
  // instead of a hang.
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
  // Exactly one end chunk is expected, because the loop stops at the first one.
  ASSERT_EQ(ends, 1);
  const json echo = json::parse(body);
  EXPECT_EQ(echo["method"], "POST");
  // The echo reports the sent byte 0xfe as the UTF-8 pair c3 be inside its JSON string, so each
  // body byte is expected back as one character.
  EXPECT_EQ(echo["body"], json(std::string("\x00\x01\xc3\xbe", 4)));
  EXPECT_EQ(echo["headers"]["x-note"], "caf\u00e9") << "a Latin-1 header value changed on the way";
  EXPECT_EQ(echo["headers"]["accept"], "application/vnd.github+json");

  // Once the end flag went out the id is gone.
  auto gone = with_rid("plugin:http|fetch_read_body", rid);
  EXPECT_EQ(gone.status, 404);
}

// Builds deterministic bytes that the test expects the server's /bytes body to equal. The i / 251
// term shifts the sequence every 251 bytes: i = 1 gives 7, and i = 251 gives (1757 + 1) & 0xff =
// 222.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

TEST_F(HttpPluginTest, PushedReadsHandTheBodyToThePageInOrder) {
  // Three megabytes make the body arrive in many pushed pieces.
  const std::size_t n = 3 * 1024 * 1024;
  const json rid = rid_of(fetch({{"url", "https://api.github.com/bytes?n=" + std::to_string(n)}}));
  ASSERT_EQ(with_rid("plugin:http|fetch_send", rid).status, 200);

  // Asks from anything but the studio's own page are refused before they reach the body.
  struct Refused {
    const char* name;
    void (*spoil)(IpcRequest&);
    std::string message;
  };
  // Each refusal spoils one part of an otherwise valid pushed read and expects 403 with its exact
  // text.
  const Refused refusals[] = {
      {"no key", [](IpcRequest& r) { r.key.clear(); },
       "Command plugin:http|fetch_read_body refused: the call did not come from the studio's own bridge"},
      {"sandboxed frame", [](IpcRequest& r) { r.origin = "null"; },
       "Command plugin:http|fetch_read_body not allowed for origin null"},
  };
  for (const Refused& c : refusals) {
    SCOPED_TRACE(c.name);
    IpcRequest r = testing::page_request("plugin:http|fetch_read_body", {{"rid", rid}, {"push", true}});
    c.spoil(r);
    auto refused = call(std::move(r));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.message(), c.message);
  }

  // Several asks stay open at once; each answers null at once, and the pieces
  // reach the page in body order, the last one carrying the end flag.
  std::string body;
  // open counts the asks not yet answered by a push, and seen indexes the next unread entry of
  // pushed_.
  int open = 0;
  std::size_t seen = 0;
  bool ended = false;
  while (!ended) {
    // Keeps three asks outstanding. Each one is answered with "null" at once, and its piece comes
    // later through pushed_.
    while (open < 3) {
      auto asked = with_rid_push(rid);
      ASSERT_EQ(asked.status, 200) << asked.body;
      EXPECT_EQ(asked.body, "null");
      open++;
    }
    ASSERT_TRUE(loop_.run_until([&] { return pushed_.size() > seen; }));
    // Each recorded push settles one open ask. Data arriving after the end flag is not appended,
    // since asks made late can still be answered.
    for (; seen < pushed_.size(); seen++, open--) {
      const auto& [to, piece] = pushed_[seen];
      EXPECT_EQ(to, rid.get<http::TransferId>());
      ASSERT_TRUE(piece.data) << "a failure where a piece was due";
      const std::string& wire = *piece.data;
      ASSERT_FALSE(wire.empty());
      if (wire.back() == '\1') {
        ended = true;
      } else if (!ended) {
        body.append(wire, 0, wire.size() - 1);
      }
    }
  }
  // Only the size is printed on a mismatch, not the megabytes of content.
  EXPECT_TRUE(body == pattern(n)) << "the pushed body differs from what the server sent (" << body.size() << " bytes)";
  // Every ask still open is answered, with nothing more of the body: the end
  // again, or (asked after the end went out) a failure the page ignores.
  ASSERT_TRUE(loop_.run_until([&] { return pushed_.size() - seen == static_cast<std::size_t>(open); }));
  // Once every remaining ask has its push, each leftover answer must be either nothing or the lone
  // end byte, never more body.
  for (; seen < pushed_.size(); seen++) {
    const auto& late = pushed_[seen].second.data;
    EXPECT_TRUE(!late || *late == std::string(1, '\1'));
  }
  // No transfer remains once its end has been delivered.
  EXPECT_EQ(live_transfers(), 0u);

  // A piece of a body that is gone is a failure the page is told about.
  const std::size_t before = pushed_.size();
  // The finished id is now unknown, so the push reports an error with the not_found code instead
  // of data.
  ASSERT_EQ(with_rid_push(rid).status, 200);
  ASSERT_TRUE(loop_.run_until([&] { return pushed_.size() > before; }));
  const PageMessage& gone = pushed_.back().second;
  EXPECT_FALSE(gone.data);
  EXPECT_EQ(gone.fields, (std::vector<std::pair<std::string, std::string>>{{"error", "unknown response body"},
                                                                          {"code", "not_found"}}));
}

// Builds its own table and router with register_http given no push callback. The 503 refusal comes
// back through testing::call without running the loop.
TEST_F(HttpPluginTest, PushedReadsNeedAWindowToPushTo) {
  CommandTable table;
  ASSERT_TRUE(register_http(table, *client_).ok());
  CommandRouter router(testing::test_settings(), table, Scopes{testing::http_patterns(), {}, nullptr});
  auto r = testing::call(router, testing::page_request("plugin:http|fetch_read_body", {{"rid", 1}, {"push", true}}));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.message(), "pushed bodies need the window");
}

TEST_F(HttpPluginTest, BadCallsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::optional<json> args;  // nullopt: no args header at all
    int status;
    std::string message;
  };
  // Each case breaks one argument check and expects its status and exact message: 403 for a url
  // outside the scope, 400 for malformed arguments.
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
    // A nullopt case sends a fetch with no headers at all, so the args header is missing rather
    // than empty.
    auto r = c.args ? fetch(*c.args) : call(testing::raw_request("plugin:http|fetch", "", {}));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message(), c.message);
  }
  for (const char* command : {"plugin:http|fetch_send", "plugin:http|fetch_read_body", "plugin:http|fetch_cancel",
                              "plugin:http|fetch_cancel_body"}) {
    // A string where a numeric id belongs counts as a missing id for each of the four id-taking
    // commands.
    auto r = with_rid(command, "seven");
    EXPECT_EQ(r.status, 400) << command;
    EXPECT_EQ(r.message(), "missing request id");
  }
}

}  // namespace
}  // namespace quirelle
