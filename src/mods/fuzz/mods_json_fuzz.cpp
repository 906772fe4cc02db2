// libFuzzer target: texts through the mods' strict JSON reader and, as a manifest, through the
// validator; excerpts of what parses are written at several budgets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <vlk/mods/json_value.hpp>
#include <vlk/mods/manifest.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = vlk::mods::parse_json(text);
  if (parsed.value.has_value() == !parsed.error.empty()) std::abort();
  if (parsed.value) {
    for (const std::size_t budget : {std::size_t{0}, std::size_t{7}, std::size_t{80}}) {
      if (vlk::mods::json_excerpt(*parsed.value, budget).size() > budget + 3) std::abort();
    }
  }
  const auto manifest = vlk::mods::parse_manifest(text);
  if (manifest.ok() == !manifest.errors.empty()) std::abort();
  for (const auto& e : manifest.errors) (void)e.to_string();
  return 0;
}
