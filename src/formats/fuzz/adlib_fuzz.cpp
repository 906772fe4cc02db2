// libFuzzer target: AdLib music files. The events of every track are listed, the sequencer runs
// a few thousand ticks (looping when bit 0 of the first byte is set) and a bounded number of
// samples is rendered through the chip emulator.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/formats/adlib_music.hpp>
#include <vlk/formats/error.hpp>

namespace {

constexpr int kTicks = 4000;
constexpr std::size_t kRenderedValues = 8192;  // stereo values: about a tenth of a second

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  const bool loop = (data[0] & 1) != 0;
  try {
    AdlibSong song = parse_adlib_music(std::span<const std::uint8_t>(data + 1, size - 1), "fuzz.adl");
    for (int t = 0; t < AdlibSong::kTracks; ++t) {
      if (song.has_track(t)) (void)song.events(t);
    }
    (void)song.duration_ticks();

    {
      AdlibSequencer sequencer(song, loop);
      const AdlibWrite ignore = [](std::uint8_t, std::uint8_t) {};
      sequencer.begin(ignore);
      for (int i = 0; i < kTicks && !sequencer.finished(); ++i) sequencer.tick(ignore);
    }

    AdlibPlayer player(std::move(song), loop);
    std::vector<std::int16_t> out(kRenderedValues);
    player.render(out);
  } catch (const FormatError&) {
  }
  return 0;
}
