// The native HTTP client against the real loopback TLS server: bodies,
// protocols, redirects through the scope, cancelling, cookies, back-pressure
// and the proxy variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/http_client.h"
#include "http_loopback.h"
#include "http_scope_fixture.h"

namespace quirelle::http {
namespace {

using testing::LoopbackServer;
using testing::TestLoop;

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

std::string header(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), std::string(name).c_str()) == 0) return v;
  }
  return {};
}

struct Body {
  std::string bytes;
  int chunks = 0;
  int end_flags = 0;
  bool last_chunk_was_bare_flag = false;
  std::optional<Error> error;
};

class HttpClientTest : public quirelle::testing::LoopbackSuite {
 protected:
  void SetUp() override {
    ASSERT_NE(server(), nullptr) << "the loopback server did not start (is node installed?)";
    client_ = make_client();
  }

  std::unique_ptr<HttpClient> make_client(std::size_t buffer_limit = 2 * 1024 * 1024, bool via_proxy = false) {
    ClientOptions options;
    options.post = loop_.poster();
    options.in_scope = testing::http_scope();
    options.buffer_limit = buffer_limit;
    options.setup_transfer = server()->setup(via_proxy);
    return std::make_unique<HttpClient>(std::move(options));
  }

  Result<HttpHead> head(HttpClient& client, TransferId id) {
    std::optional<Result<HttpHead>> got;
    client.send(id, [&](Result<HttpHead> r) { got.emplace(std::move(r)); });
    EXPECT_TRUE(loop_.run_until([&] { return got.has_value(); }));
    return got ? std::move(*got) : Result<HttpHead>(make_error(ErrorCode::internal, "no answer"));
  }

  Result<HttpHead> fetch(HttpRequest request) {
    auto id = client_->start(std::move(request));
    if (!id) return id.error();
    return head(*client_, id.value());
  }

  std::optional<Result<std::string>> read_chunk(HttpClient& client, TransferId id) {
    std::optional<Result<std::string>> got;
    client.read_body(id, [&](Result<std::string> r) { got.emplace(std::move(r)); });
    EXPECT_TRUE(loop_.run_until([&] { return got.has_value(); }));
    return got;
  }

  Body read_all(HttpClient& client, TransferId id) {
    Body body;
    for (;;) {
      auto chunk = read_chunk(client, id);
      if (!chunk) return body;
      if (!chunk->ok()) {
        body.error = chunk->error();
        return body;
      }
      const std::string& wire = chunk->value();
      if (wire.empty()) {
        ADD_FAILURE() << "a chunk without its end flag";
        return body;
      }
      body.chunks++;
      if (wire.back() == '\1') {
        body.end_flags++;
        body.last_chunk_was_bare_flag = wire.size() == 1;
        return body;
      }
      body.bytes.append(wire, 0, wire.size() - 1);
    }
  }

  ClientStats stats(HttpClient& client) {
    std::optional<ClientStats> got;
    client.stats([&](ClientStats s) { got = s; });
    EXPECT_TRUE(loop_.run_until([&] { return got.has_value(); }));
    return got.value_or(ClientStats{});
  }

  // What the server saw; `closed` waits for that many abandoned requests in all.
  nlohmann::json server_stats(int closed = 0) {
    auto id = client_->start({"GET", "https://api.github.com/__stats?closed=" + std::to_string(closed), {}, {}});
    if (!id || !head(*client_, id.value()).ok()) return {};
    return nlohmann::json::parse(read_all(*client_, id.value()).bytes, nullptr, false);
  }

  nlohmann::json echo(HttpRequest request, HttpHead* head_out = nullptr) {
    auto id = client_->start(std::move(request));
    if (!id) return {{"error", id.error().message}};
    auto h = head(*client_, id.value());
    if (!h) return {{"error", h.error().message}};
    if (head_out) *head_out = h.value();
    auto body = read_all(*client_, id.value());
    if (body.error) return {{"error", body.error->message}};
    return nlohmann::json::parse(body.bytes, nullptr, false);
  }

  TestLoop loop_;
  std::unique_ptr<HttpClient> client_;
};


