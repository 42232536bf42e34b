#pragma once
// Where the author's secrets (GitHub token, AI key, storage keys) are kept on
// this machine: the system secret store when a secret service runs, else a
// file only the author can read. No toolkit header: the system store is
// defined by the backend CMake compiles (platform/gtk/ here).
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quirelle {

/// Secret name -> value. Names are the fixed ones of secrets/secret_names.h.
using SecretMap = std::map<std::string, std::string, std::less<>>;

enum class SecretStoreKind {
  system,  ///< the desktop's secret service
  file,    ///< the user-only fallback file in the website data folder
};

/// "system" or "file", as the page is told.
const char* secret_store_kind_name(SecretStoreKind kind);

struct SecretStore {
  virtual ~SecretStore() = default;
  virtual SecretStoreKind kind() const = 0;
  /// Every secret kept. Fails (unavailable) when the store cannot be reached.
  virtual Result<SecretMap> read_all() = 0;
  /// Stores or replaces one secret.
  virtual Result<void> write(std::string_view name, std::string_view value) = 0;
  /// Removes one secret; removing one that is not kept succeeds.
  virtual Result<void> remove(std::string_view name) = 0;
};

struct SystemSecretStoreOptions {
  /// Names the items' schema, so the studio's secrets never mix with another
  /// program's (the app identifier).
  std::string schema_name;
  /// Shown beside each item in the desktop's keyring manager.
  std::string label_prefix = "Quirelle";
};

/// Connects to the desktop's secret service (on the session bus, under the
/// name libsecret reads from SECRET_SERVICE_BUS_NAME, by default the standard
/// one). Fails (unavailable) when none runs, it cannot be reached, or it has no
/// default keyring, so the caller can fall back to the file. Every call
/// blocks; run them off the main loop.
Result<std::unique_ptr<SecretStore>> make_system_secret_store(const SystemSecretStoreOptions& options);

}  // namespace quirelle
