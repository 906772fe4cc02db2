// libFuzzer target: the sound files of mods (the first byte picks WAV, Ogg Vorbis or FLAC, the
// rest is the file). A decoded sound is checked, measured and converted as a mod's sound is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include <vlk/content/edition.hpp>
#include <vlk/content/sound_file.hpp>
#include <vlk/formats/error.hpp>

// libvorbisfile 1.3.7 loses 8 bytes on one of its own error paths while opening a damaged
// stream (a plain C program with the same callbacks loses the same); its allocations are not
// counted as leaks here, so that the run goes on past it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::content;
  if (size < 1) return 0;
  const auto kind = static_cast<SoundFileKind>(data[0] % 3);
  try {
    vlk::formats::PcmSound sound = decode_sound_file(std::span<const std::uint8_t>(data + 1, size - 1), kind, "fuzz");
    if (sound.channels == 0 || sound.channels > 2) return 0;
    if (check_sound(sound)) return 0;
    const Loudness before = measure_loudness(sound);
    if (!(before.rms >= 0 && before.peak >= before.rms - 1e-9 && before.peak <= 1.0 + 1e-9)) std::abort();
    normalise_loudness(sound, 0.2);
    const vlk::formats::PcmSound cd = to_cd_format(sound);
    if (cd.sample_rate != 44100 || cd.channels != 2 || cd.samples.size() % 2 != 0) std::abort();
  } catch (const ContentError&) {
  } catch (const vlk::formats::FormatError&) {
  }
  return 0;
}
