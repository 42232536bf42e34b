// Process start to the page's DOMContentLoaded, and resident memory once the
// page has loaded, for the shell (its start-up over the embedded tree) beside
// a bare WebKitGTK window showing dist/app/index.html from disk. Each round is
// a fresh process; memory counts the process and the web engine's helper
// processes it started. Needs a display (scripts/bench.sh uses Xvfb when there
// is none). Prints a table; never fails on a time.
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"

namespace quirelle::assets {
extern const AssetTable embedded_assets;
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr const char* kReporter =
    "document.addEventListener('DOMContentLoaded', () => window.webkit.messageHandlers.bench.postMessage('dcl'));";

// --- child side: open a window, say "dcl" and "loaded" on stdout

void report(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

void watch(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { report("dcl"); }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_FINISHED) report("loaded");
                   }),
                   nullptr);
}

int run_shell_child(const std::string& data_dir) {
  using namespace quirelle;
  app::StartupSteps steps;
  steps.plugins = app::plugin_table();
  steps.dispatch = post_to_main_loop;
  steps.build_config = app::build_app_config;
  steps.run = [&](const app::AppConfig& config, app::PluginContext& plugins) -> Result<void> {
    plugins.user_scripts.push_back(kReporter);
    WindowOptions o = app::main_window_options(config, plugins, assets::embedded_assets);
    o.data_dir = data_dir + "/data";
    o.cache_dir = data_dir + "/cache";
    auto window = make_window(std::move(o));
    if (!window) return window.error();
    watch(WEBKIT_WEB_VIEW(window.value()->native_web_view()));
    window.value()->run();
    return {};
  };
  return app::run_startup(steps, std::cerr);
}

int run_bare_child(const std::string& page) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitUserScript* script = webkit_user_script_new(kReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
  watch(view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  const std::string uri = "file://" + page;
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_main();
  return 0;
}

// --- parent side

std::map<int, int> parents() {
  std::map<int, int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    if (rest >> state >> ppid) out[std::stoi(name)] = ppid;
  }
  return out;
}

long rss_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

struct Sample {
  double dcl_ms = 0;
  long own_kib = 0;
  long tree_kib = 0;
};

std::optional<Sample> run_round(const std::string& self, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(self.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  Sample s;
  bool dcl = false, loaded = false;
  std::string buffer;
  while (!(dcl && loaded)) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char chunk[256];
    const auto n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
      const std::string line = buffer.substr(0, nl);
      if (line == "dcl" && !dcl) {
        dcl = true;
        s.dcl_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      if (line == "loaded") loaded = true;
    }
  }
  if (dcl && loaded) {
    s.own_kib = rss_kib(pid);
    const auto tree = parents();
    std::vector<int> family{pid};
    for (std::size_t i = 0; i < family.size(); ++i) {
      for (const auto& [child, parent] : tree) {
        if (parent == family[i]) family.push_back(child);
      }
    }
    for (const int p : family) s.tree_kib += rss_kib(p);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  if (!(dcl && loaded)) return std::nullopt;
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") {
    return std::string(argv[2]) == "shell" ? run_shell_child(argv[3]) : run_bare_child(argv[3]);
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cout << "startup_bench: no display; run it under xvfb-run (scripts/bench.sh does).\n";
    return 0;
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string page = fs::canonical(fs::path(QUIRELLE_DIST_DIR) / "app" / "index.html").string();
  struct Variant {
    const char* name;
    std::vector<std::string> args;
  };
  gchar* tmp = g_dir_make_tmp("quirelle-bench-XXXXXX", nullptr);
  const std::string data = tmp;
  g_free(tmp);
  const Variant variants[] = {
      {"quirelle shell (embedded tree)", {"--child", "shell", data}},
      {"bare WebKitGTK window (file://)", {"--child", "bare", page}},
  };
  std::printf("%-34s %8s %14s %12s %14s\n", "window", "rounds", "to DCL (ms)", "RSS (MiB)", "+ helpers (MiB)");
  for (const auto& v : variants) {
    std::vector<double> dcl, own, tree;
    for (int i = 0; i < kRounds; ++i) {
      if (auto s = run_round(self, v.args)) {
        dcl.push_back(s->dcl_ms);
        own.push_back(s->own_kib / 1024.0);
        tree.push_back(s->tree_kib / 1024.0);
      }
    }
    std::printf("%-34s %8zu %14.1f %12.1f %14.1f\n", v.name, dcl.size(), median(dcl), median(own), median(tree));
  }
  std::printf("(medians; the first shell round also creates its data folder. From file:// the page's absolute\n"
              " paths such as /studio.js do not resolve, so the bare window loads less than the shell does.)\n");
  std::error_code ec;
  fs::remove_all(data, ec);
  return 0;
}
