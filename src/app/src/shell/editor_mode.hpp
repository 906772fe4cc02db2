#pragma once
// The hand-over from the game program to the map editor: resources from the loaded data or the
// editor's preview graphics, the editor's preferences from the settings with callbacks that store
// changes, and the command-line choices of the run.
#include <functional>

#include <vlk/app/user_data.hpp>
#include <vlk/editor_ui/shell/run.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/texts/texts.hpp>

#include "shell/command_line.hpp"
#include "shell/loaded_data.hpp"

namespace vlk::app {

using EditorEntry = std::function<int(platform::Window&, const editor_ui::EditorResources&,
                                      const editor_ui::EditorConfig&, const editor_ui::RunOptions&)>;

// Runs the editor; `data` may be null (preview graphics), `back` is given when the editor was
// opened from the title menu and receives whether the player went back to it. Returns 1 when the
// loaded data lack PLT1.COL bank 3, else the editor's result.
int run_editor_mode(const Options& options, const UserDirs& dirs, platform::Window& window, LoadedData* data,
                    Language language, bool* back, const EditorEntry& entry = editor_ui::run_editor);

}  // namespace vlk::app
