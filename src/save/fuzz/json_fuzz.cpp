// libFuzzer target: JSON texts parsed and, when they parse, written in both forms and parsed
// again; the second reading must give the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <vlk/formats/error.hpp>
#include <vlk/save/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vlk::save::Json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const Json value = Json::parse(text);
    if (!(Json::parse(value.dump(false)) == value) || !(Json::parse(value.dump(true)) == value)) std::abort();
  } catch (const vlk::formats::FormatError&) {
  }
  return 0;
}
