// libFuzzer target: settings files as players edit them by hand. Reading must take any bytes,
// and whatever it gives must lie within every member's range; written, read and written again it
// gives the same file. The key bindings it holds apply, and each chord text that parses prints
// back to a text of the same chord.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <vlk/app/user_data.hpp>
#include <vlk/core/log.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/texts/language_pack.hpp>

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    vlk::log::set_levels("off", nullptr);  // thousands of runs a second: no log lines
    auto p = std::filesystem::temp_directory_path() / ("velkor-settings-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::app;
  const auto file = folder() / "velkor.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  bool found = false;
  const Settings s = load_settings(file, found);
  if (s.speed < 0 || s.speed > 80 || s.zoom < 0 || s.zoom > 16) __builtin_trap();
  if (s.music_volume < 0 || s.music_volume > 100 || s.effects_volume < 0 || s.effects_volume > 100) __builtin_trap();
  if (s.extras.max_magnify < 1 || s.extras.max_magnify > 3) __builtin_trap();
  if (s.editor_ui_scale != 0 && (s.editor_ui_scale < 75 || s.editor_ui_scale > 250)) __builtin_trap();
  if (s.extras.classic_canvas) __builtin_trap();
  if (!s.language_pack.empty() && !is_language_pack_code(s.language_pack)) __builtin_trap();
  if (s.resolution.w != 0 && !fits_format(s.resolution, DisplayFormat::automatic)) __builtin_trap();
  set_key_overrides(s.key_overrides);
  for (const auto& [id, text] : s.key_overrides) {
    const auto chord = chord_from_text(text);
    if (chord && chord_from_text(chord_to_text(*chord)) != chord) __builtin_trap();
  }
  if (!found) return 0;
  // Written, read and written again, the file does not change.
  const auto once = folder() / "once.json";
  const auto twice = folder() / "twice.json";
  if (!save_settings(once, s)) __builtin_trap();
  bool found_again = false;
  if (!save_settings(twice, load_settings(once, found_again)) || !found_again) __builtin_trap();
  const auto text = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  if (text(once) != text(twice)) __builtin_trap();
  return 0;
}