TEST_F(HttpClientTest, LargeBodyArrivesWholeInSeveralChunksWithOneEndFlag) {
  const std::size_t n = 5 * 1024 * 1024;
  auto id = client_->start({"GET", "https://api.github.com/bytes?n=" + std::to_string(n), {}, {}});
  ASSERT_TRUE(id.ok()) << id.error().message;
  auto h = head(*client_, id.value());
  ASSERT_TRUE(h.ok()) << h.error().message;
  EXPECT_EQ(h.value().status, 200);
  EXPECT_EQ(header(h.value().headers, "content-length"), std::to_string(n));

  Body body = read_all(*client_, id.value());
  ASSERT_FALSE(body.error) << body.error->message;
  EXPECT_TRUE(body.bytes == pattern(n)) << "body differs from what the server sent (" << body.bytes.size() << " bytes)";
  EXPECT_GT(body.chunks, 2);
  EXPECT_EQ(body.end_flags, 1);
  EXPECT_TRUE(body.last_chunk_was_bare_flag);
  EXPECT_EQ(stats(*client_).transfers, 0u) << "a finished body stays in the transfer table";
}

TEST_F(HttpClientTest, RequestsArriveAsSentOverBothProtocols) {
  struct Case {
    const char* host;
    const char* version;
  };
  for (Case c : {Case{"api.github.com", "2.0"}, Case{"h1.workers.dev", "1.1"}}) {
    SCOPED_TRACE(c.host);
    const std::string base = std::string("https://") + c.host + "/echo";
    std::string binary("a\0b\xff\r\n", 6);

    HttpHead h;
    auto got = echo({"POST", base + "?q=1", {{"X-Thing", "one"}, {"Authorization", "Bearer t"}}, binary}, &h);
    EXPECT_EQ(got.value("error", ""), "");
    EXPECT_EQ(got["httpVersion"], c.version);
    EXPECT_EQ(got["method"], "POST");
    EXPECT_EQ(got["path"], "/echo?q=1");
    EXPECT_EQ(got["body"], nlohmann::json(std::string("a\0b\xc3\xbf\r\n", 7)));  // latin1 view of the bytes
    EXPECT_EQ(got["headers"].value("x-thing", ""), "one");
    EXPECT_EQ(got["headers"].value("authorization", ""), "Bearer t");
    EXPECT_FALSE(got["headers"].contains("content-type")) << "a byte body was given a type";
    EXPECT_FALSE(got["headers"].contains("expect"));
    EXPECT_EQ(got["headers"].value("user-agent", ""), "Quirelle");
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.url, base + "?q=1");
    EXPECT_EQ(header(h.headers, "x-echo"), "yes");

    for (const char* method : {"PUT", "PATCH", "DELETE", "get"}) {
      SCOPED_TRACE(method);
      auto m = echo({method, base, {{"Content-Type", "application/json"}}, "{}"});
      EXPECT_EQ(m["method"], std::string(method) == "get" ? "GET" : method);
      EXPECT_EQ(m["body"], "{}");
      EXPECT_EQ(m["headers"].value("content-type", ""), "application/json");
    }

    auto id = client_->start({"HEAD", base, {}, {}});
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(head(*client_, id.value()).ok());
    Body empty = read_all(*client_, id.value());
    EXPECT_EQ(empty.bytes, "");
    EXPECT_EQ(empty.end_flags, 1);
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyInsideTheScope) {
  struct Case {
    const char* name;
    const char* method;
    int status;
    std::string to;
    std::string want_error;   // empty: followed
    std::string want_url;
    std::string want_method;
    bool body_kept;
    bool auth_kept;
  };
  const std::string gh = "https://api.github.com";
  const Case cases[] = {
      {"relative", "GET", 302, "/echo?hop=1", "", gh + "/echo?hop=1", "GET", false, true},
      {"other host in scope", "GET", 301, "https://api.openai.com/echo", "", "https://api.openai.com/echo", "GET", false, false},
      {"wildcard host in scope", "GET", 308, "https://blog.workers.dev/echo", "", "https://blog.workers.dev/echo", "GET", false, false},
      {"307 keeps method and body", "POST", 307, "/echo", "", gh + "/echo", "POST", true, true},
      {"308 keeps method and body", "PUT", 308, "/echo", "", gh + "/echo", "PUT", true, true},
      {"303 turns into GET", "POST", 303, "/echo", "", gh + "/echo", "GET", false, true},
      {"302 after POST turns into GET", "POST", 302, "/echo", "", gh + "/echo", "GET", false, true},
      {"outside host", "GET", 302, "https://outside.test/echo",
       "url not allowed on the configured scope: https://outside.test/echo", "", "", false, false},
      {"plain http", "GET", 301, "http://api.github.com/echo",
       "url not allowed on the configured scope: http://api.github.com/echo", "", "", false, false},
      {"bare wildcard domain", "GET", 302, "https://workers.dev/echo",
       "url not allowed on the configured scope: https://workers.dev/echo", "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string to;
    for (char ch : c.to) {  // percent-encode the target into the query
      if (std::isalnum(static_cast<unsigned char>(ch))) to += ch;
      else {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(ch));
        to += buf;
      }
    }
    HttpRequest request{c.method, gh + "/redirect?status=" + std::to_string(c.status) + "&to=" + to,
                        {{"Authorization", "Bearer secret"}}, {}};
    if (std::string(c.method) != "GET") {
      request.headers.emplace_back("Content-Type", "text/plain");
      request.body = "payload";
    }
    HttpHead h;
    auto got = echo(request, &h);
    if (!c.want_error.empty()) {
      EXPECT_EQ(got.value("error", ""), c.want_error);
      continue;
    }
    ASSERT_EQ(got.value("error", ""), "");
    EXPECT_EQ(h.url, c.want_url);
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(got["method"], c.want_method);
    EXPECT_EQ(got["body"], c.body_kept ? "payload" : "");
    EXPECT_EQ(got["headers"].contains("content-type"), c.body_kept);
    EXPECT_EQ(got["headers"].contains("authorization"), c.auth_kept);
  }
  auto seen = server_stats();
  for (const auto& name : seen["servernames"]) EXPECT_NE(name, "outside.test") << "connected to a refused host";
}

