#pragma once
// Content types of the asset tree, chosen once when the tree is packed.
#include <string_view>

namespace quirelle::assets {

/// The content type for a file, from its extension (any case) and, when the
/// extension says nothing, its bytes: UTF-8 text is text/plain, anything else
/// application/octet-stream. The view points at static storage.
std::string_view content_type_for(std::string_view key, std::string_view bytes);

/// Whether bytes of this type are already compressed (images, fonts, media),
/// so the packer spends little effort on them.
bool is_precompressed(std::string_view content_type);

}  // namespace quirelle::assets
