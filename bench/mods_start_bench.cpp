// The mods a start of the game loads (LoadedMods) from a mods folder of eight zip packages of about
// 6 MB each, every one within the package limits: four entries of 120 MiB that unpack at about
// 80:1, 480 MiB a package. `EveryPackageHashed` is the start without kept hashes (every start
// before the hash cache, and the first start with it): each package is unpacked and hashed whole.
// `KeptHashes` is a later start with the cache file of the first: the zip directories and the
// manifests are read, nothing else.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/zip_writer.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace {

namespace fs = std::filesystem;
namespace kit = vlk::mods::kit;

constexpr int kPackages = 8;
constexpr int kEntries = 4;
constexpr std::size_t kEntryBytes = std::size_t{120} << 20;

// 40 bytes of a simple generator at the start of every 4096-byte block, zeros after them: about
// 80:1 under deflate, within the limit of 100:1.
std::vector<std::uint8_t> entry_data(std::uint32_t seed) {
  std::vector<std::uint8_t> out(kEntryBytes, 0);
  std::uint32_t x = 2463534242u ^ seed;
  for (std::size_t block = 0; block < out.size(); block += 4096) {
    for (std::size_t i = 0; i < 40; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      out[block + i] = static_cast<std::uint8_t>(x);
    }
  }
  return out;
}

struct Folder {
  vlk::testing::TempDir dir;
  fs::path mods = dir / "mods";
  fs::path cache = dir / "mod-hashes.txt";
  std::uintmax_t zip_bytes = 0;
  bool ok = true;

  Folder() {
    fs::create_directories(mods);
    for (int p = 0; p < kPackages; ++p) {
      std::vector<vlk::mods::ZipFile> files;
      const std::string manifest = kit::manifest_json(fmt::format("big_{}", p));
      files.push_back({"mod.json", {manifest.begin(), manifest.end()}});
      for (int e = 0; e < kEntries; ++e)
        files.push_back({fmt::format("texts/part{}.txt", e), entry_data(static_cast<std::uint32_t>(p * 16 + e))});
      const fs::path zip = mods / fmt::format("big_{}.zip", p);
      if (vlk::mods::write_zip(zip, files)) ok = false;
      // Older than a moment ago, so that the cache keeps the hashes.
      fs::last_write_time(zip, fs::file_time_type::clock::now() - std::chrono::hours(1));
      zip_bytes += fs::file_size(zip);
    }
  }
};

Folder& folder() {
  static const std::unique_ptr<Folder> made = std::make_unique<Folder>();
  return *made;
}

void run(benchmark::State& state, bool kept) {
  (void)vlk::log::set_levels("warn", nullptr);
  Folder& f = folder();
  if (!f.ok) {
    state.SkipWithError("the packages cannot be written");
    return;
  }
  vlk::mods::ModLoadOptions options;
  if (kept) {
    options.hash_cache = f.cache;
    const vlk::mods::LoadedMods first(f.mods, options);  // writes the cache file
  }
  for (auto _ : state) {
    const vlk::mods::LoadedMods loaded(f.mods, options);
    if (loaded.resolution().load_order.size() != kPackages) {
      state.SkipWithError("not every package loaded");
      break;
    }
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["zip_MB"] = static_cast<double>(f.zip_bytes) / 1e6;
}

void BM_ModsStart_EveryPackageHashed(benchmark::State& state) { run(state, false); }
void BM_ModsStart_KeptHashes(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_ModsStart_EveryPackageHashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModsStart_KeptHashes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
