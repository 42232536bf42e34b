#pragma once
// The author's secrets on the desktop: chosen store, the launch snapshot the
// page reads synchronously, and the writes the page asks for.
//
// Usage is:
//   auto opened = open_secret_store(system_factory, file_path, std::cerr);   // at launch, blocking
//   SecretsService service(std::move(opened), post_to_main_loop);
//   service.snapshot_json();          // handed to the page's bridge only
//   service.set("ghToken", "...", done);   // done runs on the main loop
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/secret_store.h"
#include "secrets/serial_worker.h"

namespace quirelle::secrets {

/// Posts work onto the main loop from any thread.
using Poster = std::function<void(std::function<void()>)>;
using SystemStoreFactory = std::function<Result<std::unique_ptr<SecretStore>>()>;

struct OpenedStore {
  std::unique_ptr<SecretStore> store;
  SecretMap secrets;  ///< what the store held at launch
};

/// Picks the store at launch and reads it: the system store when it can be
/// reached and read, else the file at `file_path`. With the system store, any
/// secret still in the file (saved while no secret service ran) moves into it
/// and leaves the file; a secret the system store already holds wins. Each
/// fall-back and failed move is one line on `log`, never a secret.
OpenedStore open_secret_store(const SystemStoreFactory& system, const std::string& file_path, std::ostream& log);

class SecretsService {
 public:
  SecretsService(OpenedStore opened, Poster post_to_main);

  SecretStoreKind kind() const { return kind_; }
  /// What the page should see now: the launch secrets with every later set and clear applied.
  const SecretMap& snapshot() const { return snapshot_; }
  /// {"store": "system"|"file", "secrets": {name: value}}.
  nlohmann::json snapshot_json() const;

  using Done = std::function<void(Result<void>)>;
  /// Checks the name and value, applies them to the snapshot at once (a page
  /// reload in this session sees them) and writes them to the store in order;
  /// `done` runs on the main loop with the store's answer.
  void set(const std::string& name, const std::string& value, Done done);
  /// Removes one secret, or every one when `name` is empty.
  void clear(std::optional<std::string> name, Done done);

  /// Runs on the main loop after each change of the snapshot.
  void on_change(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

 private:
  void changed();
  void persist(std::function<Result<void>(SecretStore&)> work, Done done);

  SecretStoreKind kind_;
  SecretMap snapshot_;
  Poster post_;
  std::vector<std::function<void()>> listeners_;
  std::unique_ptr<SecretStore> store_;  // touched only on worker_
  SerialWorker worker_;                 // last: joins (finishing queued writes) before store_ goes
};

/// The page script that hands `snapshot` to the bridge: `page_script` with its
/// placeholder `/*@QUIRELLE_SECRETS@*/null` replaced by the snapshot as JSON
/// (ASCII only, so no character can end the script's string early). Empty when
/// the script has no placeholder.
std::string render_secrets_script(std::string_view page_script, const nlohmann::json& snapshot);

inline constexpr std::string_view kSecretsPlaceholder = "/*@QUIRELLE_SECRETS@*/null";

}  // namespace quirelle::secrets
