// Process start to the page's DOMContentLoaded, and resident memory once the
// page has loaded: the shell's real start-up over the embedded tree, beside a
// bare WebKitGTK window that shows the same page from the same tree (dist/,
// read from disk by the least scheme handler that serves it under the same
// address). Rounds alternate between the two, each a fresh process; memory
// counts the process and the web engine's helper processes it started. Needs
// a display (scripts/bench.sh uses Xvfb when there is none). Prints a table;
// never fails on a time.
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
#include "platform/window.h"

namespace quirelle::assets {
// Defined in the embedded-tree object linked into the shell child; this file only passes it to
// `start_app`.
extern const AssetTable embedded_assets;
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seven rounds per variant, so the median is the fourth value when all rounds succeed.
constexpr int kRounds = 7;
// Injected into both windows. On DOMContentLoaded it posts to the "bench" message handler that
// `watch` registers, which prints "dcl".
constexpr const char* kReporter =
    "document.addEventListener('DOMContentLoaded', () => window.webkit.messageHandlers.bench.postMessage('dcl'));";

// --- child side: open a window, say "dcl" and "loaded" on stdout

void report(const char* what) {
  std::printf("%s\n", what);
  // Stdout is a pipe in the child, so it is fully buffered. Without this flush the parent would
  // not see the line until the 60 s poll timeout.
  std::fflush(stdout);
}

// Hooks both child windows to the same two reports: "dcl" from the page's message, and "loaded"
// when the load finishes. The leading `+` turns each capture-less lambda into a plain function
// pointer for `G_CALLBACK`.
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

// The shell as it ships, with its data and caches in the round's folder.
int run_shell_child(const std::string& data_dir) {
  // These are set before `start_app`, so the shell's data and cache folders resolve inside this
  // round's temporary folder.
  setenv("XDG_DATA_HOME", (data_dir + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (data_dir + "/cache").c_str(), 1);
  quirelle::app::StartHooks hooks;
  hooks.page_scripts.push_back(kReporter);
  hooks.on_window = [](quirelle::Window& w) { watch(WEBKIT_WEB_VIEW(w.native_web_view())); };
  return quirelle::app::start_app(quirelle::assets::embedded_assets, hooks);
}

// The least a WebKitGTK program does to show the page: files of the tree
// straight from disk under the same secure origin, a persistent data folder.
void serve_file(WebKitURISchemeRequest* request, gpointer root) {
  // The request path is appended to the tree root as is, so "/app/index.html" maps to
  // `<root>/app/index.html`.
  const std::string path = static_cast<const char*>(root) + std::string(webkit_uri_scheme_request_get_path(request));
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, nullptr, &error);
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(file);
    return;
  }
  // The type is guessed from the file name alone, since no data is passed.
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  gchar* mime = g_content_type_get_mime_type(type);
  // The stream is handed over with the file's size as its length. The local references to the
  // stream and file are released after the request is finished.
  webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), static_cast<gint64>(fs::file_size(path)), mime);
  g_free(mime);
  g_free(type);
  g_object_unref(stream);
  g_object_unref(file);
}

