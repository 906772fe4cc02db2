// libFuzzer target: cue sheets and CloneCD control files. Data files come from an opener that
// hands out zero-filled memory of a size taken from the name, so no file is touched.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <vlk/formats/disc_image.hpp>

#include "read_tracks.hpp"

namespace {

std::shared_ptr<const vlk::formats::ByteSource> sized(const std::string& name) {
  std::size_t sectors = 0;
  for (const char c : name) sectors = (sectors * 31 + static_cast<unsigned char>(c)) % 100;
  const std::size_t stride = name.size() % 2 == 0 ? 2352 : 2048;
  return std::make_shared<vlk::formats::MemorySource>(name, std::vector<std::uint8_t>(sectors * stride));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    DiscImage image = (data[0] & 1) == 0
                          ? read_cue(text, "fuzz/sheet.cue", [](const std::filesystem::path& p) { return sized(p.string()); })
                          : read_ccd(text, "fuzz.ccd", sized("fuzz.img"));
    vlk::formats::fuzz::read_first_sectors(image);
  } catch (const FormatError&) {
  }
  return 0;
}
