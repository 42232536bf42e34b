/*
 * Returns the generated RGBA pixels as the default window icon, with the one generated size used
 * for both width and height.
 */
#include "config/window_icon.h"

#include "quirelle_window_icon.h"  // generated: kWindowIconSize, kWindowIconRgba

namespace quirelle::config {

IconImage default_window_icon() {
  return {generated::kWindowIconSize, generated::kWindowIconSize, generated::kWindowIconRgba};
}

}  // namespace quirelle::config
