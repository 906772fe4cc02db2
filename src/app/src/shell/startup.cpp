// Start-up and exit of the game program.
#include "shell/startup.hpp"

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>

#include <vlk/app/app_icon.hpp>
#include <vlk/app/classic_restart.hpp>
#include <vlk/app/first_run.hpp>
#include <vlk/app/import_screen.hpp>
#include <vlk/content/edition.hpp>
#include <vlk/content/importer.hpp>
#include <vlk/core/crash.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log_file.hpp>
#include <vlk/core/version.hpp>
#include <vlk/editor_ui/shell/run.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/platform/restart.hpp>
#include <vlk/platform/frame_pacer.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/mods/mod_maps.hpp>
#include <vlk/mods/mod_setup.hpp>

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <variant>

#include "shell/editor_mode.hpp"
#include "shell/game.hpp"
#include "shell/loaded_data.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

// One line of the program's own on standard error; what it quotes (command-line words, paths,
// readers' errors) cannot drive the terminal.
void say(std::string_view text) {
  std::cerr << "velkor: " << log::untrusted(text, text.size()) << '\n' << std::flush;
}

// A log file that cannot be had (a folder, a pipe or a link in its place) costs the file log only:
// the program says so once and goes on.
// Whether the log file is one the player named (--log-file): a link, a FIFO that another program
// reads or /dev/stdout may be; the program's own one in the logs folder is a regular file there,
// never reached through a link.
bool g_named_log_file = false;

log::FileHandling log_file_handling() {
  log::FileHandling file;
  file.optional = true;
  file.named = g_named_log_file;
  file.problem = [](const std::string& problem) { say(problem); };
  return file;
}

std::string command_line_text(std::span<const std::string_view> args) {
  std::string text = "velkor";
  for (const std::string_view arg : args) {
    text += ' ';
    text += arg;
  }
  return text;
}

int exit_code(content::ImportStatus status) {
  switch (status) {
    case content::ImportStatus::ok: return 0;
    case content::ImportStatus::invalid_arguments: return 2;
    case content::ImportStatus::source_problem: return 3;
    default: return 1;
  }
}

// The crash report folder when neither --crash-dir nor the user folders name one: a private
// folder of this user below the shared temporary folder.
fs::path fallback_crash_dir() {
  std::string problem;
  const fs::path own = crash::private_temp_folder("Velkor", &problem);
  return own.empty() ? fs::path() : own / "crash";
}

}  // namespace

std::string unlocked_text(std::string_view reason) {
  return fmt::format("the user folder cannot be locked ({}); a second program on it would not be noticed", reason);
}

bool lock_user_folder(const fs::path& root, UserFolderLock& lock, std::string* unlocked) {
  try {
    files::make_folders(root);
  } catch (const files::FileError& e) {
    say(fmt::format("cannot create the folder {}: {}", root.string(), folder_failure_reason(e)));
    return false;
  }
  UserFolderLocking locking = UserFolderLocking::take(root);
  switch (locking.outcome) {
    case UserFolderLocking::Outcome::locked:
      if (!locking.notice.empty()) say(locking.notice);
      lock = std::move(locking.lock);
      return true;
    case UserFolderLocking::Outcome::in_use: say(user_folder_in_use_text(root, locking.holder)); return false;
    case UserFolderLocking::Outcome::refused: say("cannot lock the user folder: " + locking.reason); return false;
    case UserFolderLocking::Outcome::no_lock: break;
  }
  // A file system without locks: the one case that runs unlocked, said here, in the log and in the
  // window.
  const std::string text = unlocked_text(locking.reason);
  say(text);
  if (unlocked != nullptr) *unlocked = text;
  return true;
}

fs::path program_folder(const fs::path& own_file, std::string_view argv0) {
  if (!own_file.empty()) return own_file.parent_path();
  if (argv0.empty()) return {};
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(argv0), ec);
  return ec ? fs::path() : absolute.parent_path();
}

int run_unattended_import(const Options& options, const UserDirs& dirs) {
  // An empty --data= is passed on as it is, so that the importer refuses it rather than
  // filling a folder the player did not name.
  const fs::path target = options.data_given ? options.data : dirs.data;
  VLK_LOG_INFO("app", "{}: import of {} source(s) into {}", version_string(), options.import_sources.size(),
               log::path_str(target));
  const content::EditionDb db = content::EditionDb::builtin();
  content::ImportOptions import;
  import.sources = options.import_sources;
  import.target = target;
  import.audio = !options.no_audio;
  import.force = false;
  import.flac_level = 8;
  const content::ImportResult result = content::run_import(import, db);
  std::cout << result.to_json(true) << '\n' << std::flush;
  return exit_code(result.status);
}

