/*
 * Runs the configuration build on a named thread with an 8 MiB stack and blocks until it ends. An
 * exception thrown by the build becomes an internal error instead of leaving the thread.
 */
#include "app/config_thread.h"

#include <pthread.h>

#include <exception>

namespace quirelle::app {
namespace {

struct Job {
  std::function<Result<AppConfig>()> work;
  std::optional<Result<AppConfig>> result;
};

// Catches every exception, so nothing escapes a function marked noexcept on the new thread.
void* run_job(void* data) noexcept {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), kConfigThreadName);
  try {
    job->result = job->work();
  } catch (const std::exception& e) {
    job->result = Result<AppConfig>(make_error(ErrorCode::internal, e.what()));
  } catch (...) {
    job->result = Result<AppConfig>(make_error(ErrorCode::internal, "unknown failure"));
  }
  return nullptr;
}

// pthread_attr_t has no owner of its own.
struct ThreadAttr {
  pthread_attr_t attr;
  bool ok = pthread_attr_init(&attr) == 0;
  ~ThreadAttr() {
    if (ok) pthread_attr_destroy(&attr);
  }
};

}  // namespace

// `job` lives on this stack frame; that is sound because the thread is joined before returning.
// The result is nullopt only when the attributes or the thread cannot be set up.
std::optional<Result<AppConfig>> run_config_thread(std::function<Result<AppConfig>()> work) {
  Job job{std::move(work), std::nullopt};
  ThreadAttr attr;
  if (!attr.ok || pthread_attr_setstacksize(&attr.attr, kConfigThreadStack) != 0) return std::nullopt;
  pthread_t thread;
  if (pthread_create(&thread, &attr.attr, run_job, &job) != 0) return std::nullopt;
  pthread_join(thread, nullptr);
  if (!job.result) return Result<AppConfig>(make_error(ErrorCode::internal, "the configuration thread gave no answer"));
  return std::move(job.result);
}

}  // namespace quirelle::app
