// libFuzzer target: MUX videos; the sound is extracted and every frame decoded in order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/mux.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  try {
    const MuxFile file = read_mux(std::vector<std::uint8_t>(data, data + size), "fuzz.mux");
    (void)mux_audio(file);
    MuxDecoder decoder(file);
    while (decoder.next_frame()) {
    }
  } catch (const FormatError&) {
  }
  return 0;
}
