/*
 * Drives CommandRouter with hand-built command tables and page requests from the fakes helpers. A
 * request passes the launch key, web view, origin, allow-list and scope checks, in that order,
 * before its row's handler runs. Any refusal gives 403 with an exact message and runs no handler.
 * Later tests cover how handlers answer: a Reply held and called late counts once, a throw becomes
 * 500, and a raw answer goes out as octet-stream. Argument bodies must be JSON objects, and an
 * allowed command with no row answers 404.
 */
#include "ipc/command_router.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/ipc_calls.h"
#include "fakes/recording_services.h"
#include "ipc/capability.h"
#include "ipc/url_scope.h"
#include "plugins/fs_plugin.h"
#include "plugins/opener_plugin.h"

namespace quirelle {
namespace {

using testing::call;
using testing::page_request;
using testing::send;

// Every allowed command reaches its row; everything else is refused first.
TEST(CommandRouter, AdmitsEveryAllowedCommand) {
  // Every allowed name gets a row that records its command and answers "ok", so a passing run
  // shows each request reached its own handler.
  CommandTable table;
  std::vector<std::string> ran;
  for (auto name : allowed_commands()) {
    ASSERT_TRUE(table.add({std::string(name), ScopeKind::none, nullptr, [&ran](CommandCall c, Reply reply) {
                             ran.push_back(c.command);
                             reply(CommandAnswer::of("ok"));
                           }}));
  }
  CommandRouter router(testing::test_settings(), table, Scopes{});
  for (auto name : allowed_commands()) {
    const auto answer = call(router, page_request(std::string(name)));
    EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
    EXPECT_EQ(answer.json(), "ok");
  }
  // One handler run per allowed command, with none skipped or run twice.
  EXPECT_EQ(ran.size(), allowed_commands().size());
}

TEST(CommandRouter, RefusesCommandsOutsideTheListWithTheExactText) {
  // Names are matched exactly. A trailing space or newline, a capitalised prefix and the empty
  // name are refused, along with commands that are simply not listed.
  const char* refused[] = {
      "plugin:clipboard-manager|read_text", "plugin:log|log",         "plugin:window|set_title",
      "plugin:window|close",                "plugin:fs|read_file",    "plugin:fs|read_dir",
      "plugin:fs|remove",                   "plugin:fs|mkdir",        "plugin:opener|open_path",
      "plugin:opener|reveal_item_in_dir",   "plugin:menu|new",        "plugin:tray|new",
      "plugin:path|resolve_directory",      "plugin:image|new",       "plugin:resources|close",
      "plugin:webview|create_webview_window", "plugin:dialog|open",   "plugin:dialog|message",
      "plugin:fs|write_file ",              "PLUGIN:fs|write_file",   "plugin:http|fetch\n",
      "",
  };
  CommandTable table;
  int ran = 0;
  // Registered rows do not matter: the list decides before the table is read.
  for (const char* name : refused) {
    (void)table.add({name, ScopeKind::none, nullptr, [&ran](CommandCall, Reply reply) {
                       ++ran;
                       reply(CommandAnswer::of(nullptr));
                     }});
  }
  CommandRouter router(testing::test_settings(), table, Scopes{});
  for (const char* name : refused) {
    const auto answer = call(router, page_request(name));
    EXPECT_EQ(answer.status, 403) << name;
    EXPECT_EQ(answer.message(), "Command " + std::string(name) + " not allowed by ACL");
    // The refusal also carries the code "forbidden" in its JSON body.
    EXPECT_EQ(answer.json().value("code", ""), "forbidden");
  }
  EXPECT_EQ(ran, 0);
}

// Each case breaks one or more parts of a request; the first broken check in
// the order key, web view, origin, command list, scope gives the refusal, and
// nothing runs.
TEST(CommandRouter, ChecksRunInOrderAndRefusalsChangeNothing) {
  struct Case {
    const char* title;
    std::function<void(IpcRequest&)> spoil;
    const char* message;
  };
  // Each case spoils a valid open_url request. The mixed cases break two checks at once to show
  // which one is reported first.
  const Case cases[] = {
      {"no key", [](IpcRequest& r) { r.key.clear(); },
       "Command plugin:opener|open_url refused: the call did not come from the studio's own bridge"},
      {"guessed key", [](IpcRequest& r) { r.key[10] = r.key[10] == 'a' ? 'b' : 'a'; },
       "Command plugin:opener|open_url refused: the call did not come from the studio's own bridge"},
      {"key prefix", [](IpcRequest& r) { r.key.pop_back(); },
       "Command plugin:opener|open_url refused: the call did not come from the studio's own bridge"},
      {"other web view", [](IpcRequest& r) { r.webview = "preview"; },
       "Command plugin:opener|open_url not allowed for web view \"preview\""},
      {"sandboxed frame", [](IpcRequest& r) { r.origin = "null"; },
       "Command plugin:opener|open_url not allowed for origin null"},
      {"outside page", [](IpcRequest& r) { r.origin = "https://evil.example"; },
       "Command plugin:opener|open_url not allowed for origin https://evil.example"},
      {"look-alike origin", [](IpcRequest& r) { r.origin = "quirelle://localhost.evil.example"; },
       "Command plugin:opener|open_url not allowed for origin quirelle://localhost.evil.example"},
      {"no origin", [](IpcRequest& r) { r.origin.clear(); },
       "Command plugin:opener|open_url not allowed for origin (none)"},
      {"key before origin", [](IpcRequest& r) { r.key = "x"; r.origin = "null"; },
       "Command plugin:opener|open_url refused: the call did not come from the studio's own bridge"},
      {"web view before origin", [](IpcRequest& r) { r.webview = "x"; r.origin = "null"; },
       "Command plugin:opener|open_url not allowed for web view \"x\""},
      {"origin before command", [](IpcRequest& r) { r.command = "plugin:log|log"; r.origin = "null"; },
       "Command plugin:log|log not allowed for origin null"},
      {"command before scope", [](IpcRequest& r) { r.command = "plugin:opener|open_path"; },
       "Command plugin:opener|open_path not allowed by ACL"},
      {"scope", [](IpcRequest&) {}, "Not allowed to open url file:///etc/passwd"},
  };
  // A fresh opener, table and router for each case keep one case's effects out of the next.
  for (const auto& c : cases) {
    testing::FakeOpener opener;
    CommandTable table;
    ASSERT_TRUE(register_opener(table, opener));
    CommandRouter router(testing::test_settings(), table, Scopes{{}, opener_url_scope(), nullptr});
    auto request = page_request("plugin:opener|open_url", {{"url", "file:///etc/passwd"}});
    c.spoil(request);
    const auto answer = call(router, request);
    EXPECT_EQ(answer.status, 403) << c.title;
    EXPECT_EQ(answer.message(), c.message) << c.title;
    EXPECT_TRUE(opener.opened.empty()) << c.title;
  }
}

TEST(CommandRouter, ScopedTargetIsWhatTheHandlerGets) {
  testing::FakeOpener opener;
  CommandTable table;
  ASSERT_TRUE(register_opener(table, opener));
  CommandRouter router(testing::test_settings(), table, Scopes{{}, opener_url_scope(), nullptr});
  // tel: and https URLs are inside the opener scope and reach the handler as given.
  EXPECT_EQ(call(router, page_request("plugin:opener|open_url", {{"url", "tel:+441234"}})).status, 200);
  EXPECT_EQ(call(router, page_request("plugin:opener|open_url", {{"url", "https://example.com/a"}})).status, 200);
  // A missing or non-string url becomes an empty target, which the scope refuses, so the message
  // ends right after "url ".
  EXPECT_EQ(call(router, page_request("plugin:opener|open_url")).message(), "Not allowed to open url ");
  EXPECT_EQ(call(router, page_request("plugin:opener|open_url", {{"url", 7}})).message(), "Not allowed to open url ");
  // Only the two admitted URLs were opened, in the order they were sent.
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"tel:+441234", "https://example.com/a"}));
}

