/*
 * Builds a throw-away home on disk with the user folders, a private .ssh folder and symlinks
 * leading into and out of Documents. It then checks which paths PathScope admits once they are
 * resolved. SetUp fills FakeUserFolders with the folder list, and each test builds its own
 * PathScope from it. The file also covers the refusal text and how make_xdg_user_folders reads a
 * user-dirs file.
 */
#include "ipc/path_scope.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fakes/recording_services.h"

namespace quirelle {
namespace {

namespace fs = std::filesystem;

// A home folder on disk with the five user folders, a secret outside them and
// the symlinks an attacker would try.
class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place. canonical resolves any symlink in the temp path, so
    // expected paths compare equal to resolved ones.
    std::string tmpl = (fs::temp_directory_path() / "quirelle-paths-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    home = fs::canonical(tmpl);
    // Program and .ssh exist on disk but are not user folders, so paths under them must be
    // refused.
    for (const char* d : {"Documents", "Downloads", "Pictures", "Videos", "Desktop", "Program", ".ssh"}) {
      fs::create_directories(home / d);
    }
    // The one-byte file gives the id-link symlink a real target to resolve to.
    std::ofstream(home / ".ssh" / "id").put('k');
    // keys and id-link sit inside Documents but resolve into .ssh. DocsLink sits outside Documents
    // but resolves into it.
    fs::create_directory_symlink(home / ".ssh", home / "Documents" / "keys");
    fs::create_symlink(home / ".ssh" / "id", home / "Documents" / "id-link");
    fs::create_directory_symlink(home / "Documents", home / "DocsLink");
    folders.home_dir = home.string();
    folders.folders = {{UserFolder::document, (home / "Documents").string()},
                       {UserFolder::download, (home / "Downloads").string()},
                       {UserFolder::picture, (home / "Pictures").string()},
                       {UserFolder::video, (home / "Videos").string()},
                       {UserFolder::desktop, (home / "Desktop").string()}};
  }
  void TearDown() override { fs::remove_all(home); }

  fs::path home;
  testing::FakeUserFolders folders;
};

TEST_F(PathScopeTest, AdmitsBelowTheUserFoldersOnly) {
  PathScope scope(folders);
  const auto h = home.string();
  struct Case {
    std::string path;
    bool admitted;
  };
  // Admission follows where a path resolves, not how it is spelled, and only paths strictly below
  // a user folder pass. The folder itself, a sibling sharing its name prefix, links leading out,
  // an empty path and a path with an embedded NUL are refused. So is a .. through the missing
  // folder x, even though it would fold back into Documents.
  const Case cases[] = {
      {h + "/Documents/notes.md", true},
      {h + "/Documents/new/deeper/notes.md", true},
      {h + "/Downloads/a.png", true},
      {h + "/Pictures/a.png", true},
      {h + "/Videos/a.mp4", true},
      {h + "/Desktop/a.txt", true},
      {h + "/Documents/./notes.md", true},
      {h + "//Documents//notes.md", true},
      {h + "/DocsLink/notes.md", true},  // a link into Documents lands in Documents
      {h + "/Documents", false},
      {h + "/Documents/", false},
      {h + "/Documents/../.bashrc", false},
      {h + "/Documents/x/../notes.md", false},
      {h + "/Documents/keys/id", false},
      {h + "/Documents/keys/new", false},
      {h + "/Documents/id-link", false},
      {h + "/DocumentsEvil/x", false},
      {h + "/Program/quirelle", false},
      {h + "/.bashrc", false},
      {"/etc/passwd", false},
      {"", false},
      {std::string("/tmp/a\0b", 8), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scope.admit(c.path).has_value(), c.admitted) << c.path;
  }
  // admit returns the resolved path, so the DocsLink spelling comes back under Documents.
  EXPECT_EQ(scope.admit(h + "/DocsLink/n.md").value_or(""), h + "/Documents/n.md");
}

// A folder that resolves to home or root, whether directly, with a trailing slash or through a
// link, is dropped. Here that leaves only Documents.
TEST_F(PathScopeTest, FoldersThatResolveToHomeOrRootCountAsUnset) {
  const auto h = home.string();
  folders.folders[UserFolder::download] = h;  // xdg-user-dirs writes "$HOME/" for a disabled folder
  folders.folders[UserFolder::picture] = h + "/";
  folders.folders[UserFolder::video] = "/";
  fs::create_directory_symlink(home, home / "Desktop-home");
  folders.folders[UserFolder::desktop] = h + "/Desktop-home";
  PathScope scope(folders);
  EXPECT_EQ(scope.folders(), (std::vector<std::string>{h + "/Documents"}));
  // With home dropped as a folder, files directly in home stay refused.
  EXPECT_FALSE(scope.admit(h + "/.bashrc"));
  EXPECT_FALSE(scope.admit(h + "/Program/x"));
  EXPECT_FALSE(scope.admit("/etc/x"));
  EXPECT_TRUE(scope.admit(h + "/Documents/x"));
}

TEST_F(PathScopeTest, ADialogChoiceIsAdmittedForOneWrite) {
  PathScope scope(folders);
  const auto chosen = (home / "Program" / "export.zip").string();
  EXPECT_FALSE(scope.admit(chosen));
  EXPECT_FALSE(scope.admit(chosen));  // a refusal spends nothing and grants nothing
  // The grant covers that exact path only, so other.zip in the same folder stays refused.
  scope.grant_once(chosen);
  EXPECT_FALSE(scope.admit((home / "Program" / "other.zip").string()));
  EXPECT_EQ(scope.admit(chosen).value_or(""), chosen);
  // The admit before this one spent the grant, so this one is refused.
  EXPECT_FALSE(scope.admit(chosen));
}

TEST(PathScope, RefusalText) { EXPECT_EQ(path_scope_refusal("/etc/passwd"), "forbidden path: /etc/passwd"); }

TEST(XdgUserFolders, ReadsTheUserDirsFile) {
  std::string tmpl = (fs::temp_directory_path() / "quirelle-xdg-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir(tmpl);
  // The file covers a comment line, $HOME expansion, a quoted absolute path, an escaped quote and
  // an unquoted relative value.
  std::ofstream(dir / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                           "XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"\n"
                                           "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
                                           "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
                                           "XDG_VIDEOS_DIR=\"$HOME/Vid\\\"eos\"\n"
                                           "XDG_MUSIC_DIR=relative\n";
  const auto folders = make_xdg_user_folders("/home/ann", dir.string());
  EXPECT_EQ(folders->folder(UserFolder::document).value_or("-"), "/home/ann/My Documents");
  EXPECT_EQ(folders->folder(UserFolder::download).value_or("-"), "/home/ann/");
  EXPECT_EQ(folders->folder(UserFolder::picture).value_or("-"), "/srv/pictures");
  EXPECT_EQ(folders->folder(UserFolder::video).value_or("-"), "/home/ann/Vid\"eos");
  // Desktop is absent from the file, so it defaults to Desktop under the given home.
  EXPECT_EQ(folders->folder(UserFolder::desktop).value_or("-"), "/home/ann/Desktop");
  // A missing file leaves the folders unset but keeps the home that was passed in.
  const auto none = make_xdg_user_folders("/home/bob", (dir / "missing").string());
  EXPECT_FALSE(none->folder(UserFolder::document));
  EXPECT_EQ(none->home(), "/home/bob");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quirelle
