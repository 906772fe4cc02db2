// The map editor's hand-over.
#include "shell/editor_mode.hpp"

#include <optional>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/preview_set.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/texts/keymap.hpp>

namespace vlk::app {

namespace fs = std::filesystem;

namespace {

// Reads the settings file afresh, changes one value and writes it back; logs `what` on failure.
template <typename Change>
void store(const fs::path& file, const char* what, Change change) {
  // Required by load_settings but not used: whether the file was there makes no difference to the
  // write. Reading again right before the change keeps values stored since the editor started, for
  // instance a new UI scale when the expert mode changes later.
  bool found = false;
  Settings settings = load_settings(file, found);
  change(settings);
  std::string error;
  // A failed write costs only the stored value. The editor goes on with the change, and the log
  // has the reason.
  if (!save_settings(file, settings, &error)) VLK_LOG_WARN("app", "{} not stored: {}", what, error);
}

}  // namespace

// Gathers graphics, settings and run choices and hands them to `entry`, whose result is the exit
// code. Without `data` the editor draws with the built-in set; without `back` it offers no return
// to the title.
int run_editor_mode(const Options& options, const UserDirs& dirs, platform::Window& window, LoadedData* data,
                    Language language, bool* back, const EditorEntry& entry) {
  editor_ui::EditorResources resources;
  // Declared out here because resources.graphics points into it: it has to live until `entry`
  // returns.
  std::optional<editor_ui::PreviewSet> preview;
  if (data != nullptr) {
    // Nothing can be drawn without this palette, so its absence ends the start with 1 before the
    // editor opens.
    const formats::Palette* palette = data->palette("PLT1.COL", 3);
    if (palette == nullptr) {
      VLK_LOG_FATAL("app", "palette PLT1.COL bank 3 is missing in {}", log::path_str(options.data));
      return 1;
    }
    resources.graphics = &data->graphics;
    resources.view_tables = data->tables;
    resources.tables = editor::tables_from_game(data->tables);
    resources.palette = *palette;
    std::string names;
    for (const MapEntry& map : data->game.maps) {
      resources.maps.push_back(editor_ui::KnownMap{formats::game_text_to_utf8(map.name), map.folder, map.edition});
      // The map names come from the data files, so the log gets them escaped, while the dialog's
      // list keeps the converted text.
      names += (names.empty() ? "" : ", ") + log::untrusted(resources.maps.back().name, 40);
    }
    VLK_LOG_INFO("app", "map editor with the game's graphics; the Open dialog offers {} maps of the data ({})",
                 resources.maps.size(), names);
  } else {
    VLK_LOG_INFO("app", "editor without --data: built-in preview graphics");
    preview = editor_ui::make_preview_set();
    resources.graphics = &preview->graphics;
    resources.view_tables = preview->tables;
    resources.palette = preview->palette;
    resources.preview = true;
  }
  // A headless run writes no settings or autosaves unless --user-dir names a folder for them, so
  // an automated run leaves the player's own folder alone.
  const bool persist = !options.headless || !options.user_dir.empty();
  bool found = false;
  const Settings settings = load_settings(dirs.config_file(), found);
  set_key_overrides(settings.key_overrides);

  const fs::path file = dirs.config_file();
  const bool scale_given = options.ui_scale.has_value();
  const bool expert_given = options.editor_expert.has_value();
  editor_ui::EditorConfig config;
  config.user_root = persist ? dirs.root : fs::path();
  config.lang = language == Language::de ? editor_ui::Lang::de : editor_ui::Lang::en;
  config.autosave = persist;
  // An option beats the stored setting for this run.
  config.ui_scale = scale_given ? *options.ui_scale : settings.editor_ui_scale;
  config.on_ui_scale_changed = [persist, file, scale_given](std::int32_t percent) {
    // With --ui-scale given, even a change made by hand in the editor is not stored, so the saved
    // scale survives the run unchanged. The expert mode below follows the same rule.
    if (!persist || scale_given) return;
    store(file, "UI scale", [percent](Settings& s) { s.editor_ui_scale = percent; });
  };
  config.dosbox_drive_c = fs::path(settings.editor_dosbox_drive_c);
  config.on_dosbox_drive_c_changed = [persist, file](const fs::path& folder) {
    if (!persist) return;
    store(file, "DOSBox drive C", [&folder](Settings& s) { s.editor_dosbox_drive_c = log::path_str(folder); });
  };
  config.expert = expert_given ? *options.editor_expert : settings.editor_expert;
  config.on_expert_changed = [persist, file, expert_given](bool on) {
    if (!persist || expert_given) return;
    store(file, "editor expert mode", [on](Settings& s) { s.editor_expert = on; });
  };
  config.can_return_to_title = back != nullptr;
  config.unlocked = options.unlocked;
  if (!config.unlocked.empty()) VLK_LOG_INFO("app", "shown in the editor's status area: the user folder is not locked");

  editor_ui::RunOptions run;
  run.open = options.editor_folder;
  run.save_as = options.save_as;
  run.script = options.editor_script;
  run.shot = options.shot;
  run.window_shot = options.window_shot;
  run.frames = options.frames;
  // 60 in a window and 0, no limit, when headless, unless --fps says otherwise.
  run.fps = frame_rate(options);
  run.headless = options.headless;
  run.closed_by_user = back;
  return entry(window, resources, config, run);
}

}  // namespace vlk::app
