#pragma once
// An in-memory secret store that records what it was asked and can be told to
// fail, and a main loop stand-in for code that posts its answers there.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/secret_store.h"

namespace quirelle::testing {

struct FakeSecretStore : SecretStore {
  SecretStoreKind store_kind = SecretStoreKind::system;
  SecretMap held;
  std::vector<std::string> calls;  ///< "write ghToken", "remove aiKey", ...
  std::optional<Error> fail_read;
  std::optional<Error> fail_write;

  SecretStoreKind kind() const override { return store_kind; }
  Result<SecretMap> read_all() override {
    if (fail_read) return *fail_read;
    return held;
  }
  Result<void> write(std::string_view name, std::string_view value) override {
    calls.push_back("write " + std::string(name));
    if (fail_write) return *fail_write;
    held.insert_or_assign(std::string(name), std::string(value));
    return {};
  }
  Result<void> remove(std::string_view name) override {
    calls.push_back("remove " + std::string(name));
    if (auto it = held.find(name); it != held.end()) held.erase(it);
    return {};
  }
};

/// Work posted "to the main loop" from any thread, run when the test says.
class PostedQueue {
 public:
  std::function<void(std::function<void()>)> poster() {
    return [this](std::function<void()> fn) {
      {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(fn));
      }
      wake_.notify_all();
    };
  }

  /// Waits until `count` tasks have been posted, then runs them in order.
  /// False when they never came (the wait is a guard against a hang, not a timing).
  bool run(std::size_t count) {
    std::deque<std::function<void()>> ready;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait_for(lock, std::chrono::seconds(20), [&] { return tasks_.size() >= count; })) return false;
      for (std::size_t i = 0; i < count; ++i) {
        ready.push_back(std::move(tasks_.front()));
        tasks_.pop_front();
      }
    }
    for (auto& task : ready) task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace quirelle::testing
