// The entry point of the sound and video benchmarks.
//   bench_media [benchmark options]         runs the benchmarks
//   bench_media --write-flic FILE [FRAMES]  writes the animation the FLIC benchmark decodes
//                                           (60 records unless FRAMES says otherwise), for
//                                           timing other decoders on the same file
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>

#include <vlk/formats/media_fixtures.hpp>

namespace {

int write_flic(const char* path, std::string_view frames_text) {
  unsigned frames = 0;
  const auto [end, error] = std::from_chars(frames_text.data(), frames_text.data() + frames_text.size(), frames);
  if (error != std::errc{} || end != frames_text.data() + frames_text.size() || frames < 1 || frames > 65535) {
    std::fprintf(stderr, "frame count %.*s is not a number in 1..65535\n", static_cast<int>(frames_text.size()),
                 frames_text.data());
    return 2;
  }
  const auto bytes = vlk::formats::fixtures::flic_animation(frames);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--write-flic") {
    if (argc < 3 || argc > 4) {
      std::fprintf(stderr, "usage: %s --write-flic FILE [FRAMES]\n", argv[0]);
      return 2;
    }
    return write_flic(argv[2], argc == 4 ? argv[3] : "60");
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
