#pragma once
// The index of the asset table: a hash-and-displace perfect hash. The packer
// picks the seed and one displacement pair per bucket so that every key lands
// in its own slot; a lookup then costs one hash, one division and one key
// comparison, and never allocates.
#include <cstdint>
#include <string_view>

namespace quirelle::assets {

/// Keys per bucket on average; fewer buckets make a smaller index but a slower build.
inline constexpr std::uint32_t kKeysPerBucket = 5;

struct KeyHash {
  std::uint32_t bucket;  ///< picks the displacement pair
  std::uint32_t f1;
  std::uint32_t f2;
};

constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

constexpr KeyHash hash_key(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix64(seed);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = mix64(h);
  const std::uint64_t b = mix64(h ^ 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b)};
}

/// The slot of a key whose bucket carries the pair (d1, d2), in a table of n slots.
constexpr std::uint32_t displaced_slot(const KeyHash& h, std::uint32_t d1, std::uint32_t d2,
                                       std::uint32_t n) {
  return static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(h.f1) + static_cast<std::uint64_t>(d1) * h.f2 + d2) % n);
}

constexpr std::uint32_t bucket_count(std::uint32_t keys) {
  return keys == 0 ? 0 : (keys + kKeysPerBucket - 1) / kKeysPerBucket;
}

}  // namespace quirelle::assets
