// FLIC decoding speed: a 320x200 animation of byte-run key frames and byte-oriented deltas,
// decoded record by record with both chunk sets. See README.md for the comparison with ffmpeg.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <vlk/formats/flic.hpp>
#include <vlk/formats/media_fixtures.hpp>

namespace {

void BM_Flic_Decode320x200(benchmark::State& state) {
  const auto flic = vlk::formats::read_flic(vlk::formats::fixtures::flic_animation(), "bench.fli");
  const auto set = static_cast<vlk::formats::FlicChunkSet>(state.range(0));
  for (auto _ : state) {
    vlk::formats::FlicDecoder decoder(flic, set);
    for (std::size_t i = 0; i < flic.frames.size(); ++i) benchmark::DoNotOptimize(decoder.apply(i));
    benchmark::DoNotOptimize(decoder.pixels().data());
  }
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(flic.frames.size());
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Flic_Decode320x200)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
