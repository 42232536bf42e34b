#pragma once
// The configuration is built on a thread of its own with a large stack, so a
// deep build never runs into the main thread's limits.
#include <cstddef>
#include <functional>
#include <optional>

#include "app/app_config.h"

namespace quirelle::app {

inline constexpr std::size_t kConfigThreadStack = 8u * 1024u * 1024u;
/// Fits Linux's 15 characters.
inline constexpr const char* kConfigThreadName = "create-context";

/// Runs `work` once on a new thread with an 8 MiB stack and waits for it.
/// nullopt when the thread could not be started; a throwing `work` counts as a failed build.
std::optional<Result<AppConfig>> run_config_thread(std::function<Result<AppConfig>()> work);

}  // namespace quirelle::app
