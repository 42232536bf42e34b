#pragma once
// Serves quirelle://localhost to the web view: assets from the table, and
// POSTs under /__ipc/ to the command bridge.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "assets/asset_table.h"
#include "ipc/ipc_types.h"

namespace quirelle::gtk {

struct SchemeSettings {
  const assets::AssetTable* assets = nullptr;
  std::string policy;  ///< attached to HTML answers
  std::string label;   ///< the web view's label, passed to the bridge
  IpcHandler ipc_handler;
  IpcGate ipc_gate;  ///< asked before a body is read; may be empty
  std::size_t ipc_body_limit = kMaxIpcBodyBytes;
};

/// Registers the app scheme on `context` as secure and CORS-enabled.
void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const SchemeSettings> settings);

}  // namespace quirelle::gtk
