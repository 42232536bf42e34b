#pragma once
// Building an asset table: Brotli-compress each file and lay out the perfect
// hash. The packer tool runs this at build time over dist/; tests run it over
// files they make.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.h"
#include "common/result.h"

namespace quirelle::assets {

struct PackedAsset {
  std::string key;         ///< absolute URL path
  std::string compressed;  ///< Brotli stream
  std::uint32_t raw_size = 0;
  std::string_view content_type;  ///< static storage, from content_type_for
};

/// Brotli quality for a file: the best for ordinary text, less for large files,
/// least for bytes that are already compressed, so a full pack stays quick.
int brotli_quality(std::string_view content_type, std::size_t size);

/// Compresses one file under `key` (which must start with "/").
Result<PackedAsset> pack_asset(std::string key, std::string_view bytes);

struct PerfectIndex {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> slots;          ///< slots[s] is the index of the key placed in slot s
  std::vector<std::uint32_t> displacements;  ///< (d1, d2) per bucket
};

/// Places every key in its own slot. Fails on a duplicate key.
Result<PerfectIndex> build_index(std::span<const std::string> keys);

/// A table whose bytes it owns. Not movable: its entries point into itself.
struct OwnedAssetTable {
  OwnedAssetTable() = default;
  OwnedAssetTable(const OwnedAssetTable&) = delete;
  OwnedAssetTable& operator=(const OwnedAssetTable&) = delete;

  std::vector<std::string> keys;
  std::vector<unsigned char> blob;
  std::vector<AssetEntry> entries;
  std::vector<std::uint32_t> displacements;
  AssetTable table;
};

/// Lays packed files out in slot order: the blob, the entries and the index.
Result<std::unique_ptr<OwnedAssetTable>> make_table(std::vector<PackedAsset> assets);

}  // namespace quirelle::assets
