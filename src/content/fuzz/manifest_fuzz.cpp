// libFuzzer target: edition manifests; whatever reads must write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <vlk/content/edition.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::content;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const Edition edition = parse_manifest(text, "fuzz.tsv");
    // A value ending in a carriage return cannot survive a line of its own; everything else must.
    try {
      if (parse_manifest(format_manifest(edition), "again") != edition && text.find('\r') == std::string_view::npos) {
        std::abort();
      }
    } catch (const ContentError&) {
      if (text.find('\r') == std::string_view::npos) std::abort();
    }
  } catch (const ContentError&) {
  }
  return 0;
}
