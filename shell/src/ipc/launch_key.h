#pragma once
// The per-launch key the page's bridge sends with every command. Only the
// injected top-frame bridge knows it, so a frame or window that could reach
// the IPC path by URL still cannot call anything.
#include <string>
#include <string_view>

#include "common/result.h"

namespace quirelle {

/// 32 bytes from the OS's random source, as 64 lower-case hex digits.
Result<std::string> make_launch_key();

/// Compares without leaking, through timing, how much of a guess was right.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace quirelle
