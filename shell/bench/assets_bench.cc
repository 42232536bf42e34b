// Cost per request of the asset table: lookup alone, and serve (route,
// decompress, headers) for a small and a large entry, beside a plain Brotli
// decode of the same bytes, which is the floor. Also the real tree's page and
// core module. Prints a table; never fails on a time.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_pack.h"
#include "assets/asset_server.h"
#include "config/policy.h"

namespace quirelle::assets {
extern const AssetTable embedded_assets;
}

namespace {

using namespace quirelle::assets;

// Text-like bytes: words from a small vocabulary, so Brotli has work to do.
std::string text_bytes(std::size_t size) {
  static const char* words[] = {"const ", "return ", "function ", "block", "post ", "draft ", "=> ", "{ ", "} ",
                                "\n", "markdown ", "figure ", "0x2f ", "await ", "settings."};
  std::string out;
  std::uint32_t x = 12345;
  while (out.size() < size) {
    x = x * 1664525u + 1013904223u;
    out += words[(x >> 16) % std::size(words)];
  }
  out.resize(size);
  return out;
}

struct Fixture {
  std::unique_ptr<OwnedAssetTable> owned;
  Fixture() {
    std::vector<PackedAsset> packed;
    for (int i = 0; i < 2035; ++i) {
      packed.push_back(pack_asset("/emoji/e" + std::to_string(i) + ".svg", "<svg>" + std::to_string(i) + "</svg>").value());
    }
    packed.push_back(pack_asset("/small.js", text_bytes(4 << 10)).value());
    packed.push_back(pack_asset("/large.js", text_bytes(8 << 20)).value());
    owned = std::move(make_table(std::move(packed))).value();
  }
};

const AssetTable& table() {
  static Fixture f;
  return f.owned->table;
}

const char* key_for(const benchmark::State& state) { return state.range(0) == 0 ? "/small.js" : "/large.js"; }

void label(benchmark::State& state, const AssetTable& t, const char* key) {
  const AssetEntry* e = lookup(t, key);
  state.SetLabel(std::string(key) + " " + std::to_string(e->raw_size) + " B");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * e->raw_size);
}

void BM_Lookup(benchmark::State& state) {
  const char* key = key_for(state);
  for (auto _ : state) benchmark::DoNotOptimize(lookup(table(), key));
  state.SetLabel(key);
}
BENCHMARK(BM_Lookup)->Arg(0)->Arg(1);

void BM_Serve(benchmark::State& state) {
  const char* key = key_for(state);
  const auto policy = quirelle::config::content_security_policy();
  for (auto _ : state) benchmark::DoNotOptimize(serve(table(), key, policy));
  label(state, table(), key);
}
BENCHMARK(BM_Serve)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PlainBrotliDecode(benchmark::State& state) {
  const AssetEntry* e = lookup(table(), key_for(state));
  const auto body = compressed_body(table(), *e);
  std::vector<std::uint8_t> out(e->raw_size);
  for (auto _ : state) {
    std::size_t size = out.size();
    benchmark::DoNotOptimize(BrotliDecoderDecompress(body.size(), body.data(), &size, out.data()));
  }
  label(state, table(), key_for(state));
}
BENCHMARK(BM_PlainBrotliDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ServeEmbedded(benchmark::State& state) {
  const char* key = state.range(0) == 0 ? "/app/index.html" : "/studio.js";
  if (!lookup(embedded_assets, key)) {
    state.SkipWithError("not in dist/");
    return;
  }
  const auto policy = quirelle::config::content_security_policy();
  for (auto _ : state) benchmark::DoNotOptimize(serve(embedded_assets, key, policy));
  label(state, embedded_assets, key);
}
BENCHMARK(BM_ServeEmbedded)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Keeps each row's medians, so the large-file rows can be set side by side.
// Both rows run on one thread; on a machine other work keeps busy their wall
// clock mostly measures waiting for a core, so the ratio is taken on CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Medians {
    double cpu = 0;
    double real = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred) {
        medians_[r.run_name.str()] = {r.GetAdjustedCPUTime(), r.GetAdjustedRealTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  Medians median(const std::string& name) const {
    const auto it = medians_.find(name);
    return it == medians_.end() ? Medians{} : it->second;
  }

 private:
  std::map<std::string, Medians> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  table();  // pack the fixture before timing anything
  // Repeated and interleaved, so a busy machine weighs on both sides alike.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto serve = reporter.median("BM_Serve/1");
  const auto decode = reporter.median("BM_PlainBrotliDecode/1");
  if (serve.cpu > 0 && decode.cpu > 0 && serve.real > 0) {
    std::printf("asset serve of a large file vs a plain Brotli decode: %.2fx on CPU time, %.2fx on the wall clock"
                " (goal: at least 0.9x)\n",
                decode.cpu / serve.cpu, decode.real / serve.real);
  }
  return 0;
}