int restart_in_classic(std::span<const std::string> own_args, const log::Config& log_config, const AfterGame& after,
                       bool headless, const RestartFn& restart) {
  const std::vector<std::string> args = classic_restart_arguments(own_args);
  std::string shown;
  for (const std::string& arg : args) shown += " " + platform::quote_windows_argument(arg);
  VLK_LOG_INFO("app", "restarting in Classic mode: velkor{}", log::untrusted(shown, 4096));
  log::shutdown();
  std::string error;
  if (restart(args, &error)) return 0;
  (void)log::init(log_config, nullptr, log_file_handling());
  VLK_LOG_ERROR("app", "restart in Classic mode failed: {}", error);
  say("restart in Classic mode failed: " + error);
  if (!headless) {
    const std::string text =
        after.language == Language::de
            ? "Velkor konnte nicht im klassischen Modus neu starten:\n\n" + error +
                  "\n\nStarten Sie Velkor über die Verknüpfung \"Velkor Classic\" oder mit --classic; KLASSISCH im "
                  "Titelmenü startet genau so neu."
            : "Velkor could not restart in Classic mode:\n\n" + error +
                  "\n\nStart Velkor with the \"Velkor Classic\" shortcut or with --classic; CLASSIC on the title menu "
                  "restarts exactly that way.";
    platform::show_error_box("Velkor", text);
  }
  return 1;
}

Language first_run_language(const UserDirs& dirs) {
  bool found = false;
  const Settings settings = load_settings(dirs.config_file(), found);
  if (settings.language) return *settings.language;
  return platform::preferred_language() == "de" ? Language::de : Language::en;
}

bool keep_first_run_language(Settings& settings, Language shown) {
  if (settings.language) return false;
  settings.language = shown;
  VLK_LOG_INFO("app", "language {} of the import screen kept for the game", language_code(shown));
  return true;
}

render::Rgba32Image window_icon(const std::function<render::Rgba32Image()>& make) {
  try {
    return make();
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "no window icon: {}", e.what());
    return {};
  }
}

namespace {

// The start-up error window: the message until Escape, a close or the end of the frame budget
// (0: none).
void show_error_screen(platform::Window& window, const std::string& message, std::uint64_t budget) {
  platform::FramePacer pacer(30);
  const render::Rgba32Image black{{1, 1}, {0, 0, 0, 255}, 4};
  const render::Presentation presentation{{1, 1}, {0, 0, 1, 1}, 1, false};
  for (std::uint64_t frame = 0; budget == 0 || frame < budget; ++frame) {
    bool end = false;
    while (const auto event = window.poll_event()) {
      if (std::holds_alternative<platform::QuitEvent>(*event)) end = true;
      if (const auto* key = std::get_if<platform::KeyEvent>(&*event); key != nullptr && key->down && key->keycode == 27) {
        end = true;
      }
    }
    if (end) return;
    window.begin_ui_frame();
    // The GUI's own units: on a screen of more than one pixel per point the window's pixel width
    // is wider than the GUI's display, and a window that wide would run past its right edge.
    const float width = std::max(200.0F, ImGui::GetIO().DisplaySize.x - 40.0F);
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    if (ImGui::Begin("Velkor cannot start", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse)) {
      ImGui::TextWrapped("%s", message.c_str());
      ImGui::Separator();
      ImGui::TextWrapped("Details are in the log. Press Esc or close the window to quit.");
    }
    ImGui::End();
    window.present(black, presentation);
    pacer.wait();
  }
}

}  // namespace

// The maps that the mods bring, after the game's own.
void add_mods(LoadedData& data, const fs::path& folder, const GameMods& mods) {
  const mods::LoadedMods* loaded = mods.loaded();
  if (loaded == nullptr || loaded->resolution().load_order.empty()) return;
  try {
    content::Vfs vfs;
    vfs.mount(std::make_shared<content::DataLayer>(folder, nullptr), content::kCosmeticContent | content::kGameContent);
    loaded->mount(vfs, content::kGameContent);
    const mods::ModMapScan scan = mods::find_mod_maps(vfs, &loaded->originals());
    add_mod_maps(data.game, scan, data.game.language);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("mods", "the maps of the mods cannot be read: {}", e.what());
  }
}

Options next_pass_options(Options options) {
  options.new_game.clear();
  options.no_intro = true;
  options.load_slot = 0;
  options.press.clear();
  options.press_window.clear();
  options.save_slot = 0;
  options.shot.clear();
  options.window_shot.clear();
  options.speed.reset();
  options.frames = 0;
  options.game_script.clear();
  options.shot_view.clear();
  options.unlocked.clear();  // said once, at the first pass
  return options;
}

