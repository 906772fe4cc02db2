// Resolving the load order of 5,000 folder mods: a ring (each needs the next, the last the
// first), a chain on a missing root (each needs the one before, the first a mod that is not
// there), a dense set (each needs up to 64 of the mods before it) and a dense ring (each needs
// the 64 mods after it, the last ones wrapping round to the first: one knot of cycles). The `peak_MB` counter is
// the largest heap in use during one resolve beyond what was in use before it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/mods/manifest.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/resolver.hpp>

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void count_new(void* p) {
  if (p == nullptr) return;
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  count_new(p);
  return p;
}
// The counting operators pair malloc with free themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t kMods = 5000;

enum class Shape { ring, chain, dense, dense_ring };

std::string id_of(std::size_t i) { return fmt::format("bench_mod_{:04}", i); }

std::vector<vlk::mods::Package> make_mods(Shape shape) {
  std::vector<vlk::mods::Package> out;
  out.reserve(kMods);
  for (std::size_t i = 0; i < kMods; ++i) {
    std::vector<std::string> deps;
    switch (shape) {
      case Shape::ring: deps.push_back(id_of((i + 1) % kMods)); break;
      case Shape::chain: deps.push_back(i == 0 ? std::string("missing_root") : id_of(i - 1)); break;
      case Shape::dense:
        for (std::size_t k = 1; k <= 64 && k <= i; ++k) deps.push_back(id_of(i - k));
        break;
      case Shape::dense_ring:
        for (std::size_t k = 1; k <= 64; ++k) deps.push_back(id_of((i + k) % kMods));
        break;
    }
    std::string members;
    for (const auto& d : deps) members += fmt::format("{}\"{}\":\"^1.0.0\"", members.empty() ? "" : ",", d);
    const std::string json = fmt::format(
        R"({{"manifest":1,"id":"{}","name":"M","version":"1.0.0","authors":["A"],"license":"MIT","game":"*","dependencies":{{{}}}}})",
        id_of(i), members);
    auto parsed = vlk::mods::parse_manifest(json);
    if (!parsed.manifest) throw std::runtime_error(parsed.errors.front().to_string());
    vlk::mods::Package p;
    p.location = std::filesystem::path("/mods") / id_of(i);
    p.manifest = std::move(parsed.manifest);
    out.push_back(std::move(p));
  }
  return out;
}

void BM_ResolveMods(benchmark::State& state, Shape shape) {
  vlk::log::Config logging;
  logging.read_env = false;
  if (!vlk::log::init(logging, nullptr)) state.SkipWithError("logging set-up failed");
  const auto packages = make_mods(shape);
  std::vector<const vlk::mods::Package*> available;
  for (const auto& p : packages) available.push_back(&p);
  vlk::mods::ResolveRequest request;
  request.game_version = vlk::mods::Semver{1, 0, 0, {}};
  std::size_t peak = 0;
  std::size_t loaded = 0;
  for (auto _ : state) {
    const std::size_t before = g_live.load();
    g_peak.store(before);
    {
      const vlk::mods::Resolution r = vlk::mods::resolve(available, request);
      loaded = r.load_order.size();
      benchmark::DoNotOptimize(r.excluded.data());
    }
    peak = std::max(peak, g_peak.load() - before);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["loaded"] = static_cast<double>(loaded);
}
BENCHMARK_CAPTURE(BM_ResolveMods, ring, Shape::ring)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResolveMods, chain, Shape::chain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResolveMods, dense, Shape::dense)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResolveMods, dense_ring, Shape::dense_ring)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