TEST_F(HttpClientTest, AHopToAnotherOriginCarriesNoCredentialAndNoBody) {
  // What an AI request sets, redirected to a name anyone can register in scope.
  const HeaderList sent{{"Authorization", "Bearer secret"}, {"x-api-key", "sk-ant-1"}, {"x-goog-api-key", "AIza1"},
                        {"Cookie", "session=1"}, {"Proxy-Authorization", "Basic eA=="}, {"X-Auth-Token", "t"},
                        {"anthropic-version", "2023-06-01"}, {"Accept", "application/json"}, {"X-Note", "kept"}};
  const std::vector<std::string> credentials{"authorization", "x-api-key", "x-goog-api-key", "cookie",
                                             "proxy-authorization", "x-auth-token"};
  const std::vector<std::string> others{"anthropic-version", "accept", "x-note"};
  struct Case {
    const char* name;
    const char* method;
    int status;
    std::string to;
    bool credentials_kept;
    std::string want_error;  // empty: followed
  };
  const std::string from = "https://api.anthropic.com";
  const Case cases[] = {
      {"same origin keeps everything", "GET", 302, from + "/echo", true, ""},
      {"same origin 307 keeps the body", "POST", 307, from + "/echo", true, ""},
      {"another origin", "GET", 302, "https://evil.workers.dev/echo", false, ""},
      {"another port of the same host", "GET", 302, "https://api.anthropic.com:8443/echo", false,
       "url not allowed on the configured scope: https://api.anthropic.com:8443/echo"},
      {"303 to another origin drops the body", "POST", 303, "https://evil.workers.dev/echo", false, ""},
      {"307 to another origin", "POST", 307, "https://evil.workers.dev/echo", false,
       "request to " + from + "/redirect?status=307&to=https%3A%2F%2Fevil.workers.dev%2Fecho was redirected to another "
       "origin, https://evil.workers.dev/echo, which its body is not sent to"},
      {"308 to another origin", "PUT", 308, "https://pub.r2.dev/echo", false,
       "request to " + from + "/redirect?status=308&to=https%3A%2F%2Fpub.r2.dev%2Fecho was redirected to another "
       "origin, https://pub.r2.dev/echo, which its body is not sent to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string to;
    for (char ch : c.to) {
      if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '.') to += ch;
      else {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(ch));
        to += buf;
      }
    }
    HttpRequest request{c.method, from + "/redirect?status=" + std::to_string(c.status) + "&to=" + to, sent, {}};
    if (std::string(c.method) != "GET") request.body = R"({"prompt":"my unpublished draft"})";
    auto got = echo(request);
    if (!c.want_error.empty()) {
      EXPECT_EQ(got.value("error", ""), c.want_error);
      continue;
    }
    ASSERT_EQ(got.value("error", ""), "");
    for (const auto& name : credentials) EXPECT_EQ(got["headers"].contains(name), c.credentials_kept) << name;
    for (const auto& name : others) EXPECT_TRUE(got["headers"].contains(name)) << name;
  }
  auto seen = server_stats();
  for (const auto& name : seen["servernames"]) {
    if (name == "pub.r2.dev") ADD_FAILURE() << "the 308 with a body connected to the other origin";
  }
}

