// FLIC decoding speed: a 320x200 animation of byte-run key frames and byte-oriented deltas,
// decoded record by record with both chunk sets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <vlk/formats/flic.hpp>

namespace {

// Low byte first, the order FLIC files use; bits above the 16th are dropped.
void u16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  u16(out, v & 0xFFFF);
  u16(out, v >> 16);
}

// One frame holding one chunk. Both sizes count their own headers: a byte-run frame has 200 rows
// of 185 bytes, so 37000 bytes of data give a chunk size of 37006 and a record size of 37022.
std::vector<std::uint8_t> record(std::uint16_t type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> r;
  u32(r, static_cast<std::uint32_t>(16 + 6 + data.size()));
  u16(r, 0xF1FA);
  u16(r, 1);
  r.insert(r.end(), 8, 0);
  u32(r, static_cast<std::uint32_t>(6 + data.size()));
  u16(r, type);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// Rows of alternating fills and literal runs, as drawn pictures compress.
std::vector<std::uint8_t> byte_run_frame(unsigned seed) {
  std::vector<std::uint8_t> d;
  for (unsigned y = 0; y < 200; ++y) {
    d.push_back(16);  // packets of the row: eight fills and eight literals
    for (unsigned x = 0; x < 320; x += 40) {
      // A positive count repeats the one byte after it, a negative one copies that many literal
      // bytes; eight pairs of 20 + 20 fill the 320 columns exactly.
      d.push_back(20);
      d.push_back(static_cast<std::uint8_t>(seed + y));
      d.push_back(static_cast<std::uint8_t>(-20));
      for (unsigned i = 0; i < 20; ++i) d.push_back(static_cast<std::uint8_t>(x + i * seed + y));
    }
  }
  return d;
}

// Every second row changes in four short spans.
std::vector<std::uint8_t> delta_frame(unsigned seed) {
  std::vector<std::uint8_t> d;
  // First changed row, then the number of rows that follow; an unchanged row inside that range
  // still needs its zero packet count.
  u16(d, 0);
  u16(d, 200);
  for (unsigned y = 0; y < 200; ++y) {
    if (y % 2 != 0) {
      d.push_back(0);
      continue;
    }
    d.push_back(4);
    for (unsigned p = 0; p < 4; ++p) {
      // Skip 30 columns, then copy 16 literals: here a positive count means a copy, the reverse of
      // byte-run. The spans start at columns 30, 76, 122 and 168.
      d.push_back(30);
      d.push_back(16);
      for (unsigned i = 0; i < 16; ++i) d.push_back(static_cast<std::uint8_t>(seed * 3 + i + y));
    }
  }
  return d;
}

vlk::formats::Flic animation() {
  constexpr unsigned kFrames = 60;
  // Room for the header, which is copied in last because its first field is the finished file's
  // size.
  std::vector<std::uint8_t> file(128, 0);
  for (unsigned f = 0; f < kFrames; ++f) {
    // Frames 0, 10 and so on to 50 are key frames; the other 54 build on the picture before them.
    const auto r = f % 10 == 0 ? record(15, byte_run_frame(f)) : record(12, delta_frame(f));
    file.insert(file.end(), r.begin(), r.end());
  }
  std::vector<std::uint8_t> header;
  u32(header, static_cast<std::uint32_t>(file.size()));
  u16(header, 0xAF11);
  u16(header, kFrames);
  u16(header, 320);
  u16(header, 200);
  u16(header, 8);
  std::copy(header.begin(), header.end(), file.begin());
  return vlk::formats::read_flic(std::move(file), "bench.fli");
}

void BM_Flic_Decode320x200(benchmark::State& state) {
  const auto flic = animation();
  const auto set = static_cast<vlk::formats::FlicChunkSet>(state.range(0));
  for (auto _ : state) {
    // A new decoder for each pass, with the frames applied in order, so that the deltas follow key
    // frame 0.
    vlk::formats::FlicDecoder decoder(flic, set);
    for (std::size_t i = 0; i < flic.frames.size(); ++i) benchmark::DoNotOptimize(decoder.apply(i));
    benchmark::DoNotOptimize(decoder.pixels().data());
  }
  state.counters["frames"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(flic.frames.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Flic_Decode320x200)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
