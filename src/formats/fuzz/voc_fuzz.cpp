// libFuzzer target: Creative Voice Files.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/voc.hpp>

// Parses a copy of the input and drops the result; a FormatError is a normal rejection, other
// exceptions escape.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  try {
    (void)read_voc(MemorySource("fuzz.voc", std::vector<std::uint8_t>(data, data + size)));
  } catch (const FormatError&) {
  }
  return 0;
}
