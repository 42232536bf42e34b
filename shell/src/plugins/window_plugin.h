#pragma once
// The window commands the capability allows: read-only queries of the one
// window "main" and of the screens, and the maximise toggle of the title bar.
// Sizes and positions answer {width, height} / {x, y} in physical pixels.
#include "ipc/command_table.h"
#include "platform/window_queries.h"

namespace quirelle {

[[nodiscard]] Result<void> register_window(CommandTable& table, WindowQueries& window);

}  // namespace quirelle
