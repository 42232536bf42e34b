/*
 * Chooses where secrets are kept and holds the in-memory snapshot the page reads.
 * open_secret_store prefers the system store and moves any secrets held in the file into it; it
 * falls back to the file store when no system store factory is given, or when the system store
 * fails to open or read. SecretsService updates the snapshot and runs its listeners at once, then
 * runs the store work on its worker and passes the result back through the poster, which calls
 * done.
 */
#include "secrets/secrets_service.h"

#include "secrets/file_secret_store.h"
#include "secrets/secret_names.h"

namespace quirelle::secrets {
namespace {

// Secrets saved to the file while no secret service ran go to the system
// store now that one does; a failed move leaves that secret in the file.
void move_file_secrets(SecretStore& system, SecretMap& held, SecretStore& file, std::ostream& log) {
  auto in_file = file.read_all();
  if (!in_file) {
    log << "Quirelle: " << in_file.error().message << "\n";
    return;
  }
  for (const auto& [name, value] : in_file.value()) {
    // A name already held by the system store keeps the system value, and its file copy is only
    // removed. For example, file {ghToken: a, aiKey: b} and system {ghToken: c} give aiKey moved,
    // ghToken still c, and both removed from the file.
    if (!held.count(name)) {
      if (auto moved = system.write(name, value); !moved) {
        log << "Quirelle: kept the " << secret_label(name) << " in the fallback file: " << moved.error().message
            << "\n";
        continue;
      }
      held.emplace(name, value);
    }
    // This is reached only after a successful move or for a name already held; a failed move
    // continues past it, so that secret stays in the file.
    if (auto removed = file.remove(name); !removed) log << "Quirelle: " << removed.error().message << "\n";
  }
}

}  // namespace

OpenedStore open_secret_store(const SystemStoreFactory& system, const std::string& file_path, std::ostream& log) {
  // The file store is made even when the system store wins, so that secrets can be moved out of
  // the file.
  auto file = make_file_secret_store(file_path);
  if (system) {
    auto store = system();
    if (store) {
      auto held = store.value()->read_all();
      if (held) {
        move_file_secrets(*store.value(), held.value(), *file, log);
        return {std::move(store).value(), std::move(held).value()};
      }
      log << "Quirelle: " << held.error().message << "; keeping secrets in " << file_path << " instead\n";
    } else {
      log << "Quirelle: " << store.error().message << "; keeping secrets in " << file_path << " instead\n";
    }
  }
  auto held = file->read_all();
  if (!held) {
    // The page still works for this session; saving will report the same fault.
    log << "Quirelle: " << held.error().message << "\n";
    // A read failure keeps the file store but starts with an empty snapshot.
    return {std::move(file), {}};
  }
  return {std::move(file), std::move(held).value()};
}

SecretsService::SecretsService(OpenedStore opened, Poster post_to_main)
    : kind_(opened.store->kind()),
      snapshot_(std::move(opened.secrets)),
      post_(std::move(post_to_main)),
      store_(std::move(opened.store)) {}

nlohmann::json SecretsService::snapshot_json() const {
  nlohmann::json secrets = nlohmann::json::object();
  for (const auto& [name, value] : snapshot_) secrets[name] = value;
  return {{"store", secret_store_kind_name(kind_)}, {"secrets", std::move(secrets)}};
}

void SecretsService::set(const std::string& name, const std::string& value, Done done) {
  // Invalid input calls done at once with the error, and the snapshot and listeners are left
  // untouched.
  if (auto ok = check_secret(name, value); !ok) return done(ok.error());
  // The snapshot changes before the store write, so listeners see the new value while the write is
  // still queued.
  snapshot_.insert_or_assign(name, value);
  changed();
  persist([name, value](SecretStore& store) { return store.write(name, value); }, std::move(done));
}

void SecretsService::clear(std::optional<std::string> name, Done done) {
  // An unknown name is refused before any change; nullopt clears every secret.
  if (name && !is_secret_name(*name)) {
    return done(make_error(ErrorCode::invalid_argument, "There is no secret named \"" + *name + "\""));
  }
  if (name) {
    snapshot_.erase(*name);
  } else {
    snapshot_.clear();
  }
  changed();
  persist(
      [name](SecretStore& store) -> Result<void> {
        if (name) return store.remove(*name);
        // Every name, even after a failure, so one stuck item does not keep the rest.
        Result<void> first;
        for (const auto n : secret_names()) {
          auto removed = store.remove(n);
          if (!removed && first) first = removed;
        }
        return first;
      },
      std::move(done));
}

void SecretsService::changed() {
  // The listeners run on the calling thread, before the store work is queued.
  for (const auto& listener : listeners_) listener();
}

void SecretsService::persist(std::function<Result<void>(SecretStore&)> work, Done done) {
  // The task owns copies of what it needs: it may finish after the call that queued it.
  worker_.post([store = store_.get(), work = std::move(work), done = std::move(done), post = post_]() mutable {
    auto result = work(*store);
    // done is not called on the worker but through the poster, with the result moved into the
    // posted task.
    post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  });
}

std::string render_secrets_script(std::string_view page_script, const nlohmann::json& snapshot) {
  const auto at = page_script.find(kSecretsPlaceholder);
  // Without the placeholder the result is an empty string; hand_secrets_to_bridge renders only
  // templates that hold it.
  if (at == std::string_view::npos) return {};
  std::string out(page_script.substr(0, at));
  out += snapshot.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // Only the first placeholder is replaced; the rest of the script is copied as it stands.
  out += page_script.substr(at + kSecretsPlaceholder.size());
  return out;
}

}  // namespace quirelle::secrets