int run_bare_child(const std::string& data_dir) {
  // Returns 1 without a display connection, which the parent sees as a round that never reports.
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  // Static, so the pointer given to the scheme handler stays valid for as long as `gtk_main` runs.
  static const std::string root = fs::canonical(QUIRELLE_DIST_DIR).string();
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", (data_dir + "/data").c_str(), "base-cache-directory",
                                      (data_dir + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_register_uri_scheme(context, "quirelle", serve_file, const_cast<char*>(root.c_str()), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quirelle");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quirelle");
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  WebKitUserScript* script = webkit_user_script_new(kReporter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
  watch(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The same size as the shell's main window, 1200 by 820.
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "quirelle://localhost/app/index.html");
  // Runs until the parent sends SIGTERM.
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
    // The command name in parentheses may itself contain spaces or ')', so parsing starts after
    // the last ')'. For example, "123 (Web Content) S 100 …" yields state 'S' and parent 100.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    if (rest >> state >> ppid) out[std::stoi(name)] = ppid;
  }
  return out;
}

// Resident set size in KiB from the "VmRSS:" line. It returns 0 if the process is gone or the line
// is missing.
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

// Re-executes this program as a child with its stdout on a pipe and waits for its "dcl" and
// "loaded" lines. The DCL time runs from just before `fork`, so it includes exec and start-up.
// Memory is sampled only after both lines arrive, and the child is always killed before returning.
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
    // Reached only if execv failed. `_exit` avoids running the parent's exit handlers in the copy.
    _exit(127);
  }
  // Closing the parent's write end lets `read` return 0 once the child exits, which ends the wait.
  close(out[1]);
  Sample s;
  bool dcl = false, loaded = false;
  std::string buffer;
  while (!(dcl && loaded)) {
    pollfd p{out[0], POLLIN, 0};
    // Both a silent minute and a poll error end the round as a failure.
    if (poll(&p, 1, 60000) <= 0) break;
    char chunk[256];
    const auto n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // Handles every complete line in the buffer and keeps a partial line for the next read.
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
    // Breadth-first walk: `family` grows while it is scanned, so grandchildren such as the web
    // engine's helpers are also found.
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
  // Child mode is "--child <kind> <folder>". Any kind other than "shell" runs the bare window.
  if (argc == 4 && std::string(argv[1]) == "--child") {
    return std::string(argv[2]) == "shell" ? run_shell_child(argv[3]) : run_bare_child(argv[3]);
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::cout << "startup_bench: no display; run it under xvfb-run (scripts/bench.sh does).\n";
    return 0;
  }
  if (!fs::exists(fs::path(QUIRELLE_DIST_DIR) / "app" / "index.html")) {
    std::cout << "startup_bench: build the page first (make page).\n";
    return 0;
  }
  // The children are started from this exact binary.
  const std::string self = fs::canonical("/proc/self/exe").string();
  struct Variant {
    const char* name;
    std::string kind;
    std::string data;
    std::vector<double> dcl, own, tree;
  };
  auto folder = [] {
    gchar* tmp = g_dir_make_tmp("quirelle-bench-XXXXXX", nullptr);
    std::string path = tmp;
    g_free(tmp);
    return path;
  };
  Variant variants[] = {
      {"quirelle shell (embedded tree)", "shell", folder(), {}, {}, {}},
      {"bare WebKitGTK window (same tree)", "bare", folder(), {}, {}, {}},
  };
  // Alternating rounds see the same load on a busy machine.
  for (int i = 0; i < kRounds; ++i) {
    // Each round runs both variants in turn. A variant's failed round is skipped, so the rounds
    // column may be less than seven.
    for (auto& v : variants) {
      if (auto s = run_round(self, {"--child", v.kind, v.data})) {
        v.dcl.push_back(s->dcl_ms);
        v.own.push_back(s->own_kib / 1024.0);
        v.tree.push_back(s->tree_kib / 1024.0);
      }
    }
  }
  std::printf("%-34s %8s %14s %12s %14s\n", "window", "rounds", "to DCL (ms)", "RSS (MiB)", "+ helpers (MiB)");
  for (const auto& v : variants) {
    std::printf("%-34s %8zu %14.1f %12.1f %14.1f\n", v.name, v.dcl.size(), median(v.dcl), median(v.own),
                median(v.tree));
  }
  const double shell = median(variants[0].dcl);
  const double bare = median(variants[1].dcl);
  // For example, 330 ms for the shell against 300 ms for the bare window prints 1.10x.
  if (shell > 0 && bare > 0) {
    std::printf("start to DOMContentLoaded, shell vs bare window: %.2fx (goal: at most 1.1x)\n", shell / bare);
  }
  std::printf("(medians; each first round also creates its data folder)\n");
  for (const auto& v : variants) {
    std::error_code ec;
    // The error-code overload keeps cleanup from throwing, so the program still exits with 0.
    fs::remove_all(v.data, ec);
  }
  return 0;
}
