// The packed table: what the packer embeds is what the files hold, and the
// perfect hash finds every key and nothing else.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_pack.h"
#include "assets/asset_table.h"
#include "test_files.h"

namespace quirelle::assets {
extern const AssetTable fixture_assets;  // shell/tests/fixtures/asset_tree, packed at build time
}

namespace {

namespace fs = std::filesystem;
using namespace quirelle::assets;
using quirelle::testing::read_file;

// Hex SHA-256 of the bytes via GLib. The returned string is allocated by GLib, so it is copied
// into a std::string and then freed with g_free.
std::string sha256(std::string_view bytes) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                           bytes.size());
  std::string out(hex);
  g_free(hex);
  return out;
}

TEST(AssetTable, EveryFixtureFileRoundTripsBySha256) {
  const fs::path root = QUIRELLE_ASSET_FIXTURE_DIR;
  std::size_t files = 0;
  // Each regular file becomes a key: its path relative to the fixture root, with forward slashes
  // (generic_string) and a leading "/". The entry must decompress to the file's bytes and record
  // its original size.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + fs::relative(e.path(), root).generic_string();
    const AssetEntry* entry = lookup(fixture_assets, key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->key, key);
    const std::string original = read_file(e.path());
    auto body = decompress(fixture_assets, *entry);
    ASSERT_TRUE(body.ok()) << key;
    EXPECT_EQ(sha256(body.value()), sha256(original)) << key;
    EXPECT_EQ(entry->raw_size, original.size()) << key;
  }
  // Matching the file count shows the table holds no entry that lacks a file.
  EXPECT_EQ(fixture_assets.entries.size(), files);
}

TEST(AssetTable, BodiesAreStoredCompressed) {
  const AssetEntry* entry = lookup(fixture_assets, "/app/index.html");
  ASSERT_NE(entry, nullptr);
  const auto stored = compressed_body(fixture_assets, *entry);
  const std::string raw = read_file(fs::path(QUIRELLE_ASSET_FIXTURE_DIR) / "app/index.html");
  // compressed_body returns the stored bytes. If they differ from the file, the body is not kept
  // raw.
  EXPECT_NE(std::string(stored.begin(), stored.end()), raw);
}

TEST(AssetTable, LookupIsExactAndCaseSensitive) {
  struct Case {
    const char* key;
    bool found;
  };
  // lookup has no fallbacks: trailing slashes, a missing leading slash, directory keys and percent
  // escapes all miss. Those are resolved by route_request, not here.
  const Case cases[] = {
      {"/fonts/Inter-OFL.txt", true},
      {"/fonts/inter-ofl.txt", false},
      {"/FONTS/Inter-OFL.txt", false},
      {"/app/index.html", true},
      {"/app/index.html/", false},
      {"app/index.html", false},
      {"/app/", false},
      {"/", false},
      {"", false},
      {"/space name.txt", true},
      {"/space%20name.txt", false},
      {"/empty.txt", true},
      {"/nothing-here.js", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookup(fixture_assets, c.key) != nullptr, c.found) << c.key;
  }
}

TEST(AssetTable, ContentTypesByExtensionAndContents) {
  struct Case {
    const char* key;
    const char* type;
  };
  // Neither "/_redirects" nor "/data/raw" has an extension, yet their types differ, so the type
  // also depends on the contents.
  const Case cases[] = {
      {"/app/index.html", "text/html; charset=utf-8"},
      {"/studio.js", "text/javascript; charset=utf-8"},
      {"/styles/site.css", "text/css; charset=utf-8"},
      {"/data/info.json", "application/json"},
      {"/img/dot.svg", "image/svg+xml"},
      {"/img/pixel.png", "image/png"},
      {"/fonts/Inter-OFL.txt", "text/plain; charset=utf-8"},
      {"/_redirects", "text/plain; charset=utf-8"},
      {"/data/raw", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    const AssetEntry* entry = lookup(fixture_assets, c.key);
    ASSERT_NE(entry, nullptr) << c.key;
    EXPECT_EQ(entry->content_type, c.type) << c.key;
  }
}

TEST(AssetTable, PerfectHashPlacesEveryKeyOfALargeTree) {
  // About the size of the real tree: two thousand emoji-like names.
  std::vector<PackedAsset> packed;
  // Spacing the numbers by i * 7919 stays within int: the largest, at i = 2036, is 16,123,084.
  for (int i = 0; i < 2037; ++i) {
    auto a = pack_asset("/emoji/e" + std::to_string(i * 7919) + ".svg", "<svg>" + std::to_string(i) + "</svg>");
    ASSERT_TRUE(a.ok());
    packed.push_back(std::move(a).value());
  }
  auto made = make_table(std::move(packed));
  ASSERT_TRUE(made.ok()) << made.error().message;
  const AssetTable& table = made.value()->table;
  // Pins the displacement table for 2037 keys at 816 slots, that is 2 × 408.
  EXPECT_EQ(table.displacements.size(), 2u * 408u);
  for (int i = 0; i < 2037; ++i) {
    const std::string key = "/emoji/e" + std::to_string(i * 7919) + ".svg";
    const AssetEntry* entry = lookup(table, key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(decompress(table, *entry).value(), "<svg>" + std::to_string(i) + "</svg>");
    // Appending one character must miss, so a hit is a real key match and not merely a hash slot.
    EXPECT_EQ(lookup(table, key + "x"), nullptr);
  }
}

TEST(AssetTable, EmptyAndDuplicateKeySets) {
  // An empty key set still yields a usable table, whose lookups return null.
  auto empty = make_table({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(lookup(empty.value()->table, "/index.html"), nullptr);

  // build_index rejects a repeated key, and pack_asset rejects a key without a leading slash.
  const std::vector<std::string> dup{"/a.js", "/b.js", "/a.js"};
  EXPECT_FALSE(build_index(dup).ok());
  EXPECT_FALSE(pack_asset("no-slash.js", "x").ok());
}

TEST(AssetTable, DamagedEntryFailsInsteadOfReadingPastTheBlob) {
  auto made = make_table({pack_asset("/a.txt", "hello").value()});
  ASSERT_TRUE(made.ok());
  // A copy is damaged so the table's own entries stay intact. Adding 100 to size points past the
  // end of the blob and must fail instead of reading beyond it. A raw_size of 3, below the five
  // bytes of "hello", must fail too.
  AssetEntry bad = made.value()->entries.front();
  bad.size += 100;
  EXPECT_FALSE(decompress(made.value()->table, bad).ok());
  bad = made.value()->entries.front();
  bad.raw_size = 3;  // the stream holds more than the entry claims
  EXPECT_FALSE(decompress(made.value()->table, bad).ok());
}

TEST(AssetPack, QualityDropsForLargeAndPrecompressedFiles) {
  // Quality is 11 for a small script, lower for an 8 MiB one, and at most 5 for 30 MiB of
  // octet-stream. It drops to 1 for already-compressed woff2 and PNG, while SVG stays at 11.
  EXPECT_EQ(brotli_quality("text/javascript; charset=utf-8", 10'000), 11);
  EXPECT_LT(brotli_quality("text/javascript; charset=utf-8", 8u << 20), 11);
  EXPECT_LE(brotli_quality("application/octet-stream", 30u << 20), 5);
  EXPECT_EQ(brotli_quality("font/woff2", 50'000), 1);
  EXPECT_EQ(brotli_quality("image/png", 50'000), 1);
  EXPECT_EQ(brotli_quality("image/svg+xml", 50'000), 11);
}

}  // namespace
