/*
 * Runs posted tasks one at a time, in posting order, on one background thread. The destructor sets
 * the stop flag and joins, and run returns only once the queue is empty, so tasks queued before
 * destruction still run.
 */
#include "secrets/serial_worker.h"

#include <exception>
#include <iostream>

namespace quirelle::secrets {

// thread_ is declared after the mutex, queue and flag, so those exist before run starts using
// them.
SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialWorker::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and nothing left to do
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // A throwing task is logged and dropped, so the thread keeps running the tasks queued after
    // it.
    try {
      task();
    } catch (const std::exception& e) {
      std::cerr << "Quirelle: a secret-store task failed: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "Quirelle: a secret-store task failed\n";
    }
  }
}

}  // namespace quirelle::secrets
