// Choosing the store at launch, moving fallback secrets into the system store,
// the snapshot the page reads, and the three commands through the router.
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "fakes/fake_secret_store.h"
#include "fakes/ipc_calls.h"
#include "ipc/capability.h"
#include "plugins/secrets_plugin.h"
#include "secrets/file_secret_store.h"
#include "test_files.h"
#include "secrets/secrets_service.h"

namespace quirelle::secrets {
namespace {

namespace fs = std::filesystem;
using testing::FakeSecretStore;
using testing::PostedQueue;
using testing::TempFolder;

struct Launch : ::testing::Test {
  TempFolder tmp;
  std::string file = (tmp.path / kSecretsFileName).string();
  std::ostringstream log;
  FakeSecretStore* system = nullptr;  // owned by what open_secret_store returns

  SystemStoreFactory factory(SecretMap held, std::optional<Error> fail_write = std::nullopt) {
    return [this, held, fail_write]() -> Result<std::unique_ptr<SecretStore>> {
      auto store = std::make_unique<FakeSecretStore>();
      store->held = held;
      store->fail_write = fail_write;
      system = store.get();
      return std::unique_ptr<SecretStore>(std::move(store));
    };
  }
  void file_holds(const SecretMap& secrets) {
    auto f = make_file_secret_store(file);
    for (const auto& [n, v] : secrets) ASSERT_TRUE(f->write(n, v));
  }
  SecretMap in_file() { return make_file_secret_store(file)->read_all().value(); }
};

TEST_F(Launch, FallsBackToTheFileWhenNoSecretServiceAnswers) {
  file_holds({{"aiKey", "sk-file"}});
  const SystemStoreFactory absent = [] {
    return Result<std::unique_ptr<SecretStore>>(
        make_error(ErrorCode::unavailable, "The system secret store could not be reached: no such name"));
  };
  auto opened = open_secret_store(absent, file, log);
  EXPECT_EQ(opened.store->kind(), SecretStoreKind::file);
  EXPECT_EQ(opened.secrets, (SecretMap{{"aiKey", "sk-file"}}));
  EXPECT_NE(log.str().find("keeping secrets in " + file), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("sk-file"), std::string::npos);  // a secret never reaches the log
}

TEST_F(Launch, AnUnreadableSystemStoreAlsoFallsBack) {
  auto opened = open_secret_store(
      [this]() -> Result<std::unique_ptr<SecretStore>> {
        auto store = std::make_unique<FakeSecretStore>();
        store->fail_read = make_error(ErrorCode::unavailable, "The system secret store could not be read: locked");
        return std::unique_ptr<SecretStore>(std::move(store));
      },
      file, log);
  EXPECT_EQ(opened.store->kind(), SecretStoreKind::file);
  EXPECT_NE(log.str().find("locked"), std::string::npos);
}

TEST_F(Launch, FileSecretsMoveIntoTheSystemStoreWhichWinsATie) {
  file_holds({{"ghToken", "ghp_old_file"}, {"aiKey", "sk-file"}});
  auto opened = open_secret_store(factory({{"ghToken", "ghp_system"}}), file, log);
  EXPECT_EQ(opened.store->kind(), SecretStoreKind::system);
  EXPECT_EQ(opened.secrets, (SecretMap{{"aiKey", "sk-file"}, {"ghToken", "ghp_system"}}));
  EXPECT_EQ(system->held, opened.secrets);
  EXPECT_FALSE(fs::exists(file));  // nothing left behind in the clear-text file
}

TEST_F(Launch, ASecretThatCannotMoveStaysInTheFile) {
  file_holds({{"aiKey", "sk-file"}});
  auto opened = open_secret_store(factory({}, make_error(ErrorCode::unavailable, "prompt dismissed")), file, log);
  EXPECT_EQ(opened.store->kind(), SecretStoreKind::system);
  EXPECT_TRUE(opened.secrets.empty());
  EXPECT_EQ(in_file(), (SecretMap{{"aiKey", "sk-file"}}));
  EXPECT_NE(log.str().find("kept the AI provider key in the fallback file"), std::string::npos) << log.str();
}

struct Service : ::testing::Test {
  PostedQueue main_loop;
  FakeSecretStore* store = nullptr;
  std::unique_ptr<SecretsService> service;
  int changes = 0;

