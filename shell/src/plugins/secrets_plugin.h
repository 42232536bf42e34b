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
#include "ipc/command_table.h"
#include "secrets/secrets_service.h"

namespace quirelle {

/// Adds the rows; `service` must outlive the table.
Result<void> register_secrets(CommandTable& table, secrets::SecretsService& service);

}  // namespace quirelle