TEST_F(HttpClientTest, RefusedRequestsMakeNoConnection) {
  struct Case {
    HttpRequest request;
    std::string message;
  };
  const Case cases[] = {
      {{"GET", "https://outside.test/echo", {}, {}}, "url not allowed on the configured scope: https://outside.test/echo"},
      {{"GET", "https://api.github.com.outside.test/echo", {}, {}},
       "url not allowed on the configured scope: https://api.github.com.outside.test/echo"},
      {{"GET", "https://api.github.com:8443/echo", {}, {}},
       "url not allowed on the configured scope: https://api.github.com:8443/echo"},
      {{"GET", "ftp://api.github.com/echo", {}, {}}, "only http and https addresses can be requested: ftp://api.github.com/echo"},
      {{"GET", "not a url", {}, {}}, "invalid URL: not a url"},
      {{"GET", "https://api.github.com/echo", {{"X-Bad", "a\r\nInjected: yes"}}, {}}, "invalid value for header X-Bad"},
      {{"GET", "https://api.github.com/echo", {{"Bad Name", "x"}}, {}}, "invalid header name: Bad Name"},
      {{"CONNECT", "https://api.github.com/echo", {}, {}}, "method not allowed: CONNECT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.url);
    auto id = client_->start(c.request);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().message, c.message);
  }
  EXPECT_EQ(stats(*client_).transfers, 0u);
  auto seen = server_stats();
  for (const auto& name : seen["servernames"]) EXPECT_NE(name, "outside.test");
}

TEST_F(HttpClientTest, CancellingFreesTheTransferAndDropsTheConnection) {
  int closed = server_stats().value("closed", 0);

  // Before the head: the server never answers /hold.
  auto id = client_->start({"GET", "https://api.github.com/hold", {}, {}});
  ASSERT_TRUE(id.ok());
  std::optional<Result<HttpHead>> pending;
  client_->send(id.value(), [&](Result<HttpHead> r) { pending.emplace(std::move(r)); });
  EXPECT_EQ(stats(*client_).transfers, 1u);
  client_->cancel(id.value());
  ASSERT_TRUE(loop_.run_until([&] { return pending.has_value(); }));
  ASSERT_FALSE(pending->ok());
  EXPECT_EQ(pending->error().message, "Request cancelled");
  EXPECT_EQ(stats(*client_).transfers, 0u);
  EXPECT_EQ(server_stats(closed + 1).value("closed", 0), closed + 1) << "the server still holds the request";

  // During the body: /trickle sends a little and then holds.
  for (const char* host : {"api.github.com", "h1.workers.dev"}) {
    SCOPED_TRACE(host);
    closed = server_stats().value("closed", 0);
    auto body_id = client_->start({"GET", std::string("https://") + host + "/trickle?n=1000", {}, {}});
    ASSERT_TRUE(body_id.ok());
    ASSERT_TRUE(head(*client_, body_id.value()).ok());
    auto first = read_chunk(*client_, body_id.value());
    ASSERT_TRUE(first && first->ok());
    EXPECT_EQ(first->value().back(), '\0');
    std::optional<Result<std::string>> waiting;
    client_->read_body(body_id.value(), [&](Result<std::string> r) { waiting.emplace(std::move(r)); });
    client_->cancel_body(body_id.value());
    ASSERT_TRUE(loop_.run_until([&] { return waiting.has_value(); }));
    EXPECT_FALSE(waiting->ok());
    EXPECT_EQ(stats(*client_).transfers, 0u);
    EXPECT_EQ(server_stats(closed + 1).value("closed", 0), closed + 1);
    // The id is gone for good.
    auto after = read_chunk(*client_, body_id.value());
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->ok());
  }
}