TEST(CommandRouter, ScopedRowWithoutATargetIsRefusedAtRegistration) {
  CommandTable table;
  // A row with ScopeKind::fs but a null target is rejected and not stored.
  auto added = table.add({"plugin:fs|open", ScopeKind::fs, nullptr, [](CommandCall, Reply) {}});
  EXPECT_FALSE(added);
  EXPECT_EQ(table.find("plugin:fs|open"), nullptr);
  ASSERT_TRUE(table.add({"x", ScopeKind::none, nullptr, [](CommandCall, Reply) {}}));
  // A second row with the same name is rejected.
  EXPECT_FALSE(table.add({"x", ScopeKind::none, nullptr, [](CommandCall, Reply) {}}));
}

TEST(CommandRouter, LateAnswersArriveOnceAndFailuresCarryTheirCode) {
  CommandTable table;
  // The dialog handler keeps its Reply instead of answering, so the pending answer stays empty
  // until the test calls that Reply.
  std::vector<Reply> held;
  ASSERT_TRUE(table.add({"plugin:dialog|save", ScopeKind::none, nullptr,
                         [&held](CommandCall, Reply reply) { held.push_back(reply); }}));
  ASSERT_TRUE(table.add({"plugin:app|name", ScopeKind::none, nullptr,
                         [](CommandCall, Reply) { throw std::runtime_error("boom"); }}));
  ASSERT_TRUE(table.add({"plugin:app|version", ScopeKind::none, nullptr, [](CommandCall, Reply reply) {
                           reply(CommandAnswer::raw(std::string("\x00\x01\xff", 3)));
                         }}));
  CommandRouter router(testing::test_settings(), table, Scopes{});

  auto pending = send(router, page_request("plugin:dialog|save"));
  EXPECT_FALSE(pending->has_value());
  ASSERT_EQ(held.size(), 1u);
  // A failure answer becomes status 500, with its code and message in the body.
  held[0](make_error(ErrorCode::io, "disk full"));
  held[0](CommandAnswer::of("too late"));  // ignored: the page heard once
  ASSERT_TRUE(pending->has_value());
  EXPECT_EQ((*pending)->status, 500);
  EXPECT_EQ((*pending)->json(), (nlohmann::json{{"code", "io"}, {"message", "disk full"}}));

  const auto thrown = call(router, page_request("plugin:app|name"));
  EXPECT_EQ(thrown.status, 500);
  // A thrown exception is caught and reported as a 500 that names the command and gives the
  // exception text.
  EXPECT_EQ(thrown.message(), "Command plugin:app|name failed: boom");

  const auto raw = call(router, page_request("plugin:app|version"));
  // A raw answer keeps its bytes, NUL and 0xff included, and goes out as octet-stream rather than
  // JSON.
  EXPECT_EQ(raw.content_type, "application/octet-stream");
  EXPECT_EQ(raw.body, std::string("\x00\x01\xff", 3));
}