int run_game(const Options& options, const UserDirs& dirs, bool user_dirs_in_use, const std::string& command_line,
             AfterGame& after, const GameStartHooks& hooks) {
  Options own = options;
  VLK_LOG_SCOPE("run_game", "data={} headless={} frames={}", log::path_str(own.data), own.headless, own.frames);
  VLK_LOG_INFO("app", "{} starting: {}", version_string(), log::untrusted(command_line, 4096));
  VLK_LOG_INFO("app", "player data folder {}{}", log::path_str(dirs.root), dirs.portable ? " (portable)" : "");
  const platform::Platform platform(platform::InitOptions{"velkor", own.headless});
  platform::WindowOptions window_options;
  window_options.title = "Velkor";
  window_options.size = own.window;
  window_options.resizable = true;
  window_options.fullscreen = own.fullscreen;
  // A headless run has no display to wait for: its frames run as fast as they can (and its
  // pacer has no rate). A bench run times the work of a present, not its wait.
  window_options.vsync = !own.headless && own.bench_frames == 0;
  window_options.imgui = true;
  window_options.icon = window_icon([] { return app_icon(); });
  platform::Window window(window_options);
  const EditorEntry editor = hooks.editor ? hooks.editor : EditorEntry(editor_ui::run_editor);

  if (own.data.empty() && user_dirs_in_use && has_imported_data(dirs.data)) {
    own.data = dirs.data;
    VLK_LOG_INFO("app", "imported game data in {}", log::path_str(own.data));
  }
  // The language of the first-run import screen, when it ran and imported a game.
  std::optional<Language> import_language;
  if (own.data.empty() && own.editor) {
    bool found = false;
    const Settings settings = load_settings(dirs.config_file(), found);
    return run_editor_mode(own, dirs, window, nullptr, settings.language.value_or(Language::de), nullptr, editor);
  }
  if (own.data.empty()) {
    if (own.headless && own.frames == 0) {
      say("no imported game in " + dirs.data.string() + " (use --data or --import)");
      return 1;
    }
    ImportScreenConfig screen;
    screen.target = dirs.data;
    screen.language = first_run_language(dirs);
    screen.shot = own.shot;
    screen.max_frames = own.frames;
    if (own.headless) screen.fps = 0;
    Language shown = screen.language;
    if (run_import_screen(window, screen, &shown) == ImportScreenResult::closed) return 0;
    import_language = shown;
    own.data = dirs.data;
  }

  std::unique_ptr<LoadedData> data;
  try {
    data = std::make_unique<LoadedData>(own.data, hooks.known);
  } catch (const std::exception& e) {
    VLK_LOG_FATAL("app", "game data in {} cannot be used: {}", log::path_str(own.data), e.what());
    say(e.what());
    if (!own.headless) show_error_screen(window, e.what(), own.frames);
    return 1;
  }

  bool found = false;
  Settings settings = load_settings(dirs.config_file(), found);
  // The first start writes the settings with the language below; a file without one is written
  // here, so that later starts keep it.
  if (import_language && keep_first_run_language(settings, *import_language) && found) {
    std::string error;
    if (!save_settings(dirs.config_file(), settings, &error)) VLK_LOG_WARN("app", "settings not saved: {}", error);
  }
  if (!found) {
    const render::Size display{platform.info().display_width, platform.info().display_height};
    (void)first_start(settings, data->game.dip_dat, own.headless, own.window.w > 0, display, dirs.config_file());
  }
  if (own.classic) {
    apply_classic_run(settings);
    VLK_LOG_INFO("app", "Classic: original rules, no mods");
  }
  if (own.zoom > 0) settings.zoom = own.zoom;
  if (own.fullscreen) settings.fullscreen = true;
  if (settings.fullscreen && !own.headless) window.set_fullscreen(true);
  const Language language = settings.language.value_or(data->game.language);
  // A run without a user folder of its own (headless, no --user-dir) writes nothing there.
  const auto mods = std::make_shared<const GameMods>(dirs.mods, std::string(language_code(language)), settings.mods,
                                                     user_dirs_in_use ? dirs.mod_hash_cache() : fs::path());
  add_mods(*data, own.data, *mods);
  data->art->set_text_language(language);
  data->art->apply_mods(mods.get());
  if (own.editor) return run_editor_mode(own, dirs, window, data.get(), language, nullptr, editor);

  const float ui_scale = window.ui_scale();
  Options later = own;
  bool first = true;
  while (true) {
    window.set_title("Velkor");
    window.set_ui_scale(ui_scale);
    auto game = std::make_unique<Game>(first ? own : later, *data, dirs, settings, mods);
    const int result = game->run(window);
    window.set_system_cursor_visible(true);
    if (result != 0) return result;
    if (game->classic_restart_requested()) {
      after.classic_restart = true;
      after.language = language;
      return 0;
    }
    if (!game->editor_requested()) return 0;
    VLK_LOG_INFO("app", "map editor from the title menu");
    bool back = false;
    const int code = run_editor_mode(own, dirs, window, data.get(), language, &back, editor);
    if (code != 0 || !back) return code;
    VLK_LOG_INFO("app", "map editor closed: back to the title screen");
    settings = load_settings(dirs.config_file(), found);
    if (own.classic) apply_classic_run(settings);
    settings.fullscreen = window.fullscreen();
    later = next_pass_options(later);
    first = false;
  }
}