TEST_F(HttpClientTest, CookiesPersistAcrossRequestsAndStayWithTheirHost) {
  ASSERT_TRUE(echo({"GET", "https://api.github.com/set-cookie?v=ginger", {}, {}}).is_discarded());
  auto same_host = echo({"GET", "https://api.github.com/echo", {}, {}});
  EXPECT_EQ(same_host["headers"].value("cookie", ""), "flavour=ginger");
  auto other_host = echo({"GET", "https://api.openai.com/echo", {}, {}});
  EXPECT_FALSE(other_host["headers"].contains("cookie"));
}

TEST_F(HttpClientTest, AnUnreadBodyHoldsTheServerBackInsteadOfBuffering) {
  const std::size_t limit = 256 * 1024;
  const std::size_t n = 16 * 1024 * 1024;
  auto client = make_client(limit);
  for (const char* host : {"api.github.com", "h1.workers.dev"}) {
    SCOPED_TRACE(host);
    auto id = client->start({"GET", std::string("https://") + host + "/bytes?n=" + std::to_string(n), {}, {}});
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(head(*client, id.value()).ok());
    ClientStats s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      s = stats(*client);
    } while (s.paused == 0 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(s.paused, 1u) << "the transfer was never paused";
    EXPECT_LE(s.buffered, limit + CURL_MAX_WRITE_SIZE);
    EXPECT_LE(stats(*client).buffered, limit + CURL_MAX_WRITE_SIZE);

    Body body = read_all(*client, id.value());
    ASSERT_FALSE(body.error);
    EXPECT_TRUE(body.bytes == pattern(n)) << "pausing lost or repeated bytes";
  }
}

