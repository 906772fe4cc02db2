// The whole-map picture of the busy fixture map: at scale 1, and at scale 3 on the HD canvas with
// an HD sprite set that holds no art (every sprite drawn enlarged from the game's own).
//
// BM_FullMap_Scale3Png is what `map render --full --scale 3` does: the picture drawn and written
// as a PNG file (below $TMPDIR), /1 by the writer, /0 by the writer as it was before it streamed
// its rows through zlib's checksums (byte-by-byte CRC-32 and Adler-32, the raw rows, the zlib
// stream and the file each built whole in memory), kept here as the reference. Both files must
// be the same bytes. The `peak_mib` counter is the process's peak memory: run one case alone
// (bench/io_bench.sh does) for a figure that belongs to it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <vlk/formats/png.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/render/full_map.hpp>
#include <vlk/render/graphics_fixtures.hpp>

namespace {

namespace fx = vlk::render::fixtures;

std::optional<vlk::render::Rgba32Image> draw(std::int32_t scale) {
  const vlk::render::MapGraphics graphics = fx::map_graphics();
  vlk::render::MapRenderer renderer(graphics, fx::render_tables());
  const vlk::world::MapData map = fx::busy_map();
  const vlk::formats::Palette palette = fx::palette();
  const vlk::render::HdSpriteSet no_art{scale, {}, nullptr};
  vlk::render::FullMapOptions options;
  if (scale != 1) {
    options.hd = &no_art;
    options.scale = scale;
  }
  return vlk::render::render_full_map(renderer, map, palette, options);
}

void picture(benchmark::State& state, std::int32_t scale) {
  for (auto _ : state) {
    auto image = draw(scale);
    benchmark::DoNotOptimize(image->bytes.data());
  }
}

void BM_FullMap_Scale1(benchmark::State& state) { picture(state, 1); }
void BM_FullMap_Scale3NoArt(benchmark::State& state) { picture(state, 3); }

// ---- the PNG writer before (the reference) ----

std::uint32_t crc32_before(const std::vector<std::uint8_t>& data, std::size_t from) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = ~0u;
  for (std::size_t i = from; i < data.size(); ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return ~c;
}

void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void chunk_before(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32_before(out, type_at));
}

void write_png_before(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      const std::vector<std::uint8_t>& rgba) {
  const std::size_t row = std::size_t{width} * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve(rgba.size() + height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
               rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  std::vector<std::uint8_t> stream{0x78, 0x01};
  stream.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    stream.push_back(pos + n == raw.size() ? 1 : 0);
    stream.insert(stream.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                 static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    stream.insert(stream.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                  raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::size_t at = 0; at < raw.size(); at += 5552) {
    for (std::size_t i = at; i < std::min(raw.size(), at + 5552); ++i) {
      a += raw[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  be32(stream, b << 16 | a);
  raw = {};
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.reserve(stream.size() + 1024);
  std::vector<std::uint8_t> ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk_before(out, "IHDR", ihdr);
  chunk_before(out, "IDAT", stream);
  chunk_before(out, "IEND", {});
  vlk::formats::write_file(path, out);
}

std::filesystem::path temp_png(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : "/tmp") / name;
}

std::vector<char> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_FullMap_Scale3Png(benchmark::State& state) {
  const bool now = state.range(0) == 1;
  const auto path = temp_png(now ? "velkor-bench-map-now.png" : "velkor-bench-map-before.png");
  std::uint64_t rgba_bytes = 0;
  for (auto _ : state) {
    const auto image = draw(3);
    const auto w = static_cast<std::uint32_t>(image->size.w);
    const auto h = static_cast<std::uint32_t>(image->size.h);
    rgba_bytes = image->bytes.size();
    if (now) {
      vlk::formats::write_png_rgba(path, w, h, image->bytes);
    } else {
      write_png_before(path, w, h, image->bytes);
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["rgba_mib"] = static_cast<double>(rgba_bytes) / 1048576.0;
  // The other case's file, where an earlier run left one, must hold the same bytes.
  const auto other = temp_png(now ? "velkor-bench-map-before.png" : "velkor-bench-map-now.png");
  if (std::filesystem::exists(other) && file_bytes(other) != file_bytes(path)) {
    state.SkipWithError("the writers' files differ");
  }
}

}  // namespace

BENCHMARK(BM_FullMap_Scale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullMap_Scale3NoArt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullMap_Scale3Png)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
