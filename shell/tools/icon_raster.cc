// Renders the product icon (SVG) to the default window icon: a C++ header
// holding 32 x 32 RGBA bytes, rows top to bottom.
//
//   icon_raster <icon.svg> <out.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {
constexpr int kSize = 32;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: icon_raster <icon.svg> <out.h>\n";
    return 1;
  }
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file_at_scale(argv[1], kSize, kSize, FALSE, &error);
  if (!loaded) {
    std::cerr << "icon_raster: cannot render " << argv[1] << ": " << (error ? error->message : "unknown error")
              << " (is the SVG loader, Debian package librsvg2-common, installed?)\n";
    if (error) g_error_free(error);
    return 1;
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  if (gdk_pixbuf_get_width(rgba) != kSize || gdk_pixbuf_get_height(rgba) != kSize ||
      gdk_pixbuf_get_bits_per_sample(rgba) != 8 || gdk_pixbuf_get_n_channels(rgba) != 4) {
    std::cerr << "icon_raster: unexpected image layout\n";
    g_object_unref(rgba);
    return 1;
  }
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  std::ostringstream out;
  out << "#pragma once\n// Generated from the product icon by icon_raster; do not edit.\n"
      << "namespace quirelle::generated {\n\ninline constexpr int kWindowIconSize = " << kSize << ";\n"
      << "inline constexpr unsigned char kWindowIconRgba[" << kSize * kSize * 4 << "] = {";
  for (int y = 0; y < kSize; ++y) {
    out << "\n   ";
    for (int x = 0; x < kSize * 4; ++x) out << " " << static_cast<int>(pixels[y * stride + x]) << ",";
  }
  out << "\n};\n\n}  // namespace quirelle::generated\n";
  g_object_unref(rgba);
  std::ofstream file(argv[2], std::ios::trunc);
  file << out.str();
  return file ? 0 : 1;
}
