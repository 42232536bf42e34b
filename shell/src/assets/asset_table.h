#pragma once
// The asset tree compiled into the shell: every file of dist/ under its URL
// path, Brotli-compressed, found through a perfect hash. Pure: no toolkit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quirelle::assets {

struct AssetEntry {
  std::string_view key;           ///< absolute URL path, e.g. "/app/index.html"
  std::uint64_t offset;           ///< of the compressed body in the blob
  std::uint32_t size;             ///< compressed bytes
  std::uint32_t raw_size;         ///< bytes after decompression
  std::string_view content_type;  ///< chosen at pack time from the extension and contents
};

/// A view over a packed table; the bytes it points at live for the whole process
/// (the embedded table) or as long as the OwnedAssetTable that made it.
struct AssetTable {
  std::span<const unsigned char> blob;
  std::span<const AssetEntry> entries;         ///< one per slot of the perfect hash
  std::span<const std::uint32_t> displacements;  ///< (d1, d2) per bucket
  std::uint64_t seed = 0;
};

/// The entry stored under `key` exactly (case-sensitive), or nullptr. Never allocates.
const AssetEntry* lookup(const AssetTable& table, std::string_view key) noexcept;

/// The compressed bytes of an entry.
std::span<const unsigned char> compressed_body(const AssetTable& table, const AssetEntry& entry);

/// Decompresses one entry; fails only on a damaged table.
Result<std::string> decompress(const AssetTable& table, const AssetEntry& entry);

}  // namespace quirelle::assets