TEST(CommandRouter, MalformedBodiesAndMissingRows) {
  CommandTable table;
  ASSERT_TRUE(table.add({"plugin:app|name", ScopeKind::none, nullptr,
                         [](CommandCall c, Reply reply) { reply(CommandAnswer::of(c.args)); }}));
  CommandRouter router(testing::test_settings(), table, Scopes{});
  // Malformed JSON and JSON that is not an object are refused alike with 400.
  for (const char* body : {"{", "[1]", "\"text\"", "null"}) {
    auto r = page_request("plugin:app|name");
    r.body = body;
    const auto answer = call(router, r);
    EXPECT_EQ(answer.status, 400) << body;
    EXPECT_EQ(answer.message(), "Command plugin:app|name needs its arguments as a JSON object") << body;
  }
  auto empty = page_request("plugin:app|name");
  // An empty body counts as an empty object, which the handler echoes back.
  empty.body.clear();
  EXPECT_EQ(call(router, empty).json(), nlohmann::json::object());

  // The command is on the allow-list but has no row in this table, which gives 404 rather than
  // 403.
  const auto missing = call(router, page_request("plugin:http|fetch"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.message(), "Command plugin:http|fetch is not available in this build");
}

TEST(CommandRouter, AnEmptyLaunchKeyAdmitsNothing) {
  CommandTable table;
  ASSERT_TRUE(table.add({"plugin:app|name", ScopeKind::none, nullptr,
                         [](CommandCall, Reply reply) { reply(CommandAnswer::of("x")); }}));
  CheckSettings settings;  // key left empty
  CommandRouter router(settings, table, Scopes{});
  auto r = page_request("plugin:app|name");
  // Clearing the request's key too shows that an empty key on both sides is still refused.
  r.key.clear();
  EXPECT_EQ(call(router, r).status, 403);
}

}  // namespace
}  // namespace quirelle
