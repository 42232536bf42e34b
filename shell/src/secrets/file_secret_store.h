#pragma once
// The fallback for a desktop without a secret service: one JSON file that only
// the author can read (mode 0600), in the website data folder.
//
//   {"version": 1, "secrets": {"ghToken": "...", ...}}
//
// It is not encrypted: a key kept beside it would protect nothing. Its
// protection is the file mode and the author's own account.
#include <memory>
#include <string>

#include "platform/secret_store.h"

namespace quirelle::secrets {

inline constexpr const char* kSecretsFileName = "secrets.json";

/// A store over the file at `path`. The file is made only when a secret is
/// written and removed when the last one goes. Every write replaces the file
/// at once (written beside it, then renamed), so a crash never leaves half of
/// it. A file that cannot be parsed reads as holding nothing and is replaced
/// by the next write; a file with a wider mode is narrowed to 0600 when read;
/// a symbolic link, or a file of another user, is refused.
std::unique_ptr<SecretStore> make_file_secret_store(std::string path);

}  // namespace quirelle::secrets
