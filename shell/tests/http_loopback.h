#pragma once
// Test builds only: starts the loopback TLS server (fixtures/tls/) and maps the
// public API hosts onto it, trusting only its throw-away certificate
// authority. Nothing here is compiled into the shipped shell; the client sees
// it only through ClientOptions::setup_transfer.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http/http_client.h"

extern char** environ;

namespace quirelle::testing {

/// The loopback server process; stops when this owner goes.
class LoopbackServer {
 public:
  int h2_port = 0;     ///< HTTP/2 with HTTP/1.1 fallback
  int h1_port = 0;     ///< HTTP/1.1 only
  int proxy_port = 0;  ///< plain proxy tunnelling CONNECT to h2_port
  std::string ca_file;

  /// Starts `node fixtures/tls/loopback-server.mjs`; empty when it could not start.
  static std::unique_ptr<LoopbackServer> start() {
    const auto script = std::filesystem::path(__FILE__).parent_path() / "fixtures/tls/loopback-server.mjs";
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(from_child, O_CLOEXEC) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    const std::string path = script.string();
    char node[] = "node";
    std::vector<char*> argv{node, const_cast<char*>(path.c_str()), nullptr};
    auto server = std::unique_ptr<LoopbackServer>(new LoopbackServer);
    const int rc = posix_spawnp(&server->pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    server->stdin_fd_ = to_child[1];
    if (rc != 0) {
      server->pid_ = 0;
      close(from_child[0]);
      return nullptr;
    }
    std::string line;
    char c;
    while (read(from_child[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(from_child[0]);
    auto info = nlohmann::json::parse(line, nullptr, false);
    if (!info.is_object()) return nullptr;
    server->h2_port = info.value("h2Port", 0);
    server->h1_port = info.value("h1Port", 0);
    server->proxy_port = info.value("proxyPort", 0);
    server->ca_file = info.value("ca", "");
    return server;
  }

  ~LoopbackServer() {
    if (stdin_fd_ >= 0) close(stdin_fd_);  // the server ends when its input closes
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  /// Maps every host onto the loopback listeners ("h1.workers.dev" onto the
  /// HTTP/1.1-only one) and trusts only the test authority. Proxy variables
  /// are ignored unless `via_proxy_env`, so no test request leaves the machine.
  http::TransferSetup setup(bool via_proxy_env = false) const {
    curl_slist* raw = nullptr;
    if (via_proxy_env) {
      // Should the proxy be skipped, the host still resolves to the loopback
      // (where nothing listens on 443), never to the real service.
      raw = curl_slist_append(nullptr, "api.github.com:443:127.0.0.1");
    } else {
      raw = curl_slist_append(nullptr, ("h1.workers.dev::127.0.0.1:" + std::to_string(h1_port)).c_str());
      raw = curl_slist_append(raw, ("::127.0.0.1:" + std::to_string(h2_port)).c_str());
    }
    // Owned with its own deleter from the start: reset(raw) would free it with delete.
    const std::shared_ptr<curl_slist> list(raw, curl_slist_free_all);
    return [list, ca = ca_file, via_proxy_env](CURL* easy) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
      curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
      if (via_proxy_env) {
        curl_easy_setopt(easy, CURLOPT_RESOLVE, list.get());
      } else {
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, list.get());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
      }
    };
  }

 private:
  LoopbackServer() = default;
  pid_t pid_ = 0;
  int stdin_fd_ = -1;
};

/// A stand-in main loop: the client posts here from its worker, and the test
/// thread runs the posted closures while it waits.
class TestLoop {
 public:
  http::PostToMainLoop poster() {
    return [this](std::function<void()> f) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(f));
      ready_.notify_one();
    };
  }

  /// Runs posted closures until `done` holds; false when `limit` passed first.
  bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> next;
      {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return false;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      next();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

/// A test suite sharing one loopback server for all its tests; `server()` is
/// null when it could not start (each test's SetUp asserts on that).
class LoopbackSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { holder() = LoopbackServer::start(); }
  static void TearDownTestSuite() { holder().reset(); }
  static LoopbackServer* server() { return holder().get(); }

 private:
  static std::unique_ptr<LoopbackServer>& holder() {
    static std::unique_ptr<LoopbackServer> server;
    return server;
  }
};

}  // namespace quirelle::testing
