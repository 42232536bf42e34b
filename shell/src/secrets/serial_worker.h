#pragma once
// One background thread that runs tasks in the order they were queued. The
// secret stores block (a D-Bus round trip, an unlock prompt, an fsync), so
// they run here, never on the main loop; one thread keeps a save and a
// following clear in order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quirelle::secrets {

class SerialWorker {
 public:
  SerialWorker();
  /// Runs every task still queued, then joins: a secret saved just before the
  /// window closed is still written.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quirelle::secrets
