// Reading and writing the files a player or modder exchanges with other tools, on fixtures that
// `bench_io --write-fixtures DIR` writes and bench/io_bench.sh compares with those tools:
//   map.rgba      the busy fixture map as the whole-map picture at scale 1 (4144 x 1280 RGBA)
//   rgba.png      4096 x 1280 of it as RGBA, indexed.png as 256 colours (PIL writes both, with
//                 zlib's compression and per-row filters, before the benchmarks run)
//   music.flac    ten minutes of CD audio (two tones and a little noise) at level 8
// The benchmarks read them from $VLK_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include <vlk/content/flac.hpp>
#include <vlk/content/image_export.hpp>
#include <vlk/content/png_decode.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/render/full_map.hpp>
#include <vlk/render/graphics_fixtures.hpp>

namespace {

namespace fs = std::filesystem;
namespace fx = vlk::render::fixtures;

// Raw RGBA bytes carry no size, so the writer of map.rgba and its reader must agree on these two:
// 4144 x 1280 pixels of 4 bytes make 21,217,280 bytes.
constexpr std::uint32_t kMapWidth = 4144;
constexpr std::uint32_t kMapHeight = 1280;

// With the variable unset, names resolve against the working directory. The JPG export writes its
// result there too, so the folder must be writable.
fs::path fixture(const char* name) {
  const char* dir = std::getenv("VLK_BENCH_DIR");
  return fs::path(dir != nullptr ? dir : ".") / name;
}

// The size is taken first, so the buffer is allocated once and filled by a single read; a missing
// file makes file_size throw.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(path)));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Interleaved stereo, 16 bits a sample, low byte first: 26,460,000 frames of 4 bytes are
// 105,840,000 bytes held in memory at once.
std::vector<std::uint8_t> ten_minutes_of_audio() {
  constexpr std::size_t kRate = 44100;
  constexpr std::size_t kFrames = kRate * 600;
  std::vector<std::uint8_t> bytes(kFrames * 4);
  // The fixed seed gives the same samples on every run, so sizes and times of the encoded file
  // stay comparable.
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    for (std::size_t c = 0; c < 2; ++c) {
      noise = noise * 1664525u + 1013904223u;
      // The first tone is 220 Hz on the left and 223 Hz on the right, so the channels differ. The
      // noise term spans -512 to 511, so the sum stays within about 15,512 of zero and fits 16
      // bits.
      const double v = 9000 * std::sin(2 * std::numbers::pi * (220.0 + 3.0 * static_cast<double>(c)) * t) +
                       6000 * std::sin(2 * std::numbers::pi * 331.0 * t) + static_cast<double>(noise >> 22) - 512;
      // Going through the unsigned type keeps the two's complement bits for the split below: -2
      // becomes 0xFFFE and is stored as FE FF.
      const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
      bytes[i * 4 + c * 2] = static_cast<std::uint8_t>(s & 0xFF);
      bytes[i * 4 + c * 2 + 1] = static_cast<std::uint8_t>(s >> 8);
    }
  }
  return bytes;
}

int write_fixtures(const fs::path& dir) {
  const vlk::render::MapGraphics graphics = fx::map_graphics();
  vlk::render::MapRenderer renderer(graphics, fx::render_tables());
  const auto image = vlk::render::render_full_map(renderer, fx::busy_map(), fx::palette(), {});
  // A picture of another size would still be written, but BM_JpgExport would then read its rows at
  // the wrong width, so it is refused here.
  if (!image || image->size.w != static_cast<int>(kMapWidth) || image->size.h != static_cast<int>(kMapHeight)) {
    std::cerr << "bench_io: the whole-map picture is not " << kMapWidth << " x " << kMapHeight << "\n";
    return 1;
  }
  vlk::formats::write_file(dir / "map.rgba", image->bytes);
  vlk::formats::write_file(dir / "music.flac", vlk::content::encode_flac(ten_minutes_of_audio(), 8));
  return 0;
}

void BM_JpgExport(benchmark::State& state) {
  const std::vector<std::uint8_t> rgba = read_bytes(fixture("map.rgba"));
  const fs::path out = fixture("export.jpg");
  for (auto _ : state) {
    if (!vlk::content::write_picture(out, vlk::content::ImageFormat::jpg, kMapWidth, kMapHeight, rgba)) {
      state.SkipWithError("export failed");
    }
  }
}
BENCHMARK(BM_JpgExport)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& state) {
  const std::vector<std::uint8_t> png = read_bytes(fixture(state.range(0) == 0 ? "rgba.png" : "indexed.png"));
  vlk::content::PngExpect expect;
  // This leaves room above the fixtures: 16,777,216 pixels allowed against 5,242,880 in a 4096 x
  // 1280 picture.
  expect.max_pixels = std::uint64_t{4096} * 4096;
  for (auto _ : state) {
    const vlk::content::DecodedPng decoded = vlk::content::decode_png(png, "bench.png", expect);
    // Both possible outputs are kept alive, since one loop serves the RGBA and the indexed file.
    benchmark::DoNotOptimize(decoded.rgba.data());
    benchmark::DoNotOptimize(decoded.image.pixels.data());
  }
}
BENCHMARK(BM_PngDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FlacDecode(benchmark::State& state) {
  const std::vector<std::uint8_t> flac = read_bytes(fixture("music.flac"));
  for (auto _ : state) {
    // The chunks are only counted, not stored, so the time is that of decoding as a stream.
    std::uint64_t bytes = 0;
    vlk::content::decode_flac_stream(flac, vlk::content::kNoFrameLimit,
                                     [&](std::span<const std::uint8_t> chunk) { bytes += chunk.size(); });
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_FlacDecode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Handled before the benchmark library sees the arguments, because the flag is not one of its
  // own.
  if (argc == 3 && std::strcmp(argv[1], "--write-fixtures") == 0) return write_fixtures(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
