/*
 * Packs files into an asset table at build time. pack_asset picks a content type and Brotli
 * settings and compresses one file. build_index tries fixed seeds until try_seed places every key
 * in its own slot, bucket by bucket, through place_bucket's search over displacement pairs.
 * make_table lays the compressed bodies out in slot order beside that index.
 */
#include "assets/asset_pack.h"

#include <brotli/encode.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>
#include <utility>

#include "assets/content_type.h"
#include "assets/perfect_hash.h"

namespace quirelle::assets {
namespace {

// A fixed start makes builds of the same tree reproducible.
constexpr std::uint64_t kFirstSeed = 0x51756972656c6c65ULL;
constexpr int kSeedAttempts = 64;

// Tries displacement pairs for one bucket; marks its slots when one fits.
bool place_bucket(const std::vector<std::uint32_t>& members, const std::vector<KeyHash>& hashes,
                  std::vector<std::uint32_t>& slots, std::vector<std::uint32_t>& trial_mark,
                  std::uint32_t& trial, std::uint32_t& d1_out, std::uint32_t& d2_out) {
  const auto n = static_cast<std::uint32_t>(slots.size());
  constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
  for (std::uint32_t d1 = 0; d1 < n; ++d1) {
    for (std::uint32_t d2 = 0; d2 < n; ++d2) {
      // Each trial gets a fresh number, so a mark equal to it means another member of this bucket
      // already took that slot in this try, without clearing trial_mark between tries.
      ++trial;
      bool fits = true;
      for (const auto k : members) {
        const auto s = displaced_slot(hashes[k], d1, d2, n);
        // A slot is refused if an earlier bucket owns it or a sibling just claimed it; with n
        // slots at most n*n pairs are tried, for example 100 for ten keys.
        if (slots[s] != kFree || trial_mark[s] == trial) {
          fits = false;
          break;
        }
        trial_mark[s] = trial;
      }
      if (!fits) continue;
      for (const auto k : members) slots[displaced_slot(hashes[k], d1, d2, n)] = k;
      d1_out = d1;
      d2_out = d2;
      return true;
    }
  }
  return false;
}

bool try_seed(std::span<const std::string> keys, std::uint64_t seed, PerfectIndex& index) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  const auto buckets = bucket_count(n);
  std::vector<KeyHash> hashes(n);
  std::vector<std::vector<std::uint32_t>> members(buckets);
  for (std::uint32_t i = 0; i < n; ++i) {
    hashes[i] = hash_key(keys[i], seed);
    members[hashes[i].bucket % buckets].push_back(i);
  }
  // Two keys of one bucket with the same (f1, f2) can never be separated.
  for (const auto& m : members) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (const auto k : m) {
      if (!seen.emplace(hashes[k].f1, hashes[k].f2).second) return false;
    }
  }
  std::vector<std::uint32_t> order(buckets);
  std::iota(order.begin(), order.end(), 0u);
  // Largest buckets go first, while most slots are still free; stable_sort keeps equal sizes in
  // bucket order, so the same keys and seed always give the same table.
  std::stable_sort(order.begin(), order.end(),
                   [&](auto a, auto b) { return members[a].size() > members[b].size(); });

  index.seed = seed;
  // One slot per key, so a successful placement fills every slot exactly once.
  index.slots.assign(n, std::numeric_limits<std::uint32_t>::max());
  index.displacements.assign(2 * static_cast<std::size_t>(buckets), 0);
  std::vector<std::uint32_t> trial_mark(n, 0);
  std::uint32_t trial = 0;
  for (const auto b : order) {
    // An empty bucket keeps the pair (0, 0); an unknown key that hashes there still reaches a slot
    // and fails on the key comparison.
    if (members[b].empty()) continue;
    if (!place_bucket(members[b], hashes, index.slots, trial_mark, trial, index.displacements[2 * b],
                      index.displacements[2 * b + 1])) {
      return false;
    }
  }
  return true;
}

}  // namespace

