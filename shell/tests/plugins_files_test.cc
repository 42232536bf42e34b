// The save road end to end below the page: dialog save, then fs writes,
// through the router with the real path scope and the real POSIX writer.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fakes/ipc_calls.h"
#include "fakes/recording_services.h"
#include "plugins/dialog_plugin.h"
#include "plugins/fs_plugin.h"

namespace quirelle {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::page_request;
using testing::raw_request;

// The file is read in binary mode so that bytes such as "\r\n", 0x00 and 0xff compare exactly
// against what was sent.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The path header is percent-encoded one byte at a time. Letters, digits and "/.-_" stay as they
// are; every other byte becomes "%XX" in upper-case hex. For example, a space becomes "%20" and
// the two UTF-8 bytes of "é" become "%C3%A9". buf holds the three characters plus the terminating
// NUL.
std::string encode(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Each test gets a fresh home directory holding Documents, Downloads and elsewhere. Only the first
// two are mapped as user folders, so anything under elsewhere lies outside the path scope. The
// dialog and fs commands go into one table, and the router is given the PathScope as its path
// scope.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer. It returns
    // null if no directory could be made.
    std::string tmpl = (fs::temp_directory_path() / "quirelle-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // home is made canonical so it carries no symlinked parent, and every path the tests build
    // from it is already fully resolved.
    home = fs::canonical(tmpl);
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "Downloads");
    fs::create_directories(home / "elsewhere");
    folders.home_dir = home.string();
    folders.folders = {{UserFolder::document, (home / "Documents").string()},
                       {UserFolder::download, (home / "Downloads").string()}};
    ASSERT_TRUE(register_dialog(table, dialog, paths, folders));
    ASSERT_TRUE(register_fs(table, *writer));
  }
  void TearDown() override { fs::remove_all(home); }

  // The raw body bytes go out as the file's contents, the encoded path goes in the "path" header,
  // and "options" is sent only when given.
  testing::Answer write_file(const fs::path& path, std::string bytes, std::string options = "") {
    std::map<std::string, std::string> headers{{"path", encode(path.string())}};
    if (!options.empty()) headers["options"] = options;
    return call(router, raw_request("plugin:fs|write_file", std::move(bytes), headers));
  }

  fs::path home;
  testing::FakeUserFolders folders;
  testing::FakeSaveDialog dialog;
  // Members are built in declaration order. paths reads folders, and the router holds table and
  // paths, so both must be declared before it.
  PathScope paths{folders};
  std::unique_ptr<FileWriter> writer = make_posix_file_writer();
  CommandTable table;
  CommandRouter router{testing::test_settings(), table, Scopes{{}, {}, &paths}};
};

// The second, shorter write must leave exactly "short", with none of the earlier ten bytes after
// it. The directory count of one shows the replacement left no temporary file beside the target.
// Only the append option keeps the old bytes.
TEST_F(FilesTest, WritesBytesIntoDocumentsAndReplacesWhole) {
  const std::string bytes("\x89PNG\r\n\x1a\n\x00\xff", 10);
  EXPECT_EQ(write_file(home / "Documents" / "a b é.png", bytes).status, 200);
  EXPECT_EQ(read(home / "Documents" / "a b é.png"), bytes);
  EXPECT_EQ(write_file(home / "Documents" / "a b é.png", "short").status, 200);
  EXPECT_EQ(read(home / "Documents" / "a b é.png"), "short");
  // No temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home / "Documents"), fs::directory_iterator()), 1);
  EXPECT_EQ(write_file(home / "Documents" / "a b é.png", "+more", R"({"append":true})").status, 200);
  EXPECT_EQ(read(home / "Documents" / "a b é.png"), "short+more");
}

// The refused paths cover a folder outside the scope, a ".." that climbs out of Documents, a link
// inside Documents that points out, a system path and a relative path. Each one gets 403 with the
// path echoed back, and nothing lands in elsewhere.
TEST_F(FilesTest, RefusesPathsOutsideTheScopeAndWritesNothing) {
  fs::create_directory_symlink(home / "elsewhere", home / "Documents" / "out");
  const auto h = home.string();
  for (const std::string& path : {h + "/elsewhere/x.txt", h + "/Documents/../elsewhere/x.txt", h + "/Documents/out/x.txt",
                                 std::string("/etc/quirelle-test"), std::string("relative.txt")}) {
    const auto answer = write_file(path, "x");
    EXPECT_EQ(answer.status, 403) << path;
    EXPECT_EQ(answer.message(), "forbidden path: " + path);
  }
  // With no path header the path is empty, and it is refused the same way.
  const auto no_path = call(router, raw_request("plugin:fs|write_file", "x", {}));
  EXPECT_EQ(no_path.message(), "forbidden path: ");
  EXPECT_TRUE(fs::is_empty(home / "elsewhere"));
}

