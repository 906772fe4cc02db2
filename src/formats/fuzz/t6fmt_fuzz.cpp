// libFuzzer target: the window table T6.FMT.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/formats/texts.hpp>

// Parses the input and traps unless the windows' records add up to record_count(), so windows of 2
// and 3 records need 5; a FormatError is a normal rejection.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  try {
    const T6Fmt fmt = read_t6fmt(MemorySource("T6.FMT", std::vector<std::uint8_t>(data, data + size)));
    std::size_t records = 0;
    for (const FmtWindow& window : fmt.windows()) records += window.records.size();
    if (records != fmt.record_count()) __builtin_trap();
  } catch (const FormatError&) {
  }
  return 0;
}
