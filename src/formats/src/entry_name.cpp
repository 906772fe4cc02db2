#include <vlk/formats/entry_name.hpp>

#include <vlk/core/log.hpp>

namespace vlk::formats {

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

std::string printable_name(std::string_view name) {
  // Names of directories are short; the limit only guards against absurd ones.
  return vlk::log::untrusted(name, 4096);
}

}  // namespace vlk::formats