TEST_F(FilesTest, DoesNotFollowALinkPlantedInDocuments) {
  // A dangling link resolves to itself, so the scope sees a path in Documents;
  // the writer must still not create its target outside.
  fs::create_symlink(home / "elsewhere" / "planted", home / "Documents" / "dangling");
  EXPECT_NE(write_file(home / "Documents" / "dangling", "x", R"({"append":true})").status, 200);
  EXPECT_NE(write_file(home / "Documents" / "dangling", "x").status, 200);
  EXPECT_FALSE(fs::exists(home / "elsewhere" / "planted"));
}

// createNew on an existing file gives 500 and keeps "1". create:false on a missing file gives 404
// and creates nothing. Malformed JSON, a non-boolean append and a non-string baseDir are all
// refused before any file is made.
TEST_F(FilesTest, WriteOptions) {
  EXPECT_EQ(write_file(home / "Documents" / "n.txt", "1", R"({"createNew":true})").status, 200);
  EXPECT_EQ(write_file(home / "Documents" / "n.txt", "2", R"({"createNew":true})").status, 500);
  EXPECT_EQ(read(home / "Documents" / "n.txt"), "1");
  EXPECT_EQ(write_file(home / "Documents" / "absent.txt", "x", R"({"create":false})").status, 404);
  EXPECT_FALSE(fs::exists(home / "Documents" / "absent.txt"));
  EXPECT_EQ(write_file(home / "Documents" / "o.txt", "x", "{").message(), "fs write_file options are not JSON");
  EXPECT_EQ(write_file(home / "Documents" / "o.txt", "x", R"({"append":"yes"})").message(),
            "file write option append must be true or false");
  EXPECT_EQ(write_file(home / "Documents" / "o.txt", "x", R"({"baseDir":8})").status, 400);
  EXPECT_FALSE(fs::exists(home / "Documents" / "o.txt"));
}

// A path chosen in the save dialog becomes writable for one write only. The second write is
// forbidden, and the file still holds "{}".
TEST_F(FilesTest, ASaveDialogChoiceOutsideTheFoldersIsWritableOnce) {
  const fs::path chosen = home / "elsewhere" / "export.json";
  auto pending = testing::send(router, page_request("plugin:dialog|save",
                                                     {{"options",
                                                       {{"defaultPath", "export.json"},
                                                        {"filters", {{{"name", "JSON file"}, {"extensions", {"json"}}}}}}}}));
  // The save command stays pending until the dialog answers. A bare defaultPath name opens in the
  // Downloads folder.
  EXPECT_FALSE(pending->has_value());
  ASSERT_EQ(dialog.requests.size(), 1u);
  EXPECT_EQ(dialog.requests[0].default_name, "export.json");
  EXPECT_EQ(dialog.requests[0].default_folder, (home / "Downloads").string());
  ASSERT_EQ(dialog.requests[0].filters.size(), 1u);
  EXPECT_EQ(dialog.requests[0].filters[0].name, "JSON file");
  EXPECT_EQ(dialog.requests[0].filters[0].extensions, std::vector<std::string>{"json"});

  // The answer settles the pending call, and its body is the chosen path as a JSON string.
  dialog.answer(std::optional<std::string>(chosen.string()));
  ASSERT_TRUE(pending->has_value());
  EXPECT_EQ((*pending)->json(), chosen.string());

  EXPECT_EQ(write_file(chosen, "{}").status, 200);
  EXPECT_EQ(read(chosen), "{}");
  EXPECT_EQ(write_file(chosen, "again").message(), "forbidden path: " + chosen.string());
  EXPECT_EQ(read(chosen), "{}");
}

// Cancelling answers 200 with null. A dialog error with code unavailable becomes 503. Neither
// outcome admits a path for writing.
TEST_F(FilesTest, CancellingTheDialogAdmitsNothing) {
  auto pending = testing::send(router, page_request("plugin:dialog|save", {{"options", {{"defaultPath", "x.txt"}}}}));
  dialog.answer(std::optional<std::string>());
  ASSERT_TRUE(pending->has_value());
  EXPECT_EQ((*pending)->status, 200);
  EXPECT_TRUE((*pending)->json().is_null());
  auto failed = testing::send(router, page_request("plugin:dialog|save"));
  dialog.answer(make_error(ErrorCode::unavailable, "no display"));
  EXPECT_EQ((*failed)->status, 503);
  EXPECT_EQ(write_file(home / "elsewhere" / "x.txt", "x").status, 403);
}