  void SetUp() override {
    auto fake = std::make_unique<FakeSecretStore>();
    store = fake.get();
    fake->held = {{"aiKey", "sk-launch"}};
    service = std::make_unique<SecretsService>(OpenedStore{std::move(fake), {{"aiKey", "sk-launch"}}},
                                               main_loop.poster());
    service->on_change([this] { ++changes; });
  }
};

TEST_F(Service, SnapshotChangesAtOnceAndTheStoreInOrder) {
  std::vector<std::string> answers;
  auto done = [&answers](Result<void> r) { answers.push_back(r ? "ok" : r.error().message); };
  service->set("ghToken", "ghp_1", done);
  service->clear(std::string("aiKey"), done);
  service->set("ghToken", "ghp_2", done);
  // Seen by a reload before the store has answered.
  EXPECT_EQ(service->snapshot(), (SecretMap{{"ghToken", "ghp_2"}}));
  EXPECT_EQ(changes, 3);
  ASSERT_TRUE(main_loop.run(3));
  EXPECT_EQ(answers, (std::vector<std::string>{"ok", "ok", "ok"}));
  EXPECT_EQ(store->calls, (std::vector<std::string>{"write ghToken", "remove aiKey", "write ghToken"}));
  EXPECT_EQ(store->held, (SecretMap{{"ghToken", "ghp_2"}}));

  service->clear(std::nullopt, done);
  EXPECT_TRUE(service->snapshot().empty());
  ASSERT_TRUE(main_loop.run(1));
  EXPECT_TRUE(store->held.empty());
  EXPECT_EQ(store->calls.size(), 7u);  // every name removed, kept or not
}

TEST_F(Service, RefusesWhatIsNotOneOfTheFourSecretsWithoutChangingAnything) {
  struct Case {
    const char* name;
    std::string value;
    const char* message;
  };
  const Case cases[] = {
      {"ghLogin", "octocat", "There is no secret named \"ghLogin\""},
      {"ghToken", "", "An empty GitHub token cannot be stored; clear it instead"},
      {"aiKey", std::string(16 * 1024 + 1, 'k'), "That AI provider key is too long to be a real one (the limit is 16 KB)"},
      {"aiKey", std::string("sk\0x", 4), "That AI provider key holds a NUL character; paste it again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> message;
    service->set(c.name, c.value, [&message](Result<void> r) { message = r ? "ok" : r.error().message; });
    EXPECT_EQ(message, c.message);  // answered at once, before any store call
  }
  std::optional<std::string> message;
  service->clear(std::string("profile"), [&message](Result<void> r) { message = r ? "ok" : r.error().message; });
  EXPECT_EQ(message, "There is no secret named \"profile\"");
  EXPECT_EQ(service->snapshot(), (SecretMap{{"aiKey", "sk-launch"}}));
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(store->calls.empty());
}

TEST_F(Service, AFailedWriteIsReportedAndTheSessionKeepsTheValue) {
  store->fail_write = make_error(ErrorCode::unavailable, "The system secret store could not save the GitHub token: locked");
  std::optional<std::string> message;
  service->set("ghToken", "ghp_1", [&message](Result<void> r) { message = r ? "ok" : r.error().message; });
  ASSERT_TRUE(main_loop.run(1));
  EXPECT_EQ(message, "The system secret store could not save the GitHub token: locked");
  EXPECT_EQ(service->snapshot().at("ghToken"), "ghp_1");
}

TEST(SecretsScript, CarriesTheSnapshotAsAsciiJsonInPlaceOfThePlaceholder) {
  const nlohmann::json snapshot{{"store", "system"},
                                {"secrets", {{"ghToken", "a\xE2\x80\xA8" "b</script>\"\\"}}}};
  const std::string script = render_secrets_script("let s = /*@QUIRELLE_SECRETS@*/null;\nuse(s)", snapshot);
  EXPECT_EQ(script, R"(let s = {"secrets":{"ghToken":"a\u2028b</script>\"\\"},"store":"system"};)"
                    "\nuse(s)");
  EXPECT_EQ(render_secrets_script("no placeholder here", snapshot), "");
}

