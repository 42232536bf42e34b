/*
 * Exposes the secrets service to the page as three commands and keeps the page's bridge script
 * filled with the service's snapshot. set and clear check the shape of their arguments here and
 * leave name checks and storage to the service, whose callback completes the reply later;
 * store_kind answers at once. start_secrets builds the service at launch. hand_secrets_to_bridge
 * renders the snapshot into the bridge script and re-renders the window's copy whenever the
 * service reports a change.
 */
#include "plugins/secrets_plugin.h"

#include "secrets/file_secret_store.h"

namespace quirelle {
namespace {

// Turns a store result into the reply: the error itself, or a null answer on success.
void answer(const Reply& reply, Result<void> result) {
  if (!result) return reply(result.error());
  reply(CommandAnswer::of(nullptr));
}

}  // namespace

Result<void> register_secrets(CommandTable& table, secrets::SecretsService& service) {
  if (auto added = table.add({"plugin:secrets|set", ScopeKind::none, nullptr,
                              [&service](CommandCall call, Reply reply) {
                                const auto name = string_arg(call.args, "name");
                                const auto value = string_arg(call.args, "value");
                                // A missing or non-string name or value is refused here; the
                                // service then applies check_secret to the strings.
                                if (!name || !value) {
                                  return reply(make_error(ErrorCode::invalid_argument,
                                                          "set needs {name, value} as strings"));
                                }
                                // The reply is copied into the callback because the service
                                // completes after this handler has returned.
                                service.set(*name, *value, [reply](Result<void> r) { answer(reply, std::move(r)); });
                              }});
      !added) {
    return added;
  }
  if (auto added = table.add({"plugin:secrets|clear", ScopeKind::none, nullptr,
                              [&service](CommandCall call, Reply reply) {
                                // named separates "no name" (clear all) from "a name that is not a
                                // string". For example {name: 5} gives named true and no string,
                                // so it is refused instead of clearing every secret.
                                const bool named = call.args.is_object() && call.args.contains("name");
                                const auto name = string_arg(call.args, "name");
                                if (named && !name) {
                                  return reply(make_error(ErrorCode::invalid_argument,
                                                          "clear takes {name} as a string, or nothing to clear all"));
                                }
                                // An absent name passes std::nullopt, which the service takes as
                                // clearing every secret.
                                service.clear(name, [reply](Result<void> r) { answer(reply, std::move(r)); });
                              }});
      !added) {
    return added;
  }
  return table.add({"plugin:secrets|store_kind", ScopeKind::none, nullptr, [&service](CommandCall, Reply reply) {
                      reply(CommandAnswer::of({{"store", secret_store_kind_name(service.kind())}}));
                    }});
}

std::shared_ptr<secrets::SecretsService> start_secrets(const std::string& data_dir,
                                                       const secrets::SystemStoreFactory& system,
                                                       secrets::Poster post_to_main, std::ostream& log) {
  // An empty data_dir gives an empty file path, which the file store's path check refuses with
  // unavailable.
  const std::string file = data_dir.empty() ? std::string() : data_dir + "/" + secrets::kSecretsFileName;
  return std::make_shared<secrets::SecretsService>(secrets::open_secret_store(system, file, log),
                                                   std::move(post_to_main));
}

void hand_secrets_to_bridge(secrets::SecretsService& service, std::vector<std::string>& user_scripts,
                            std::function<Window*()> window) {
  // Only the first script holding the placeholder is rendered; the return after it leaves any
  // later ones unchanged.
  for (std::size_t i = 0; i < user_scripts.size(); ++i) {
    if (user_scripts[i].find(secrets::kSecretsPlaceholder) == std::string::npos) continue;
    // The unrendered template is kept because rendering consumes the placeholder, and every later
    // change must render from the original text.
    std::string page_script = std::move(user_scripts[i]);
    user_scripts[i] = secrets::render_secrets_script(page_script, service.snapshot_json());
    if (Window* w = window()) w->replace_user_script(i, user_scripts[i]);
    // The listener captures the slot index and the template by value but the service by reference,
    // and re-renders the whole snapshot on every change.
    service.on_change([&service, page_script, i, window = std::move(window)] {
      if (Window* w = window()) w->replace_user_script(i, secrets::render_secrets_script(page_script, service.snapshot_json()));
    });
    return;
  }
}

}  // namespace quirelle
