// The fallback secrets file: what goes in comes back after a restart, nobody
// else can read it at any moment, and a damaged file never stops the author.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "secrets/file_secret_store.h"
#include "test_files.h"

namespace quirelle::secrets {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::TempFolder;

void put(const fs::path& p, const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, mode);
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct FileStore : ::testing::Test {
  TempFolder tmp;
  fs::path file = tmp.path / "data" / kSecretsFileName;
};

TEST_F(FileStore, RoundTripsAcrossARestartAndLeavesNoFileWhenEmpty) {
  {
    auto store = make_file_secret_store(file.string());
    EXPECT_EQ(store->kind(), SecretStoreKind::file);
    EXPECT_TRUE(store->read_all().value().empty());  // no file yet
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(store->write("ghToken", "ghp_first"));
    ASSERT_TRUE(store->write("aiKey", "sk-ant-\xE2\x80\xA8quoted\"\\"));
    ASSERT_TRUE(store->write("ghToken", "ghp_second"));  // replaces
  }
  auto store = make_file_secret_store(file.string());
  EXPECT_EQ(store->read_all().value(),
            (SecretMap{{"aiKey", "sk-ant-\xE2\x80\xA8quoted\"\\"}, {"ghToken", "ghp_second"}}));
  EXPECT_EQ(entries(file.parent_path()), std::vector<std::string>{kSecretsFileName});  // no temp files left

  ASSERT_TRUE(store->remove("ghToken"));
  ASSERT_TRUE(store->remove("r2.worker.secret"));  // not kept: still fine
  EXPECT_EQ(store->read_all().value(), (SecretMap{{"aiKey", "sk-ant-\xE2\x80\xA8quoted\"\\"}}));
  ASSERT_TRUE(store->remove("aiKey"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(store->read_all().value().empty());
}

TEST_F(FileStore, OnlyTheAuthorCanEverReadIt) {
  // A wide umask must not widen the file, not even for the moment before a chmod.
  const mode_t old = ::umask(0);
  auto store = make_file_secret_store(file.string());
  ASSERT_TRUE(store->write("ghToken", "ghp_x"));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);  // the folder it had to make
  ASSERT_TRUE(store->write("aiKey", "k"));
  EXPECT_EQ(mode_of(file), 0600u);
  ::umask(old);

  // A copy restored with a wider mode is narrowed the next time it is read.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  EXPECT_EQ(store->read_all().value().size(), 2u);
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST_F(FileStore, ADamagedFileReadsAsEmptyAndTheNextSaveRepairsIt) {
  struct Case {
    const char* title;
    const char* text;
    SecretMap expected;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"truncated JSON", "{\"version\": 1, \"secrets\": {\"ghToken\": \"gh", {}},
      {"not an object", "[\"ghToken\"]", {}},
      {"null", "null", {}},
      {"secrets not an object", "{\"version\": 1, \"secrets\": \"ghp\"}", {}},
      {"unknown names and non-text values dropped",
       "{\"version\": 1, \"secrets\": {\"ghToken\": 5, \"evil\": \"x\", \"aiKey\": \"kept\", \"r2.worker.secret\": \"\"}}",
       {{"aiKey", "kept"}}},
      {"binary garbage", "\x89PNG\r\n\x1a\n\xff\xfe", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fs::create_directories(file.parent_path());
    put(file, c.text);
    auto store = make_file_secret_store(file.string());
    auto read = store->read_all();
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read.value(), c.expected);
    ASSERT_TRUE(store->write("ghToken", "ghp_new"));
    SecretMap after = c.expected;
    after["ghToken"] = "ghp_new";
    EXPECT_EQ(make_file_secret_store(file.string())->read_all().value(), after);
    fs::remove(file);
  }
}

TEST_F(FileStore, RefusesASymbolicLinkAndTouchesNotItsTarget) {
  fs::create_directories(file.parent_path());
  const fs::path elsewhere = tmp.path / "elsewhere.txt";
  put(elsewhere, "not yours", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::create_symlink(elsewhere, file);
  auto store = make_file_secret_store(file.string());

  const auto read = store->read_all();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, ErrorCode::forbidden);
  EXPECT_NE(read.error().message.find("symbolic link"), std::string::npos) << read.error().message;
  EXPECT_FALSE(store->write("ghToken", "ghp_x"));
  EXPECT_FALSE(store->remove("ghToken"));
  EXPECT_EQ(read_file(elsewhere), "not yours");
  EXPECT_EQ(mode_of(elsewhere), 0604u);
}

TEST(FileStoreWithoutAFolder, RefusesRatherThanWritingBesideTheWorkingDirectory) {
  for (const char* path : {"", "secrets.json", "data/secrets.json"}) {
    SCOPED_TRACE(path);
    auto store = make_file_secret_store(path);
    const auto read = store->read_all();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "There is no folder to keep secrets in: set HOME or XDG_DATA_HOME to an absolute folder");
    EXPECT_FALSE(store->write("ghToken", "ghp_x"));
    EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace
}  // namespace quirelle::secrets