TEST_F(HttpClientTest, ReadsMadeAheadAreAnsweredInTurn) {
  std::vector<std::pair<int, Result<std::string>>> got;
  auto read_ahead = [&](TransferId id, int reads) {
    got.clear();
    for (int i = 0; i < reads; i++) {
      client_->read_body(id, [&got, i](Result<std::string> chunk) { got.emplace_back(i, std::move(chunk)); });
    }
    EXPECT_TRUE(loop_.run_until([&] { return got.size() == static_cast<std::size_t>(reads); }));
    for (std::size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].first, static_cast<int>(i)) << "answered out of turn";
  };
  auto start = [&](const std::string& path) {
    auto id = client_->start({"GET", "https://api.github.com" + path, {}, {}});
    EXPECT_TRUE(id.ok() && head(*client_, id.value()).ok());
    return id.ok() ? id.value() : TransferId{0};
  };

  // A short body read ahead of its head: the first read takes it, and every
  // other open read hears the end.
  auto small = client_->start({"GET", "https://api.github.com/bytes?n=10", {}, {}});
  ASSERT_TRUE(small.ok());
  got.clear();
  for (int i = 0; i < 3; i++) {
    client_->read_body(small.value(), [&got, i](Result<std::string> chunk) { got.emplace_back(i, std::move(chunk)); });
  }
  ASSERT_TRUE(head(*client_, small.value()).ok());
  ASSERT_TRUE(loop_.run_until([&] { return got.size() == 3; }));
  for (std::size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].first, static_cast<int>(i)) << "answered out of turn";
  auto text = [](const Result<std::string>& r) { return r.ok() ? r.value() : "failed: " + r.error().message; };
  EXPECT_EQ(text(got[0].second), pattern(10) + '\0');
  EXPECT_EQ(text(got[1].second), "\1");
  EXPECT_EQ(text(got[2].second), "\1");
  EXPECT_EQ(stats(*client_).transfers, 0u);

  // A body held back at the buffer limit: the reads take the pieces in body order.
  const std::size_t n = 8 * 1024 * 1024;
  const TransferId big = start("/bytes?n=" + std::to_string(n));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stats(*client_).paused == 0 && std::chrono::steady_clock::now() < deadline) {
  }
  read_ahead(big, 3);
  std::string bytes;
  for (auto& [i, chunk] : got) {
    ASSERT_TRUE(chunk.ok()) << chunk.error().message;
    ASSERT_EQ(chunk.value().back(), '\0');
    bytes.append(chunk.value(), 0, chunk.value().size() - 1);
  }
  Body rest = read_all(*client_, big);
  ASSERT_FALSE(rest.error);
  EXPECT_TRUE(bytes + rest.bytes == pattern(n)) << "pieces were lost, repeated or reordered";

  // Cancelling answers every read still open.
  const TransferId held = start("/trickle?n=1000");
  read_ahead(held, 1);
  std::vector<Result<std::string>> waiting;
  for (int i = 0; i < 2; i++) client_->read_body(held, [&](Result<std::string> r) { waiting.push_back(std::move(r)); });
  client_->cancel_body(held);
  ASSERT_TRUE(loop_.run_until([&] { return waiting.size() == 2; }));
  for (const auto& w : waiting) EXPECT_EQ(w.ok() ? std::string("data") : w.error().message, "Request cancelled");
  EXPECT_EQ(stats(*client_).transfers, 0u);
}

TEST_F(HttpClientTest, StatusesWithoutBodyAndFailuresThatNameTheirCause) {
  for (int code : {204, 205, 304}) {
    auto id = client_->start({"GET", "https://api.github.com/status?code=" + std::to_string(code), {}, {}});
    ASSERT_TRUE(id.ok());
    auto h = head(*client_, id.value());
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h.value().status, code);
    Body body = read_all(*client_, id.value());
    EXPECT_EQ(body.bytes, "");
    EXPECT_EQ(body.end_flags, 1);
  }

  // Nothing listens on port 9 of the loopback: the connection is refused at once.
  ClientOptions options;
  options.post = loop_.poster();
  options.in_scope = testing::http_scope();
  auto to_nowhere = std::shared_ptr<curl_slist>(curl_slist_append(nullptr, "::127.0.0.1:9"), curl_slist_free_all);
  options.setup_transfer = [to_nowhere](CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, to_nowhere.get());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  };
  HttpClient refused(std::move(options));
  auto rid = refused.start({"GET", "https://api.github.com/echo", {}, {}});
  ASSERT_TRUE(rid.ok());
  auto failed = head(refused, rid.value());
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().message.starts_with("request to https://api.github.com/echo failed: "))
      << failed.error().message;
  EXPECT_EQ(stats(refused).transfers, 0u);
}

TEST_F(HttpClientTest, ProxyVariablesAreHonoured) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(server()->proxy_port);
  for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  setenv("https_proxy", proxy.c_str(), 1);
  {
    auto client = make_client(2 * 1024 * 1024, /*via_proxy=*/true);
    auto id = client->start({"GET", "https://api.github.com/echo", {}, {}});
    ASSERT_TRUE(id.ok());
    auto h = head(*client, id.value());
    ASSERT_TRUE(h.ok()) << h.error().message;
    auto body = read_all(*client, id.value());
    auto got = nlohmann::json::parse(body.bytes, nullptr, false);
    EXPECT_EQ(got.value("host", ""), "api.github.com");
  }
  unsetenv("https_proxy");
  bool tunnelled = false;
  auto seen = server_stats();
  for (const auto& t : seen["tunnels"]) tunnelled |= t == "api.github.com:443";
  EXPECT_TRUE(tunnelled) << "the request did not go through https_proxy: " << seen.dump();
}

}  // namespace
}  // namespace quirelle::http
