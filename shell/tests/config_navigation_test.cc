// Where the web view may go and what it may ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_origin.h"
#include "config/navigation_policy.h"
#include "config/permission_policy.h"

namespace {

using namespace quirelle::config;

TEST(AppOrigin, OriginsOfAddresses) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
  };
  // origin_of lower-cases the scheme and host and turns the default 443 for https into -1. It
  // drops user info, so the host after '@' counts, and keeps IPv6 brackets. mailto and tel get an
  // empty host, and a relative or empty URL gets an empty scheme as well.
  const Case cases[] = {
      {"quirelle://localhost/app/index.html", "quirelle", "localhost", -1},
      {"QUIRELLE://LocalHost/", "quirelle", "localhost", -1},
      {"https://www.youtube-nocookie.com/embed/x?y#z", "https", "www.youtube-nocookie.com", -1},
      {"https://www.youtube-nocookie.com:443/embed", "https", "www.youtube-nocookie.com", -1},
      {"https://www.youtube-nocookie.com:8443/embed", "https", "www.youtube-nocookie.com", 8443},
      {"https://www.youtube-nocookie.com@evil.example/", "https", "evil.example", -1},
      {"https://user:pw@host.example:81/", "https", "host.example", 81},
      {"http://[::1]:8080/x", "http", "[::1]", 8080},
      {"mailto:someone@example.com", "mailto", "", -1},
      {"tel:+441234", "tel", "", -1},
      {"/relative/path", "", "", -1},
      {"", "", "", -1},
  };
  for (const auto& c : cases) {
    const UrlOrigin o = origin_of(c.url);
    EXPECT_EQ(o.scheme, c.scheme) << c.url;
    EXPECT_EQ(o.host, c.host) << c.url;
    EXPECT_EQ(o.port, c.port) << c.url;
  }
  // is_app_origin needs the scheme quirelle, the host localhost and no explicit port; if any one
  // differs, it fails.
  EXPECT_TRUE(is_app_origin("quirelle://localhost/app/index.html"));
  EXPECT_FALSE(is_app_origin("quirelle://localhost:1/app/index.html"));
  EXPECT_FALSE(is_app_origin("quirelle://other/app/index.html"));
  EXPECT_FALSE(is_app_origin("https://localhost/app/index.html"));
}

TEST(Navigation, Verdicts) {
  // The frame origins allowed by the policy, given as scheme and host with no path.
  const std::vector<std::string> frames{"https://www.youtube-nocookie.com", "https://player.vimeo.com"};
  using V = NavigationVerdict;
  struct Case {
    const char* url;
    bool new_window;
    bool user;
    V verdict;
    // Rows read url, new_window, user, verdict, then link. link defaults to false and implies a
    // user gesture.
    bool link = false;
  };
  // An outside URL goes to the browser only when the author acted, and the same URL from a script
  // is refused. Frame origins load with or without a gesture, but a clicked link to one leaves the
  // app.
  const Case cases[] = {
      {"quirelle://localhost/app/index.html", false, false, V::allow},
      {"quirelle://localhost/app/index.html#posts", false, true, V::allow},
      {"about:srcdoc", false, false, V::allow},
      {"about:blank", false, false, V::allow},
      // Leaving the app: what the author clicked goes to the browser.
      {"https://github.com/owner/repo", false, true, V::open_external, true},
      {"https://github.com/owner/repo", false, true, V::open_external},
      {"http://example.com/", false, true, V::open_external},
      {"mailto:a@example.com", false, true, V::open_external},
      {"tel:+441234", false, true, V::open_external},
      // ...and what a script or a frame did by itself is refused.
      {"https://github.com/owner/repo", false, false, V::refuse},
      {"mailto:a@example.com", false, false, V::refuse},
      {"quirelle://elsewhere/app/index.html", false, true, V::refuse},
      {"file:///etc/passwd", false, true, V::refuse},
      {"data:text/html,<p>x", false, true, V::refuse},
      {"javascript:alert(1)", false, true, V::refuse},
      // A blob: document of the app's own origin would be the app itself.
      {"blob:quirelle://localhost/0b1d", false, false, V::refuse},
      {"blob:quirelle://localhost/0b1d", false, true, V::refuse, true},
      {"blob:quirelle://localhost/0b1d", true, true, V::refuse, true},
      // Frames of the policy's frame origins may load.
      {"https://www.youtube-nocookie.com/embed/abc", false, false, V::allow},
      {"https://player.vimeo.com/video/1", false, false, V::allow},
      // ...also while the author's click that inserted them is under way,
      {"https://www.youtube-nocookie.com/embed/abc", false, true, V::allow},
      // but a clicked link there leaves the app.
      {"https://www.youtube-nocookie.com/embed/abc", false, true, V::open_external, true},
      {"https://www.youtube.com/embed/abc", false, false, V::refuse},
      {"https://www.youtube-nocookie.com@evil.example/", false, false, V::refuse},
      // New windows never open; a clicked outside link goes to the browser.
      {"https://example.com/", true, true, V::open_external, true},
      {"https://www.youtube-nocookie.com/embed/abc", true, true, V::open_external, true},
      {"mailto:a@example.com", true, true, V::open_external},
      {"https://example.com/", true, false, V::refuse},
      {"quirelle://localhost/app/index.html", true, true, V::refuse},
      {"ftp://example.com/", true, true, V::refuse},
  };
  for (const auto& c : cases) {
    // The request is built as url, new_window, user || link, link, so link rows need not also set
    // user.
    EXPECT_EQ(decide_navigation({c.url, c.new_window, c.user || c.link, c.link}, frames), c.verdict)
        << c.url << " new_window=" << c.new_window << " user=" << c.user;
  }
}

// The main frame may hold only the app's own page or about:blank. An allowed frame origin is still
// refused as a top-level document.
TEST(Navigation, MainFrameDocuments) {
  EXPECT_TRUE(allow_main_frame_document("quirelle://localhost/app/index.html"));
  EXPECT_TRUE(allow_main_frame_document("about:blank"));
  EXPECT_FALSE(allow_main_frame_document("https://www.youtube-nocookie.com/embed/abc"));
  EXPECT_FALSE(allow_main_frame_document("quirelle://other/"));
  EXPECT_FALSE(allow_main_frame_document("blob:quirelle://localhost/0b1d"));
}

TEST(Permissions, OnlyTheStudioPageGetsMicrophoneAndCamera) {
  using K = PermissionKind;
  struct Case {
    K kind;
    const char* page;
    bool granted;
  };
  // Only the app's page gets microphone, camera and device_info. Every other kind is refused even
  // there, and other pages get none of these.
  const Case cases[] = {
      {K::microphone, "quirelle://localhost/app/index.html", true},
      {K::camera, "quirelle://localhost/app/index.html", true},
      {K::device_info, "quirelle://localhost/app/index.html", true},
      {K::microphone, "https://www.youtube-nocookie.com/embed/x", false},
      {K::camera, "about:blank", false},
      {K::display_capture, "quirelle://localhost/app/index.html", false},
      {K::notifications, "quirelle://localhost/app/index.html", false},
      {K::clipboard_read, "quirelle://localhost/app/index.html", false},
      {K::geolocation, "quirelle://localhost/app/index.html", false},
      {K::other, "quirelle://localhost/app/index.html", false},
  };
  for (const auto& c : cases) {
    // The enum is cast to int so the failure message can print it as a number.
    EXPECT_EQ(grant_permission(c.kind, c.page), c.granted) << static_cast<int>(c.kind) << " " << c.page;
  }
}

}  // namespace
