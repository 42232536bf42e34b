#pragma once
// plugin:opener|open_url {url} -> null: hands an address in the opener's scope
// to the desktop's default handler.
#include <functional>
#include <string>

#include "ipc/command_table.h"
#include "platform/opener.h"

namespace quirelle {

[[nodiscard]] Result<void> register_opener(CommandTable& table, Opener& opener);

/// For the window's outside navigations (a link that leaves the app, a
/// mailto: address): opened when the opener's scope admits it, else dropped.
/// Returns whether it was opened.
bool open_external_url(Opener& opener, const std::string& url);

}  // namespace quirelle
