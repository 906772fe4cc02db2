// libFuzzer target: video list files of the game data. Any bytes give a list of names, each one
// line's text without the white space around it, upper-cased, never empty and never holding a
// line end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <vlk/app/video_player.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t total = 0;
  for (const std::string& name : vlk::app::parse_video_list(text)) {
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    const char first = name.front();
    const char last = name.back();
    if (first == ' ' || first == '\t' || last == ' ' || last == '\t') __builtin_trap();
    for (const char c : name) {
      if (c >= 'a' && c <= 'z') __builtin_trap();
    }
    total += name.size();
  }
  if (total > size) __builtin_trap();
  return 0;
}
