// libFuzzer target: RIFF WAVE files. A sound that was read must come back unchanged after being
// written as 16-bit PCM and read again.
#include <cstddef>
#include <cstdint>
#include <span>

#include <vlk/formats/error.hpp>
#include <vlk/formats/wav.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  PcmSound sound;
  try {
    sound = read_wav(std::span<const std::uint8_t>(data, size), "fuzz.wav");
  } catch (const FormatError&) {
    return 0;
  }
  if (read_wav(encode_wav(sound), "written.wav") != sound) __builtin_trap();
  return 0;
}
