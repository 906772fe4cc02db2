#pragma once
// The command line of the game program: one run's choices, the parser with its usage errors,
// the usage text, --help and --version. Parsing runs before logging exists and writes only to
// the two streams it is given (standard output and standard error in the program).
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/render/framebuffer.hpp>

namespace vlk::app {

// The map screen's overlay button (until the window codes have their own table).
inline constexpr std::uint16_t kOverlayCode = 502;

struct Options {
  std::filesystem::path data;
  bool data_given = false;  // --data was given, also with an empty folder (--data=)
  std::vector<std::filesystem::path> import_sources;
  bool no_audio = false;
  bool no_videos = false;
  bool skip_registration = false;
  bool reset_settings = false;
  bool no_intro = false;
  bool editor = false;
  std::filesystem::path editor_folder;
  std::filesystem::path save_as;
  std::filesystem::path editor_script;
  std::optional<std::int32_t> ui_scale;  // percent; 0: automatic
  std::optional<bool> editor_expert;
  std::filesystem::path user_dir;
  std::string new_game;
  std::uint32_t load_slot = 0;  // 0: none
  std::uint32_t save_slot = 0;  // 0: none
  std::filesystem::path replay;
  std::optional<std::array<std::uint16_t, 3>> replay_at;  // year, month, day
  std::optional<std::int32_t> speed;
  std::filesystem::path shot;
  std::filesystem::path window_shot;
  std::filesystem::path game_script;
  std::vector<std::uint16_t> press;
  std::string shot_view;
  std::string press_window;
  std::uint64_t frames = 0;        // 0: no limit
  std::uint64_t bench_frames = 0;  // 0: no bench
  std::int32_t zoom = 0;           // 0: automatic
  std::optional<std::int32_t> fps;  // --fps; frame_rate() says what none means
  render::Size window{};  // 0 x 0: automatic
  bool fullscreen = false;
  bool classic = false;
  bool no_news_anims = false;
  bool headless = false;
  std::string log_level;
  std::filesystem::path log_file;
  std::filesystem::path crash_dir;
  // Set by the start, not by an option: why the user folder is not locked (a file system without
  // locks), shown to the player in the window; empty when it is locked.
  std::string unlocked;
};

// The frames a second the game's loop is held to (0: no limit): --fps when given, else 60 in a
// window and no limit with --headless, whose frames follow each other as fast as they run.
std::int32_t frame_rate(const Options& options) noexcept;

// The 85 lines of the usage text, each ended by a line feed.
std::string_view usage_text() noexcept;

// Whether the current argument args[index] is the option `name`: "name=value" gives the text
// after "=", "name" alone takes the next argument whatever it is (index moves to it), or sets
// `error` to "option <name> needs a value" when it is the last. Another character after the name
// means another option ("--window-shot" is not "--window").
bool take_option(std::string_view name, std::span<const std::string_view> args, std::size_t& index, std::string& value,
                 std::string& error);

// The whole text as a number of type T: decimal digits only, a single leading "-" for the
// signed types, leading zeros allowed, no sign "+" and no blanks; it must fit T.
template <typename T>
bool parse_number(std::string_view text, T& out) noexcept;

// Fills `options` from the arguments (without the program path). None: go on; 0: --help or
// --version answered; 2: a usage error was reported on `err`.
std::optional<int> parse(std::span<const std::string_view> args, Options& options, std::ostream& out,
                         std::ostream& err);

}  // namespace vlk::app
