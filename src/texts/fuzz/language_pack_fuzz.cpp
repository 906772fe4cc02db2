// libFuzzer target: language pack files as players and translators write them. The parser must
// take any bytes; what it accepts is game text (ASCII and the umlaut codes) within the limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vlk/texts/language_pack.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::app;
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const LanguagePack pack = parse_language_pack(contents, "fz");
  if (pack.name.size() > kPackNameBytes) __builtin_trap();
  if (pack.texts.size() > kTextCount || pack.errors() > pack.issues.size()) __builtin_trap();
  for (const auto& [id, text] : pack.texts) {
    if (static_cast<std::size_t>(id) >= kTextCount || text.empty()) __builtin_trap();
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x80) __builtin_trap();
    }
  }
  return 0;
}