int brotli_quality(std::string_view content_type, std::size_t size) {
  constexpr std::size_t kLarge = 1u << 20;
  // For example a 2 MiB PNG gets 1, a 300 KiB script or SVG (its type contains xml) the maximum, a
  // 700 KiB JSON 9, and a 2 MiB wasm file 5.
  if (is_precompressed(content_type)) return 1;
  const bool text = content_type.starts_with("text/") || content_type.find("json") != std::string_view::npos ||
                    content_type.find("xml") != std::string_view::npos;
  if (text) return size <= kLarge / 2 ? BROTLI_MAX_QUALITY : 9;
  return size <= kLarge ? 9 : 5;
}

Result<PackedAsset> pack_asset(std::string key, std::string_view bytes) {
  if (!key.starts_with('/')) return make_error(ErrorCode::invalid_argument, "asset key must start with /: " + key);
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return make_error(ErrorCode::invalid_argument, "asset too large to embed: " + key);
  }
  PackedAsset out;
  out.content_type = content_type_for(key, bytes);
  out.raw_size = static_cast<std::uint32_t>(bytes.size());
  const int quality = brotli_quality(out.content_type, bytes.size());
  const int window = bytes.size() > (4u << 20) ? BROTLI_MAX_WINDOW_BITS : BROTLI_DEFAULT_WINDOW;
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  // A bound of 0 from the encoder falls back to the input size plus 1024 bytes.
  if (size == 0) size = bytes.size() + 1024;
  out.compressed.resize(size);
  const auto mode = out.content_type.starts_with("font/") ? BROTLI_MODE_FONT
                    : out.content_type.starts_with("text/") ? BROTLI_MODE_TEXT
                                                             : BROTLI_MODE_GENERIC;
  // size goes in as the buffer's capacity and comes back as the bytes written, which the later
  // resize keeps.
  if (!BrotliEncoderCompress(quality, window, mode, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.compressed.data()))) {
    return make_error(ErrorCode::internal, "Brotli could not compress " + key);
  }
  out.compressed.resize(size);
  out.key = std::move(key);
  return out;
}

Result<PerfectIndex> build_index(std::span<const std::string> keys) {
  std::set<std::string_view> unique(keys.begin(), keys.end());
  if (unique.size() != keys.size()) return make_error(ErrorCode::invalid_argument, "duplicate asset key");
  PerfectIndex index;
  if (keys.empty()) return index;
  for (int attempt = 0; attempt < kSeedAttempts; ++attempt) {
    if (try_seed(keys, kFirstSeed + static_cast<std::uint64_t>(attempt), index)) return index;
  }
  return make_error(ErrorCode::internal, "no perfect hash found for the asset keys");
}

Result<std::unique_ptr<OwnedAssetTable>> make_table(std::vector<PackedAsset> assets) {
  auto owned = std::make_unique<OwnedAssetTable>();
  owned->keys.reserve(assets.size());
  // Keys are copied into storage reserved up front so the entries can view them; this vector never
  // grows afterwards.
  for (const auto& a : assets) owned->keys.push_back(a.key);
  auto index = build_index(owned->keys);
  if (!index) return index.error();

  owned->entries.reserve(assets.size());
  for (const auto k : index.value().slots) {
    const PackedAsset& a = assets[k];
    // Bodies go end to end in slot order: with slots [2, 0, 1] and compressed sizes 10, 20, 30 for
    // assets 0, 1, 2, asset 2 sits at offset 0, asset 0 at 30 and asset 1 at 40.
    owned->entries.push_back(AssetEntry{owned->keys[k], owned->blob.size(),
                                        static_cast<std::uint32_t>(a.compressed.size()), a.raw_size,
                                        a.content_type});
    owned->blob.insert(owned->blob.end(), a.compressed.begin(), a.compressed.end());
  }
  owned->displacements = std::move(index.value().displacements);
  // The spans are taken only once blob and displacements stop changing; they stay valid because
  // the object behind the unique_ptr never moves.
  owned->table = AssetTable{owned->blob, owned->entries, owned->displacements, index.value().seed};
  return owned;
}

}  // namespace quirelle::assets
