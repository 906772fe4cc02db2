#pragma once
// The first-run import screen: the player collects sources of the DOS game (a CD in a drive, a
// disc or floppy image, an installed game folder), imports them in the background and starts the
// game, all in one full-window panel of the immediate-mode GUI.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/texts/texts.hpp>

namespace vlk::platform {
class Window;
}  // namespace vlk::platform

namespace vlk::app {

struct ImportScreenConfig {
  std::filesystem::path target;  // the data folder to import into
  Language language = Language::de;
  std::filesystem::path shot;    // a picture of frame max_frames; empty for none
  std::uint64_t max_frames = 0;  // 0: unlimited
  std::int32_t fps = 30;          // frames a second; 0: unpaced, as a headless run has no display
};

enum class ImportScreenResult : std::uint8_t { imported = 0, closed = 1 };

// Runs the screen on the window until the player starts the game after an import (imported),
// closes the window or the frame budget is used up (closed). A running import is cancelled and
// waited for before it returns. `shown`, when given, receives the language the screen ended in.
ImportScreenResult run_import_screen(platform::Window& window, const ImportScreenConfig& config,
                                     Language* shown = nullptr);

// The screen's rules as plain functions.
namespace import_screen {
// A typed or pasted path without the blanks, tabs and double quotes around it; none when nothing
// is left.
std::optional<std::filesystem::path> typed_source(std::string_view text);
// Appends the path unless it is empty or listed already; logs "import source added: {}".
bool add_source(std::vector<std::filesystem::path>& sources, const std::filesystem::path& path);
// The progress bar's label: "{:.0f} %  ({} / {} MB)".
std::string progress_label(std::uint64_t done, std::uint64_t total);
// done / total, or 0 without a total.
float progress_fraction(std::uint64_t done, std::uint64_t total) noexcept;
}  // namespace import_screen

}  // namespace vlk::app
