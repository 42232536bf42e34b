/*
 * Reads the packed table. lookup recomputes the packer's slot from the key's hash and its bucket's
 * displacement pair, then confirms it with one key comparison. decompress bounds-checks an entry's
 * compressed bytes before inflating them to exactly raw_size.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include "assets/perfect_hash.h"

namespace quirelle::assets {

const AssetEntry* lookup(const AssetTable& table, std::string_view key) noexcept {
  const auto n = static_cast<std::uint32_t>(table.entries.size());
  const auto buckets = static_cast<std::uint32_t>(table.displacements.size() / 2);
  // An empty table has no buckets; returning here also avoids a modulo by zero.
  if (n == 0 || buckets == 0) return nullptr;
  const KeyHash h = hash_key(key, table.seed);
  const std::uint32_t b = h.bucket % buckets;
  const std::uint32_t slot =
      displaced_slot(h, table.displacements[2 * b], table.displacements[2 * b + 1], n);
  const AssetEntry& entry = table.entries[slot];
  return entry.key == key ? &entry : nullptr;
}

std::span<const unsigned char> compressed_body(const AssetTable& table, const AssetEntry& entry) {
  // Written as a subtraction so that offset plus size cannot overflow; an out-of-range entry
  // yields an empty span.
  if (entry.offset > table.blob.size() || entry.size > table.blob.size() - entry.offset) return {};
  return table.blob.subspan(entry.offset, entry.size);
}

Result<std::string> decompress(const AssetTable& table, const AssetEntry& entry) {
  const auto body = compressed_body(table, entry);
  if (body.size() != entry.size) {
    return make_error(ErrorCode::internal, "asset " + std::string(entry.key) + " lies outside the table");
  }
  std::string out(entry.raw_size, '\0');
  std::size_t out_size = out.size();
  // A zero-length body still needs a valid output pointer for the decoder.
  std::uint8_t empty = 0;
  auto* dest = out.empty() ? &empty : reinterpret_cast<std::uint8_t*>(out.data());
  const auto status = BrotliDecoderDecompress(body.size(), body.data(), &out_size, dest);
  // The output must come back exactly raw_size long; a shorter stream counts as damage too.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.raw_size) {
    return make_error(ErrorCode::internal, "asset " + std::string(entry.key) + " does not decompress");
  }
  return out;
}

}  // namespace quirelle::assets
