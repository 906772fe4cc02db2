// libFuzzer target: VELKOR.JSON texts. A sidecar that reads must write a text that reads back to
// the same text: nothing that the reader keeps may be lost or changed by a second round.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <vlk/formats/error.hpp>
#include <vlk/save/sidecar.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vlk::save::Sidecar;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const std::string first = Sidecar::from_json_text(text).to_json_text();
    const Sidecar again = Sidecar::from_json_text(first);
    if (again.to_json_text() != first || !again.problems.empty()) std::abort();
  } catch (const vlk::formats::FormatError&) {
  }
  return 0;
}
