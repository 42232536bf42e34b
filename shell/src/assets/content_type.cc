/*
 * Chooses a content type once per packed file and says which types are already compressed.
 * content_type_for takes the extension after the last dot of the last path segment, lower-cases it
 * and scans a fixed table. Without a known extension it looks at the bytes, and falls back to
 * plain text or octet-stream. The packer uses is_precompressed when it chooses a Brotli quality.
 */
#include "assets/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

namespace quirelle::assets {
namespace {

constexpr std::string_view kText = "text/plain; charset=utf-8";
constexpr std::string_view kBinary = "application/octet-stream";

// Extensions are matched lower-cased; the page's modules must be scripts, its
// stylesheets CSS, SVG as SVG and JSON as JSON, or the web view refuses them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kByExtension{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"txt", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"xml", "application/xml"},
    {"pdf", "application/pdf"},
    {"onnx", "application/octet-stream"},
    {"bin", "application/octet-stream"},
    {"csv", "text/csv; charset=utf-8"},
    {"zip", "application/zip"},
}};

bool is_utf8_text(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    // A NUL byte marks the data as binary.
    if (c == 0) return false;
    std::size_t extra = 0;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx announce one, two or three continuation bytes;
    // any other byte from 0x80 up is rejected.
    if (c >= 0x80) {
      if ((c & 0xe0) == 0xc0) extra = 1;
      else if ((c & 0xf0) == 0xe0) extra = 2;
      else if ((c & 0xf8) == 0xf0) extra = 3;
      else return false;
    }
    // A sequence cut off by the end fails: a lead byte 0xE2 with only one byte after it gives 2 <=
    // 2.
    if (bytes.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<std::uint8_t>(bytes[i + k]) & 0xc0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string_view content_type_for(std::string_view key, std::string_view bytes) {
  const auto slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  // dot > 0 gives a name like ".env" no extension, so its bytes decide; "/img/Logo.PNG" matches
  // "png".
  if (dot != std::string_view::npos && dot > 0) {
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [e, type] : kByExtension) {
      if (e == ext) return type;
    }
  }
  // An empty file counts as UTF-8 text.
  return is_utf8_text(bytes) ? kText : kBinary;
}

bool is_precompressed(std::string_view content_type) {
  // SVG and ICO are images that still compress; "font/woff" covers woff and woff2, while ttf and
  // otf are left out.
  return content_type.starts_with("image/") ? content_type != "image/svg+xml" && content_type != "image/x-icon"
                                            : content_type.starts_with("font/woff") ||
                                                  content_type.starts_with("video/") ||
                                                  content_type == "audio/mpeg" || content_type == "audio/ogg" ||
                                                  content_type == "application/zip";
}

}  // namespace quirelle::assets
