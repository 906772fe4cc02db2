#pragma once
// What the game program keeps for one player: the user folder with its sub-folders, the
// persistent settings record, the settings file `velkor.json`, the first start from the DOS
// game's DIP.DAT and the monitor size, the Classic run and the fixes profile.
//
// Reading settings never fails: every unusable value falls back to its default and is logged in
// module "app". Writing reports failure by its result and keeps the earlier file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vlk/app/audio/music_source.hpp>
#include <vlk/app/display_settings.hpp>
#include <vlk/content/image_export.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::files {
class FileError;
}  // namespace vlk::files

namespace vlk::app {

// ---------------------------------------------------------------------------------------------
// User folders

struct UserDirs {
  std::filesystem::path root;
  std::filesystem::path saves;
  std::filesystem::path logs;
  std::filesystem::path crash;
  std::filesystem::path mods;
  std::filesystem::path languages;
  std::filesystem::path data;  // the default imported-data folder
  bool portable = false;       // chosen beside the program (portable mode or the last resort)

  std::filesystem::path config_file() const { return root / "velkor.json"; }
  // The hashes of the mod packages kept between runs, so that unchanged packages are not read.
  std::filesystem::path mod_hash_cache() const { return root / "mod-hashes.txt"; }
  // saves/SAV{:02}, saves/AUTO{:02}, saves/QUICK; n is not checked. A slot is found whatever
  // the case of its letters (saves/sav01 is slot 1; the name as given wins where both are there),
  // so that it is read and written where it lies; the name as given where there is none.
  std::filesystem::path slot_folder(unsigned n) const;
  std::filesystem::path autosave_folder(unsigned n) const;
  std::filesystem::path quick_folder() const;
  // Below the root, not below saves.
  std::filesystem::path replays_folder() const { return root / "replays"; }
};

// The folders below `root`; touches no file.
UserDirs user_dirs_at(const std::filesystem::path& root, bool portable);
// The user folder, first rule that applies: the override (the --user-dir option) as given;
// userdata beside the program when anything named portable.txt lies there; Velkor in
// XDG_DATA_HOME; .local/share/Velkor in HOME; else userdata beside the program with a warning
// (the relative "userdata" when the program folder is empty). Empty variables count as unset.
UserDirs resolve_user_dirs(const std::filesystem::path& override_folder, const std::filesystem::path& program_folder);
// Creates root, saves, logs, crash, mods and languages (not data and not the replays folder). A
// missing crash folder is made for the user alone (0700), as the crash handler makes it: its
// reports hold command lines and paths. Stops at the first failure with "cannot create the folder
// {}: {}" (the reason as folder_failure_reason gives it) in *error; folders made before it stay.
bool ensure_user_dirs(const UserDirs& dirs, std::string* error = nullptr);
// Why a folder could not be made, from the file layer's error: where a symbolic link to nothing
// stands in the folder's place "it is a symbolic link to nothing (<target>); remove the link or
// make the folder it leads to", where one stands in the place of a folder above it the same with
// the link's path for "it"; else the error's reason.
std::string folder_failure_reason(const files::FileError& error);

// ---------------------------------------------------------------------------------------------
// Settings record

enum class WheelMode : std::uint8_t { zoom = 0, scroll = 1 };
enum class PictureMode : std::uint8_t { classic_bmp = 0, bmp = 1, png = 2, jpg = 3 };
enum class AutosaveMode : std::uint8_t { off = 0, monthly = 1, quarterly = 2 };
enum class FixesProfile : std::uint8_t { custom = 0, all = 1, none = 2 };

// "off", "monthly", "quarterly"; "custom", "all", "none". A value outside gives the first name.
std::string_view autosave_mode_name(AutosaveMode mode) noexcept;
std::string_view fixes_profile_name(FixesProfile profile) noexcept;

// The Modern extras. The six marked "rule extra" belong to the rule pages and are stored in the
// file's "rule_extras"; the others belong to the options window.
struct Extras {
  bool classic_canvas = false;  // chosen per run, never stored
  bool smooth_scrolling = false;
  bool edge_scrolling = false;
  WheelMode wheel = WheelMode::zoom;
  std::int32_t max_magnify = 3;  // 1 .. 3
  bool drag_scrolling = false;
  bool build_over = false;         // rule extra
  bool sp_build_over = false;      // rule extra
  bool auto_connect = false;       // rule extra
  bool station_rails = false;      // rule extra
  bool reserve_buildings = false;  // rule extra
  bool ghost_preview = true;
  bool project_map = false;  // rule extra
  bool one_click_messages = true;
  bool right_click_closes_menu = true;
  bool better_menus = true;
  bool auto_pause_messages = false;
  bool colour_blind = false;
  bool larger_text = false;
  content::ImageFormat picture_format = content::ImageFormat::bmp;  // with better_pictures
  bool better_pictures = false;
  bool operator==(const Extras&) const = default;
};

// `classic_bmp` without better pictures, else the picture format's mode.
PictureMode picture_mode(const Extras& extras) noexcept;
// Better pictures for every mode but `classic_bmp`; the format png, jpg or else bmp.
void set_picture_mode(Extras& extras, PictureMode mode) noexcept;

// A mod setting's value: bool, integer or text (the index matches the setting's kind).
using ModSettingValue = std::variant<bool, std::int64_t, std::string>;

struct ModChoices {
  // The enabled mods in the player's order. Absent: no choice stored, the mod loader decides;
  // an empty list: no mod at all.
  std::optional<std::vector<std::string>> enabled;
  // The player's values of mod settings: mod id -> setting key -> value.
  std::map<std::string, std::map<std::string, ModSettingValue>> defaults;
  bool operator==(const ModChoices&) const = default;
};

struct Settings {
  std::optional<Language> language;  // absent: the language of the imported game
  bool messages = true;
  bool hour12 = false;
  bool day_night = true;
  bool quick_menu = false;
  std::int32_t speed = 80;  // 0 .. 80
  bool fullscreen = false;
  DisplayFormat display_format = DisplayFormat::automatic;
  render::Size resolution{};          // 0 x 0: automatic
  std::int32_t editor_ui_scale = 0;   // 75 .. 250 percent; 0: automatic
  std::string editor_dosbox_drive_c;  // the folder's path text
  bool editor_expert = false;
  std::int32_t zoom = 0;  // 0 .. 16; 0: the largest that fits
  Extras extras;
  ModChoices mods;
  std::map<std::string, std::string> key_overrides;  // action id -> chord text
  sim::RuleOptions rules;                            // for the next new game
  FixesProfile fixes_profile = FixesProfile::custom;
  std::int32_t music_volume = 100;    // 0 .. 100
  std::int32_t effects_volume = 100;  // 0 .. 100
  bool news_videos = true;
  bool mux_videos = true;
  bool mouse_confine = false;
  AutosaveMode autosave = AutosaveMode::off;
  std::string language_pack;  // a pack's name (its language code), never a path; empty: none
  bool record_replays = true;
  audio::MusicSource music_source = audio::MusicSource::automatic;
  bool operator==(const Settings&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Settings file

// A settings file above this size is not read.
inline constexpr std::uint64_t kSettingsSizeLimit = 33554432;

// The settings file is the one file of the user folder that may be a link the player made
// (settings kept elsewhere): a link that leads to a regular file, or to a name where nothing lies
// yet, is followed; the file at its end is read there, replaced whole beside itself and moved
// aside there, and the link stays. A link that leads to anything else is itself what lies in the
// settings file's place.

// Reads the settings file: a regular file of at most kSettingsSizeLimit bytes, opened without
// waiting. `found` becomes true only when the file was read and holds a JSON object (however many
// of its values were unusable); false means a first start.
Settings load_settings(const std::filesystem::path& file, bool& found);
// Writes the whole file (pretty JSON) through a temporary file, so a failed write keeps the
// earlier file. A file the player made read-only is left alone (a warning, false). A file that is
// there but cannot be used (malformed, not a regular file) is first kept under the back-up name
// of backup_and_reset_settings (copied, or moved aside when it is no regular file), and the log
// says where; when that fails (a full disk), the log gives the system's reason, no partial
// back-up is left, the file is not replaced, and while it stays unchanged later calls do not try
// the back-up again. False on failure, with the failure in *error: a text that ends in the reason
// after its last ": " ("read-only", "unreadable, not backed up" or the system's reason).
bool save_settings(const std::filesystem::path& file, const Settings& settings, std::string* error = nullptr);
// The two halves of save_settings, for a write made off the frame: the file's text for the
// settings, made where the settings are, and its write, which touches only the file system.
std::string settings_text(const Settings& settings);
bool write_settings_text(const std::filesystem::path& file, std::string_view text, std::string* error = nullptr);
// For --reset-settings: moves the file to "<file>.bak-<stamp>" (or "<file>.bak-<stamp>-2", -3
// ... when taken) and returns the back-up's path. A back-up never replaces anything, not even
// what appears under the chosen name meanwhile (the next name is taken then). Something else in
// the file's place (a folder, a pipe, a link to neither) is moved aside whole the same way. An
// empty path when there was no file, and when the back-up failed: then the settings stay as they
// are and *error (when given) says why. An empty stamp means the local time as yyyymmdd-hhmmss.
std::filesystem::path backup_and_reset_settings(const std::filesystem::path& file, std::string_view stamp = {},
                                                std::string* error = nullptr);

// ---------------------------------------------------------------------------------------------
// First start, Classic run and fixes profile

// The four choices of the DOS game's option file DIP.DAT.
struct DipOptions {
  bool messages = true;
  bool quick_menu = false;
  bool hour12 = false;
  bool day_night = true;
  bool operator==(const DipOptions&) const = default;
};

// The first 16 bytes of DIP.DAT as eight little-endian words; none when fewer can be read.
std::optional<DipOptions> read_dip_dat(const std::filesystem::path& path);

// The whole-number zoom of the first start for a monitor: 1 up to 809 lines, else (h + 270) / 540
// lowered while a step would be narrower than 640 or lower than 480.
std::int32_t best_fit_zoom(std::int32_t width, std::int32_t height) noexcept;

// The first start, after load_settings found no usable file: takes DIP.DAT's choices, and, unless
// the run is headless, has a fixed window size or the monitor size is unknown (width 0), turns on
// borderless fullscreen with the best-fit zoom and writes the settings file. Returns whether the
// file was written; a failed write is logged and the next start is again a first start.
bool first_start(Settings& settings, const std::filesystem::path& dip_dat, bool headless, bool window_given,
                 render::Size display, const std::filesystem::path& settings_file);

// A Classic run: the Classic canvas with the DOS game's presentation, the DOS game's rules, the
// fixes profile none and no mods at all. Everything else is kept.
void apply_classic_run(Settings& settings);
// The presentation part only: the Classic canvas, the presentation extras off, bmp pictures.
void apply_classic_run(Extras& extras);
// Before settings are stored during a Classic run: copies back from the stored record every
// member that a Classic run changes, so that the Classic overrides are never stored.
void keep_stored_classic_choice(Settings& to_store, const Settings& stored);
// The ten presentation members of the Extras.
void keep_stored_classic_choice(Extras& to_store, const Extras& stored);

// Forces every fix switch on (`all`) or off (`none`); `custom` changes nothing. Returns how many
// fixes changed and appends their ids to *changed.
std::size_t apply_fixes_profile(sim::RuleOptions& rules, FixesProfile profile, std::vector<std::string>* changed = nullptr);

}  // namespace vlk::app
