// Serving request paths from the table: fallbacks, decoding, the policy on
// HTML answers, and the command bridge's prefix never reaching the table.
#include <gtest/gtest.h>

#include <string>

#include "assets/asset_pack.h"
#include "assets/asset_server.h"
#include "config/policy.h"

namespace quirelle::assets {
extern const AssetTable fixture_assets;
}

namespace {

using namespace quirelle::assets;

// Returns the value of the first header whose name matches exactly. A missing header gives
// "<absent>", so it shows as a distinct string in a failed expectation.
std::string header(const AssetResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<absent>";
}

std::string served_key(std::string_view path) {
  const Route r = route_request(fixture_assets, path);
  return r.kind == RouteKind::asset ? std::string(r.entry->key) : r.kind == RouteKind::ipc ? "<ipc>" : "<none>";
}

TEST(AssetServe, PathsResolveThroughTheFallbacks) {
  struct Case {
    const char* path;
    const char* key;
  };
  // Traced results: "/guide" has no file of its own and answers with "/guide.html", "/docs"
  // answers with "/docs/index.html", and an unmatched path falls back to "/index.html".
  // "/%5F%5Fipc/ping" is decoded before routing and so reaches the bridge, while "/__ipcx/ping" is
  // not under the prefix.
  const Case cases[] = {
      {"/app/index.html", "/app/index.html"},
      {"/studio.js", "/studio.js"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/guide", "/guide.html"},
      {"/guide/", "/guide.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/app/", "/app/index.html"},
      {"/app", "/app/index.html"},
      {"/space%20name.txt", "/space name.txt"},
      {"/fonts/Inter%2DOFL.txt", "/fonts/Inter-OFL.txt"},
      {"/studio.js%zz", "/index.html"},  // a malformed escape is kept, and names nothing
      {"/nothing/here.js", "/index.html"},
      {"/fonts/inter-ofl.txt", "/index.html"},  // case-sensitive: the lower-case name is not the file
      {"/__ipc/ping", "<ipc>"},
      {"/__ipc/", "<ipc>"},
      {"/__ipc", "<ipc>"},
      {"/%5F%5Fipc/ping", "<ipc>"},
      {"/__ipcx/ping", "/index.html"},
  };
  // Streaming the path names the failing row.
  for (const auto& c : cases) EXPECT_EQ(served_key(c.path), c.key) << c.path;
}

TEST(AssetServe, BridgeCommandsArePercentDecoded) {
  struct Case {
    const char* path;
    const char* command;
  };
  // The command is the decoded rest after "/__ipc/": "%3A" becomes ':' and "%7C" becomes '|'. A
  // bare "/__ipc/" still routes to the bridge, with an empty command.
  const Case cases[] = {
      {"/__ipc/plugin%3Afs%7Cwrite_file", "plugin:fs|write_file"},
      {"/__ipc/plugin:opener|open_url", "plugin:opener|open_url"},
      {"/__ipc/", ""},
  };
  for (const auto& c : cases) {
    const Route r = route_request(fixture_assets, c.path);
    ASSERT_EQ(r.kind, RouteKind::ipc) << c.path;
    EXPECT_EQ(r.command, c.command) << c.path;
  }
}

TEST(AssetServe, TheBridgePrefixIsNeverServedFromTheTable) {
  // The fixture tree holds a file at /__ipc/ping on purpose.
  ASSERT_NE(lookup(fixture_assets, "/__ipc/ping"), nullptr);
  // Each of these paths routes to the bridge, whether the prefix is bare, escaped or followed by
  // an escaped slash. So serve answers 404 even though the table holds that key.
  for (const char* path : {"/__ipc/ping", "/%5F%5Fipc/ping", "/__ipc%2Fping", "/__ipc"}) {
    const AssetResponse r = serve(fixture_assets, path, "default-src 'self'");
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body.find("never"), std::string::npos) << path;
  }
}

TEST(AssetServe, HtmlAnswersCarryThePolicyByteForByte) {
  const std::string_view policy = quirelle::config::content_security_policy();
  // Only HTML answers get the Content-Security-Policy header, copied unchanged. The script below
  // gets none, and an empty file still answers 200 with an empty body.
  const AssetResponse page = serve(fixture_assets, "/app/index.html", policy);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(header(page, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(page, "Content-Security-Policy"), policy);
  EXPECT_NE(page.body.find("/studio.js"), std::string::npos);

  const AssetResponse script = serve(fixture_assets, "/studio.js", policy);
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(header(script, "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(header(script, "Content-Security-Policy"), "<absent>");
  EXPECT_EQ(script.body, "export const studio = \"core module\";\n");

  const AssetResponse empty = serve(fixture_assets, "/empty.txt", policy);
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
}

TEST(AssetServe, WithoutARootPageUnknownPathsAreNotFound) {
  // make_table builds a table from assets packed at run time. With no "/index.html" there is no
  // fallback page, so "/missing" and even "/" answer 404, while "/app/" still finds
  // "/app/index.html".
  auto made = make_table({pack_asset("/app/index.html", "<p>app</p>").value()});
  ASSERT_TRUE(made.ok());
  const AssetTable& table = made.value()->table;
  EXPECT_EQ(serve(table, "/missing", "p").status, 404);
  EXPECT_EQ(serve(table, "/", "p").status, 404);
  EXPECT_EQ(serve(table, "/app/", "p").status, 200);
}

TEST(AssetServe, ADamagedBodyAnswers500) {
  auto made = make_table({pack_asset("/index.html", "<p>root</p>").value()});
  ASSERT_TRUE(made.ok());
  auto& owned = *made.value();
  // Overwriting the whole blob keeps its length, so every entry still points inside it, but the
  // bytes no longer decompress. serve then answers 500, not 404 or a garbage body.
  owned.blob.assign(owned.blob.size(), 0xff);  // same length, garbage bytes
  const AssetResponse r = serve(owned.table, "/", "p");
  EXPECT_EQ(r.status, 500);
}

}  // namespace
