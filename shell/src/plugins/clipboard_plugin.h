#pragma once
// plugin:clipboard-manager|write_text {text} -> null. Reading is not offered:
// the capability refuses read_text, so no command for it is registered.
#include "ipc/command_table.h"
#include "platform/clipboard.h"

namespace quirelle {

[[nodiscard]] Result<void> register_clipboard_manager(CommandTable& table, Clipboard& clipboard);

}  // namespace quirelle
