#pragma once
// The secrets commands, for the studio's own page in window "main" only (the
// router's key, web view and origin checks keep every frame and other page out):
//
//   plugin:secrets|set         {name, value} -> null; stores one secret
//   plugin:secrets|clear       {name?} -> null; removes one, or all without a name
//   plugin:secrets|store_kind  {} -> {"store": "system" | "file"}
//
// There is no command that reads a secret: the page gets them once per load
// from the snapshot its bridge was handed (see secrets/secrets_service.h).
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ipc/command_table.h"
#include "platform/window.h"
#include "secrets/secrets_service.h"

namespace quirelle {

/// Opens and reads the store at launch, before the page loads (blocking): the
/// system store from `system`, else the file secrets.json in `data_dir`.
std::shared_ptr<secrets::SecretsService> start_secrets(const std::string& data_dir,
                                                       const secrets::SystemStoreFactory& system,
                                                       secrets::Poster post_to_main, std::ostream& log);

/// Adds the rows; `service` must outlive the table.
[[nodiscard]] Result<void> register_secrets(CommandTable& table, secrets::SecretsService& service);

/// Writes the snapshot into the bridge, the one page script among
/// `user_scripts` that holds the placeholder (and into the window's copy when
/// the window is already open), and after every change replaces the window's
/// copy for the next page load, so a reload reads what was saved.
/// `window` gives the open window, or null before it opens.
void hand_secrets_to_bridge(secrets::SecretsService& service, std::vector<std::string>& user_scripts,
                            std::function<Window*()> window);

}  // namespace quirelle