int run(std::span<const std::string_view> args, std::span<const std::string> own_args, const fs::path& program_dir) {
  Options options;
  if (const auto code = parse(args, options, std::cout, std::cerr)) return *code;

  const UserDirs dirs = resolve_user_dirs(options.user_dir, program_dir);
  const bool user_dirs_in_use = !options.headless || !options.user_dir.empty();
  // One game or editor at a time on the user folder: a second one stops before it touches it.
  UserFolderLock folder_lock;
  if (user_dirs_in_use && !lock_user_folder(dirs.root, folder_lock, &options.unlocked)) return 1;
  if (user_dirs_in_use) {
    std::string error;
    if (!ensure_user_dirs(dirs, &error)) {
      say(error);
      return 1;
    }
  }
  std::string spec_error;
  if (!log::parse_level_spec(options.log_level, &spec_error)) {
    say("--log-level: " + spec_error);
    return 2;
  }
  log::Config log_config;
  log_config.levels = options.log_level;
  // A headless run writes no log file of its own (the console has the log); --log-file asks for one.
  log_config.file = !options.log_file.empty() ? options.log_file
                    : !options.headless       ? dirs.logs / "velkor.log"
                                              : fs::path();
  // A log file that cannot be had (a folder, a pipe or a link in its place) costs the file log
  // only; the program says so once and goes on.
  log_config.console = true;
  log_config.recent_capacity = 256;
  log_config.recent_level = log::Level::debug;
  log_config.read_env = true;
  g_named_log_file = !options.log_file.empty();
  if (std::string problem; !log::init(log_config, &problem, log_file_handling())) {
    say(problem);
    return 1;
  }
  const std::string command_line = command_line_text(args);
  if (!options.unlocked.empty()) VLK_LOG_WARN("app", "{}", options.unlocked);
  crash::Options crash_options;
  crash_options.report_dir = !options.crash_dir.empty() ? options.crash_dir
                             : user_dirs_in_use         ? dirs.crash
                                                        : fallback_crash_dir();
  // A report names the program and its command line, then the running editor's state and the
  // running game's mods (both empty while there is none).
  crash_options.app_info = [command_line] {
    crash::AppInfo info{{"app", "velkor"}, {"command line", command_line}};
    for (auto& entry : editor_ui::crash_info()) info.push_back(std::move(entry));
    for (auto& entry : mods_crash_info()) info.push_back(std::move(entry));
    return info;
  };
  crash_options.minidump = true;
  (void)crash::install(crash_options, nullptr);

  if (options.reset_settings && user_dirs_in_use) {
    std::string failure;
    const fs::path backup = backup_and_reset_settings(dirs.config_file(), {}, &failure);
    if (!backup.empty()) say("settings backed up to " + backup.string());
    // A reset that did not happen ends the start: the player asked for the defaults.
    if (!failure.empty()) {
      say(failure);
      log::shutdown();
      return 1;
    }
  }

  int code = 0;
  AfterGame after;
  try {
    if (!options.import_sources.empty()) {
      code = run_unattended_import(options, dirs);
    } else {
      code = run_game(options, dirs, user_dirs_in_use, command_line, after);
      if (after.classic_restart) {
        code = restart_in_classic(own_args, log_config, after, options.headless,
                                  [](std::span<const std::string> a, std::string* e) { return platform::restart_self(a, e); });
      }
    }
  } catch (const std::exception& e) {
    VLK_LOG_FATAL("app", "velkor failed: {}", e.what());
    say(e.what());
    code = 1;
  }
  log::shutdown();
  return code;
}

}  // namespace vlk::app
