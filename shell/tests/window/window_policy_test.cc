// The content-security policy as the web view enforces it on the served page.
#include <gtest/gtest.h>

#include "app/app_config.h"
#include "app/startup.h"
#include "window/window_harness.h"

namespace {

using namespace quirelle;
using namespace quirelle::testing;

// Suite-wide window, built over the fixture table and shared by every test.
struct PolicyWindow : ::testing::Test {
  static inline std::unique_ptr<assets::OwnedAssetTable> table;
  static inline std::unique_ptr<Window> window;

  static void SetUpTestSuite() {
    table = fixture_table();
    const app::AppConfig config = app::build_app_config().value();
    app::PluginContext plugins;
    auto made = open_main_window(config, plugins, table->table);
    ASSERT_TRUE(made.ok()) << made.error().message;
    window = std::move(made).value();
  }
  static void TearDownTestSuite() {
    window.reset();
    table.reset();
  }
};

// Runs `setup` and answers what happened to it: "load", "error" or
// "blocked <directive>" when a policy violation named its address.
std::string try_load(const std::string& setup) {
  // The setup code is pasted inside the Promise executor so it can call `done`; whichever of load,
  // error, a violation or the 8 second timer comes first settles the outcome, and later calls have
  // no effect. A missing page answer becomes "<no answer>".
  return page_eval(*PolicyWindow::window, R"(
    const seen = violations.length;
    const outcome = await new Promise(resolve => {
      const timer = setTimeout(() => resolve('no outcome'), 8000);
      const done = v => { clearTimeout(timer); resolve(v); };
      document.addEventListener('securitypolicyviolation', e => done('blocked ' + e.effectiveDirective));
      )" + setup + R"(
    });
    return outcome;
  )").value_or("<no answer>");
}

TEST_F(PolicyWindow, LoadsAndConnectionsAsThePolicySays) {
  ASSERT_TRUE(window);
  // Each case gives setup code that calls done(...) itself, and the outcome the policy should
  // produce.
  struct Case {
    const char* title;
    const char* setup;
    const char* outcome;
  };
  const Case cases[] = {
      // Blocked loads also fail; only the violation event answers for them.
      {"http image", R"(const i = new Image(); i.onload = () => done('load');
                        i.src = 'http://127.0.0.1:9/pixel.png';)",
       "\"blocked img-src\""},
      {"data image",
       R"(const i = new Image(); i.onload = () => done('load'); i.onerror = () => done('error');
          i.src = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>');)",
       "\"load\""},
      {"blob image",
       R"(const svg = new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>'], {type: 'image/svg+xml'});
          const i = new Image(); i.onload = () => done('load'); i.onerror = () => done('error');
          i.src = URL.createObjectURL(svg);)",
       "\"load\""},
      {"https image (allowed; nothing listens there)",
       R"(const i = new Image(); i.onload = () => done('load'); i.onerror = () => done('error');
          i.src = 'https://127.0.0.1:9/pixel.png';)",
       "\"error\""},
      {"fetch to an unlisted host",
       R"(fetch('https://unlisted.example/data').then(() => done('load'), () => {});)", "\"blocked connect-src\""},
      {"frame of the ordinary video host",
       R"(const f = document.createElement('iframe'); f.src = 'https://www.youtube.com/embed/x';
          document.body.append(f);)",
       "\"blocked frame-src\""},
      {"object element",
       R"(const o = document.createElement('object'); o.data = '/app/frame.html'; document.body.append(o);)",
       "\"blocked object-src\""},
      {"inline script and WebAssembly compile",
       R"(WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]))
            .then(m => done(window.inlineRan && m instanceof WebAssembly.Module ? 'load' : 'error'),
                  e => done('error ' + e));)",
       "\"load\""},
  };
  // try_load returns page_eval's JSON text, so expected outcomes carry their quotes; the title
  // names a failing case.
  for (const auto& c : cases) EXPECT_EQ(try_load(c.setup), c.outcome) << c.title;
}

}  // namespace