// Every malformed options object is refused with 400 before any dialog opens, so requests stays
// empty. A defaultPath that contains a directory is split into default_folder and default_name.
TEST_F(FilesTest, SaveOptionsAreChecked) {
  const nlohmann::json bad[] = {
      {{"options", 5}},
      {{"options", {{"title", 5}}}},
      {{"options", {{"filters", {{{"name", "x"}}}}}}},
      {{"options", {{"filters", {{{"name", "x"}, {"extensions", {1}}}}}}}},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(call(router, page_request("plugin:dialog|save", args)).status, 400) << args;
  }
  EXPECT_TRUE(dialog.requests.empty());
  auto pending = testing::send(router, page_request("plugin:dialog|save",
                                                     {{"options", {{"defaultPath", "/srv/out/report.pdf"}, {"title", "Export"}}}}));
  ASSERT_EQ(dialog.requests.size(), 1u);
  EXPECT_EQ(dialog.requests[0].default_folder, "/srv/out");
  EXPECT_EQ(dialog.requests[0].default_name, "report.pdf");
  EXPECT_EQ(dialog.requests[0].title, "Export");
}

TEST_F(FilesTest, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
  // Only the permission bits (07777) are kept; -1 means stat failed.
  const auto mode_of = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  struct Case {
    mode_t umask;
    int mode;
  };
  // A new file gets 0666 with the umask bits cleared, for example 0666 & ~022 = 0644 and 0666 &
  // ~077 = 0600. Both write_file and open are expected to follow this rule.
  for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}, Case{0, 0666}}) {
    const mode_t saved = ::umask(c.umask);
    const auto written = home / "Documents" / ("written-" + std::to_string(c.umask));
    const auto opened = home / "Documents" / ("opened-" + std::to_string(c.umask));
    EXPECT_EQ(write_file(written, "x").status, 200);
    EXPECT_EQ(call(router, page_request("plugin:fs|open", {{"path", opened.string()}})).status, 200);
    ::umask(saved);
    EXPECT_EQ(mode_of(written), c.mode) << "write_file under umask " << c.umask;
    EXPECT_EQ(mode_of(opened), c.mode) << "open under umask " << c.umask;
  }
  const auto kept = home / "Documents" / "kept.txt";
  EXPECT_EQ(write_file(kept, "1").status, 200);
  // The file is narrowed to 0600 by hand, and the mode must survive the replacing write.
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(write_file(kept, "2").status, 200);
  EXPECT_EQ(mode_of(kept), 0600);
  EXPECT_EQ(read(kept), "2");
}

// open returns an integer handle id. Each write through it appends and answers with the byte count
// it wrote. An unknown id gives 404, a negative id gives 400, and open applies the same path scope
// as write_file.
TEST_F(FilesTest, OpenThenWriteThroughAHandle) {
  const auto opened = call(router, page_request("plugin:fs|open", {{"path", (home / "Documents" / "h.txt").string()}}));
  ASSERT_EQ(opened.status, 200) << opened.body;
  const std::string rid = std::to_string(opened.json().get<int>());
  EXPECT_EQ(call(router, raw_request("plugin:fs|write", "ab", {{"rid", rid}})).json(), 2);
  EXPECT_EQ(call(router, raw_request("plugin:fs|write", "cd", {{"rid", rid}})).json(), 2);
  EXPECT_EQ(read(home / "Documents" / "h.txt"), "abcd");
  EXPECT_EQ(call(router, raw_request("plugin:fs|write", "x", {{"rid", "999"}})).status, 404);
  EXPECT_EQ(call(router, raw_request("plugin:fs|write", "x", {{"rid", "-1"}})).status, 400);
  EXPECT_EQ(call(router, page_request("plugin:fs|open", {{"path", (home / "elsewhere" / "h").string()}})).message(),
            "forbidden path: " + (home / "elsewhere" / "h").string());
  EXPECT_EQ(call(router, page_request("plugin:fs|open")).message(), "forbidden path: ");
}

// The loop runs while i <= kMaxOpenFiles, so it opens one handle more than the limit. The first
// handle is evicted and gives 404, while the newest one still writes.
TEST_F(FilesTest, OldestHandleClosesWhenTooManyAreOpen) {
  std::vector<std::string> rids;
  for (std::size_t i = 0; i <= kMaxOpenFiles; ++i) {
    const auto opened = call(router, page_request("plugin:fs|open", {{"path", (home / "Documents" / std::to_string(i)).string()}}));
    rids.push_back(std::to_string(opened.json().get<int>()));
  }
  EXPECT_EQ(call(router, raw_request("plugin:fs|write", "x", {{"rid", rids.front()}})).status, 404);
  EXPECT_EQ(call(router, raw_request("plugin:fs|write", "x", {{"rid", rids.back()}})).status, 200);
}

}  // namespace
}  // namespace quirelle
