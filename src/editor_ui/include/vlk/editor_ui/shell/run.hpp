#pragma once
// The map editor's entry point and frame loop on the program's window.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <vlk/editor_ui/shell/shell.hpp>

namespace vlk::platform {
class Window;
}

namespace vlk::editor_ui {

// What one editor run does, mostly from the command line.
struct RunOptions {
  std::filesystem::path open;         // empty: a new blank map
  std::filesystem::path save_as;      // saved there after the loop when set
  std::filesystem::path script;       // an editor script
  std::filesystem::path shot;         // the map picture of the last frame, as PNG
  std::filesystem::path window_shot;  // the whole window of the last frame (needs `frames`)
  std::uint64_t frames = 0;           // 0: no limit
  std::int32_t fps = 0;               // 0 or less: no pacing
  bool headless = false;
  bool* closed_by_user = nullptr;     // set when the loop ends: the user asked for the title screen
};

// Runs the editor until the user quits, the window closes, the script ends or the frame limit
// is reached; 0 when everything requested succeeded, else 1. Exceptions pass through after the
// shell is gone.
int run_editor(platform::Window& window, const EditorResources& res, const EditorConfig& config,
               const RunOptions& options);

// The running editor's entries for a crash report; empty while no editor runs.
std::vector<std::pair<std::string, std::string>> crash_info();

}  // namespace vlk::editor_ui
