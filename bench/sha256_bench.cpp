// SHA-256 throughput over 256 MiB, through libcrypto (/0) and through the portable compression
// function (/1), to compare with `openssl dgst -sha256` on the same machine (bench/io_bench.sh).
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
  vlk::detail::sha256_use_portable(state.range(0) == 1);
  for (auto _ : state) {
    vlk::Sha256 hash;
    for (std::size_t done = 0; done < kTotal; done += kChunk) hash.update(chunk);
    benchmark::DoNotOptimize(hash.finish());
  }
  vlk::detail::sha256_use_portable(false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTotal));
}
BENCHMARK(BM_Sha256_256MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