// The rows, called as the page's bridge calls them.
struct Commands : Service {
  CommandTable table;
  std::unique_ptr<CommandRouter> router;
  void SetUp() override {
    Service::SetUp();
    ASSERT_TRUE(register_secrets(table, *service));
    router = std::make_unique<CommandRouter>(testing::test_settings(), table, Scopes{});
  }
};

TEST_F(Commands, SetClearAndStoreKind) {
  auto set = testing::send(*router, testing::page_request("plugin:secrets|set", {{"name", "ghToken"}, {"value", "ghp_9"}}));
  EXPECT_FALSE(set->has_value());  // answers once the store has
  ASSERT_TRUE(main_loop.run(1));
  ASSERT_TRUE(set->has_value());
  EXPECT_EQ((*set)->status, 200);
  EXPECT_EQ((*set)->body, "null");
  EXPECT_EQ(store->held.at("ghToken"), "ghp_9");

  auto clear = testing::send(*router, testing::page_request("plugin:secrets|clear", {{"name", "ghToken"}}));
  ASSERT_TRUE(main_loop.run(1));
  EXPECT_EQ((*clear)->status, 200);
  EXPECT_FALSE(store->held.count("ghToken"));

  auto all = testing::send(*router, testing::page_request("plugin:secrets|clear"));
  ASSERT_TRUE(main_loop.run(1));
  EXPECT_EQ((*all)->status, 200);
  EXPECT_TRUE(store->held.empty());

  const auto kind = testing::call(*router, testing::page_request("plugin:secrets|store_kind"));
  EXPECT_EQ(kind.status, 200);
  EXPECT_EQ(kind.json(), (nlohmann::json{{"store", "system"}}));
}

TEST_F(Commands, BadArgumentsAreRefusedWithWhatToSend) {
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* message;
  };
  const Case cases[] = {
      {"plugin:secrets|set", {{"name", "ghToken"}}, "set needs {name, value} as strings"},
      {"plugin:secrets|set", {{"name", "ghToken"}, {"value", 5}}, "set needs {name, value} as strings"},
      {"plugin:secrets|set", {{"name", "../etc"}, {"value", "x"}}, "There is no secret named \"../etc\""},
      {"plugin:secrets|clear", {{"name", nullptr}}, "clear takes {name} as a string, or nothing to clear all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto answer = testing::call(*router, testing::page_request(c.command, c.args));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.message(), c.message);
  }
  EXPECT_TRUE(store->calls.empty());
}

TEST_F(Commands, RefusedFromAnyOtherOriginWebViewOrWithoutTheKey) {
  struct Case {
    const char* title;
    std::function<void(IpcRequest&)> alter;
  };
  const Case cases[] = {
      {"sandboxed frame", [](IpcRequest& r) { r.origin = "null"; }},
      {"outside page", [](IpcRequest& r) { r.origin = "https://evil.example"; }},
      {"other web view", [](IpcRequest& r) { r.webview = "preview"; }},
      {"no key", [](IpcRequest& r) { r.key.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    for (const char* command : {"plugin:secrets|set", "plugin:secrets|clear", "plugin:secrets|store_kind"}) {
      auto request = testing::page_request(command, {{"name", "ghToken"}, {"value", "ghp_evil"}});
      c.alter(request);
      const auto answer = testing::call(*router, request);
      EXPECT_EQ(answer.status, 403) << command;
    }
  }
  EXPECT_TRUE(store->calls.empty());
  EXPECT_EQ(service->snapshot(), (SecretMap{{"aiKey", "sk-launch"}}));
}

}  // namespace
}  // namespace quirelle::secrets
