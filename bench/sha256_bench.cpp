// SHA-256 throughput over 256 MiB, to compare with `sha256sum` on the same machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <vlk/core/sha256.hpp>

namespace {

void BM_Sha256_256MiB(benchmark::State& state) {
  constexpr std::size_t kTotal = 256u << 20;
  constexpr std::size_t kChunk = 1u << 20;
  std::vector<std::uint8_t> chunk(kChunk);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (auto _ : state) {
    vlk::Sha256 hash;
    for (std::size_t done = 0; done < kTotal; done += kChunk) hash.update(chunk);
    benchmark::DoNotOptimize(hash.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTotal));
}
BENCHMARK(BM_Sha256_256MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
