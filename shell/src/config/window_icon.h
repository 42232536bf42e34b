#pragma once
// The default window icon, rasterised from the product icon at build time.
#include "platform/window.h"

namespace quirelle::config {

/// 32 x 32 RGBA.
IconImage default_window_icon();

}  // namespace quirelle::config
