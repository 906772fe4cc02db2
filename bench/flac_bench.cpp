// FLAC encoding of CD audio with the importer's lossless round trip (encode in 446-sector pieces
// while hashing the PCM, then decode and hash again), as a real-time factor: seconds of audio per
// second of processor time. The audio is a minute of two detuned tones with a little noise,
// which compresses about as music does (near 60 %), not as silence.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include <vlk/content/flac.hpp>
#include <vlk/core/sha256.hpp>

namespace {

constexpr std::size_t kRate = 44100;
constexpr std::size_t kSeconds = 60;
constexpr std::size_t kPiece = 446 * 2352;

const std::vector<std::uint8_t>& minute_of_audio() {
  static const std::vector<std::uint8_t> pcm = [] {
    std::vector<std::uint8_t> bytes(kRate * kSeconds * 4);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < kRate * kSeconds; ++i) {
      const double t = static_cast<double>(i) / kRate;
      for (std::size_t c = 0; c < 2; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const double v = 9000 * std::sin(2 * std::numbers::pi * (220.0 + 3.0 * static_cast<double>(c)) * t) +
                         6000 * std::sin(2 * std::numbers::pi * 331.0 * t) + static_cast<double>(noise >> 22) - 512;
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        bytes[i * 4 + c * 2] = static_cast<std::uint8_t>(s & 0xFF);
        bytes[i * 4 + c * 2 + 1] = static_cast<std::uint8_t>(s >> 8);
      }
    }
    return bytes;
  }();
  return pcm;
}

void BM_Flac_EncodeWithRoundTrip(benchmark::State& state) {
  const std::vector<std::uint8_t>& pcm = minute_of_audio();
  const auto level = static_cast<unsigned>(state.range(0));
  std::size_t flac_bytes = 0;
  for (auto _ : state) {
    vlk::content::FlacStreamEncoder encoder(pcm.size(), level);
    vlk::Sha256 pcm_hash;
    for (std::size_t at = 0; at < pcm.size(); at += kPiece) {
      const std::span<const std::uint8_t> piece(pcm.data() + at, std::min(kPiece, pcm.size() - at));
      pcm_hash.update(piece);
      encoder.add(piece);
    }
    const std::vector<std::uint8_t> flac = encoder.finish();
    vlk::Sha256 decoded;
    vlk::content::decode_flac_stream(flac, vlk::content::kNoFrameLimit,
                                     [&](std::span<const std::uint8_t> chunk) { decoded.update(chunk); });
    if (decoded.finish() != pcm_hash.finish()) state.SkipWithError("round trip changed the audio");
    flac_bytes = flac.size();
  }
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["flac_percent"] = 100.0 * static_cast<double>(flac_bytes) / static_cast<double>(pcm.size());
}
BENCHMARK(BM_Flac_EncodeWithRoundTrip)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
