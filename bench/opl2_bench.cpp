// OPL2 rendering speed: nine voices keyed on with vibrato, tremolo and feedback, one second of
// samples per iteration. The "realtime" counter is how many times faster than real time the
// emulator runs on one core (the sound board needs well above 1; 50 leaves room to spare).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/formats/opl2.hpp>

namespace {

void key_nine_voices(vlk::formats::Opl2& opl) {
  opl.write(0x01, 0x20);
  opl.write(0xBD, 0xC0);  // deep tremolo and vibrato
  for (int c = 0; c < 9; ++c) {
    const int m = c % 3 + 8 * (c / 3);
    for (const int op : {m, m + 3}) {
      opl.write(static_cast<std::uint8_t>(0x20 + op), 0xE1);  // tremolo, vibrato, sustain, mult 1
      opl.write(static_cast<std::uint8_t>(0x40 + op), 0x10);
      opl.write(static_cast<std::uint8_t>(0x60 + op), 0xF4);
      opl.write(static_cast<std::uint8_t>(0x80 + op), 0x45);
      opl.write(static_cast<std::uint8_t>(0xE0 + op), static_cast<std::uint8_t>(c & 3));
    }
    opl.write(static_cast<std::uint8_t>(0xC0 + c), 0x0C);  // feedback 6, FM
    const int fnum = 343 + 40 * c;
    opl.write(static_cast<std::uint8_t>(0xA0 + c), static_cast<std::uint8_t>(fnum & 0xFF));
    opl.write(static_cast<std::uint8_t>(0xB0 + c), static_cast<std::uint8_t>(0x20 | (4 << 2) | (fnum >> 8)));
  }
}

void BM_Opl2_NineVoices_OneSecond(benchmark::State& state) {
  constexpr std::uint32_t kRate = vlk::formats::Opl2::kSampleRate;
  vlk::formats::Opl2 opl;
  key_nine_voices(opl);
  std::vector<std::int16_t> block(512);
  std::uint64_t rendered = 0;
  for (auto _ : state) {
    for (std::uint32_t done = 0; done < kRate;) {
      const std::uint32_t n = std::min<std::uint32_t>(512, kRate - done);
      opl.generate(std::span(block).first(n));
      benchmark::DoNotOptimize(block.data());
      done += n;
      rendered += n;
    }
  }
  // Audio seconds rendered per second of processor time.
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(rendered) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Opl2_NineVoices_OneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
