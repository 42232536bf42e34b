#pragma once
// The secrets the studio keeps, by the names the page uses for them (the
// settings field, dotted for nested ones). Nothing else is ever stored, so the
// page cannot use the secret store as a general-purpose disk.
#include <span>
#include <string_view>

#include "common/result.h"

namespace quirelle::secrets {

/// ghToken, aiKey, r2.secretAccessKey, r2.worker.secret.
std::span<const std::string_view> secret_names();

bool is_secret_name(std::string_view name);

/// Real tokens and keys are a few hundred bytes at most.
inline constexpr std::size_t kMaxSecretBytes = 16 * 1024;

/// Refuses (invalid_argument) an unknown name, an empty or oversized value, and
/// a value holding a NUL byte (the system store keeps C strings).
Result<void> check_secret(std::string_view name, std::string_view value);

/// What the keyring manager shows beside an item, e.g. "GitHub token".
std::string_view secret_label(std::string_view name);

}  // namespace quirelle::secrets
