// The game program's command line.
#include "shell/command_line.hpp"

#include <charconv>
#include <limits>
#include <type_traits>
#include <utility>

#include <vlk/app/display_settings.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>
#include <vlk/editor_ui/ui_scale.hpp>

namespace vlk::app {
namespace {

// Turns the program's arguments into an Options value or an exit code. parse walks the list once
// from left to right: fixed answers and flags come first, then a bare --editor, and the rest goes
// through take_option, which finds the value, and store_value, which checks and stores it. Rules
// that join several options wait in cross_check until the whole list is read, so they do not
// depend on the order of the arguments. The first error ends the parse with 2. Whatever was stored
// before it stays in the caller's Options, so these count only when parse returns no code.
constexpr std::string_view kUsage = R"USAGE(usage: velkor [--data <folder>] [options]
       velkor --import <source> [--import <source> ...] [--data <folder>] [--no-audio]
       velkor --editor [folder] [--data <folder>] [options]
       velkor --version | --help

The game on your own original data: title screen, System menu (Neues Spiel, Spiel laden/sichern, Optionen,
Spieltakt, Pause, Beenden, Extras), map screen with the simulation, bank and balance-sheet windows.
Mouse and keys like the original (right click = Esc, Right Shift + arrows scroll, Alt-1..9 / Alt-S);
Modern: F1 or H lists every key (in-game help); Ctrl+F1 diagnostics overlay, F11 fullscreen. In a map
tool (not Classic): R / Shift+R variant, E / Q level up / down, Ctrl held = remove, Shift held = build
over (when that extra is on). Guides: docs/playing.md (playing), docs/editor.md (the map editor),
docs/building.md (scripted and headless runs).

options:
  --data <folder>     imported data folder (<folder>/editions/<id>/files) or your game folder (with the
                      maps MAP01..MAP10 below it and the unpatched _.EXE or the t6patch backup _.EXE.orig).
                      Default: <user dir>/data; when it holds no imported game, the game first offers to
                      import your own copy (CD drive, CD image or game folder)
  --import <source>   import your own copy (CD image, CD drive or game folder; repeatable) into the data
                      folder without a window, print the result as JSON and exit (exit codes 0 ok, 1 error,
                      2 usage, 3 source not recognised/incomplete/modified; docs/installer.md)
  --no-audio          with --import: do not convert the CD music to FLAC
  --user-dir <dir>    player data folder (saves, settings, logs; default ~/.local/share/Velkor, or
                      $XDG_DATA_HOME/Velkor when that is set, or <exe dir>/userdata with a portable.txt
                      next to the exe)
  --new-game <map>    start a new game at once: map number 1..10 or a part of its name
  --load <slot>       load save slot 1..40 at once (1..10 with --classic)
  --replay <folder>   watch a recorded game at once (Modern; a folder below <user dir>/replays, written
                      by the game itself); the player's input is locked while it plays. With --headless
                      and without --frames or --game-script a check: the whole recording at the
                      simulation's speed, exit 0 at its end, 1 at a desync (the tick on standard error)
  --replay-at <date>  with --replay: jump to the game date first, YYYY-MM-DD (e.g. 0003-07-01)
  --speed <0..80>     game speed (Spieltakt) for this run
  --save-slot <slot>  after --frames: save into slot 1..40, 1..10 with --classic (smoke tests)
  --shot <file.png>   write the last frame's canvas to a PNG (game data: keep it out of git); with
                      --editor the editor's map picture
  --window-shot <png> the last frame as the window shows it (canvas scaled, title edge fill in the bars);
                      with --editor the whole editor window with its panels (needs --frames)
  --game-script <f>   headless: play a script of key / click / drag / wheel / expect steps through the
                      real input path and exit 1 at the first failing step (docs/building.md); with
                      --bench-frames the run ends with the script or after n frames, whichever comes first
  --press <name>      one frame before the end of --frames, act as if a button was clicked (screenshots):
                      system, sales, report, subsidiaries, growth, stocks, bank, trains, build, project,
                      options, bugfixes, tweaks, mods, info, speed, pause, new_game, load, save (the
                      System menu's list windows, on the title or in a game), dual (split view on),
                      triple (Modern: three map views where they fit), overlay / overlay2 .. overlay5
                      (Modern: the map overlay button pressed 1..5 times), help (the key help of
                      Modern), keys (its keybindings window), log (the message log of Modern),
                      vehicles / stations / history (the lists and graphs of Modern), replays (the
                      list of recorded games), or a window
                      of the window registry by name
                      (src/app/src/windows/registry, e.g. tool_rail)
  --frames <n>        exit after n frames
  --bench-frames <n>  run n frames (like --frames) and print the time per frame: average, 95th percentile
                      and maximum of simulation, map drawing, UI, palette conversion and present
                      (without vsync, so present is the work and not the wait)
  --zoom <n>          whole-number zoom of the map screen canvas for this run (1..16)
  --fps <n>           frame rate limit (default 60, 0 = vsync only); with --headless none unless given, and
                      then its frames follow the clock at n a second (each still 1/60 s of the game)
  --window <w>x<h>    window size in points (default: automatic)
  --fullscreen        borderless fullscreen
  --classic           the map screen in the fixed Classic 640x480 canvas (this run; the title menu's
                      KLASSISCH / CLASSIC starts the game again this way)
  --no-intro          do not play the intro videos (this run)
  --skip-registration skip the registration form (ACCRED) after the first intro video list, also in Classic
  --reset-settings    start with the default settings and key bindings: the current velkor.json is first
                      copied to velkor.json.bak-<yyyymmdd-hhmmss> next to it (path in the log), then removed
  --no-videos         do not play the CD's videos (intro, win/lose); Esc skips a list, Space a video
  --no-news-anims     news show only the newspaper, no RE_*.FLC animation (the original's /NV, this run)
  --headless          dummy video/audio drivers and software rendering (CI, no display); frames advance
                      the game by a fixed 1/60 s and follow each other as fast as the machine runs them
                      (no vsync; --fps paces them)
  --log-level <spec>  log levels, e.g. "info,app=debug,sim=trace"
  --log-file <path>   log file (default: <user dir>/logs/velkor.log, none in headless mode)
  --crash-dir <dir>   folder for crash reports (default: <user dir>/crash)

map editor:
  --editor [folder]   open the map editor (also: title menu, Extras) on a MAPnn/SAVnn folder or a new
                      blank map; original maps open read-only (save changes with Save as). Without --data
                      the map is drawn with built-in preview graphics
  --save-as <folder>  editor: after --frames, save the map into this folder (smoke tests)
  --ui-scale <p>      editor: panel scale of this run, auto or 75..250 percent (not stored)
  --editor-mode <m>   editor: simple or expert mode for this run (not stored)
  --editor-script <f> editor: run a script of editor steps (JSON lines, docs/building.md); with --headless
                      the run ends when the script does (--frames is an upper limit)
)USAGE";

// One row of the table below. The table's size is written out by hand: a size larger than the
// number of rows would add rows with an empty name and code 0, and one too small does not compile.
struct PressName {
  std::string_view name;
  std::uint16_t code;
};

// The buttons that --press knows by name.
constexpr std::array<PressName, 29> kPressNames{{
    {"system", 136},   {"sales", 137},     {"report", 138},        {"subsidiaries", 139}, {"growth", 140},
    {"stocks", 141},   {"bank", 142},      {"trains", 128},        {"build", 130},        {"project", 131},
    {"options", 163},  {"info", 164},      {"speed", 165},         {"pause", 166},        {"mods", 170},
    {"bugfixes", 168}, {"tweaks", 169},    {"bugfixes-info", 498}, {"new_game", 160},     {"load", 161},
    {"save", 162},     {"dual", 154},      {"help", 499},          {"keys", 500},         {"log", 501},
    {"vehicles", 503}, {"stations", 504},  {"history", 505},       {"replays", 506},
}};

// The game windows that --press can open by name: those of the window registry.
bool known_window(std::string_view name) { return find_window(name) != nullptr; }

// The --press value as button codes; none when it names no button.
std::optional<std::vector<std::uint16_t>> press_codes(std::string_view value) {
  // The digit is the number of presses, so "overlay3" gives the overlay code three times and
  // "overlay1" the same as plain "overlay". Other endings, such as "overlay6", fall through to the
  // table and give none there, which still lets store_value look for a window of that name.
  if (value.starts_with("overlay")) {
    if (value.size() == 7) return std::vector<std::uint16_t>{kOverlayCode};
    if (value.size() == 8 && value[7] >= '1' && value[7] <= '5') {
      return std::vector<std::uint16_t>(static_cast<std::size_t>(value[7] - '0'), kOverlayCode);
    }
  }
  // Two presses in this order, the first being the code that "dual" has in the table. The table
  // holds one code a row, so this name needs its own line.
  if (value == "triple") return std::vector<std::uint16_t>{154, 207};
  for (const PressName& row : kPressNames) {
    if (row.name == value) return std::vector<std::uint16_t>{row.code};
  }
  // None is not yet an error: store_value asks the window registry next and refuses the value only
  // when that does not know it either.
  return std::nullopt;
}

// "year-month-day" with year 0..65535, month 1..12 and day 1..31.
std::optional<std::array<std::uint16_t, 3>> parse_date(std::string_view text) {
  // For "0003-07-01" the dashes are at 4 and 7, so the parts are "0003", "07" and "01" and the
  // result is 3, 7, 1. The parts may have any number of digits, as parse_number takes leading
  // zeros.
  const std::size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::array<std::uint16_t, 3> date{};
  // The unsigned type refuses signs, and an empty part fails as well. A third dash ends up in the
  // day's text and fails there: "1-2-3-4" leaves "3-4", which is not wholly a number.
  if (!parse_number(text.substr(0, first), date[0]) || !parse_number(text.substr(first + 1, second - first - 1), date[1]) ||
      !parse_number(text.substr(second + 1), date[2])) {
    return std::nullopt;
  }
  // The day is held to 31 in every month; the length of the single months is not looked at here.
  // The year has no check beyond fitting 16 bits.
  if (date[1] < 1 || date[1] > 12 || date[2] < 1 || date[2] > 31) return std::nullopt;
  return date;
}

// Reads a number and accepts it from low to high, both included. The callers name T themselves,
// because the bounds are plain int literals and would not agree with an unsigned target.
template <typename T>
bool in_range(std::string_view text, T low, T high, T& out) {
  // Parsed into a local first, since parse_number may write its target and still fail. That way
  // `out` keeps its old value on each refusal.
  T value{};
  if (!parse_number(text, value) || value < low || value > high) return false;
  out = value;
  return true;
}

// Checks and stores the value of one option; the error text for a bad value, empty when stored.
std::string store_value(std::string_view name, std::string_view v, Options& o) {
  // The prefixes end with an opening quote, and this adds the value and the closing one. The text
  // may hold raw control bytes; parse escapes them when it prints the line.
  const auto bad = [&](std::string_view prefix) { return std::string(prefix) + std::string(v) + "'"; };
  // Reached only for the form "--editor=folder"; parse handles the bare "--editor" itself.
  if (name == "--editor") {
    o.editor = true;
    o.editor_folder = std::string(v);
  } else if (name == "--ui-scale") {
    const auto scale = editor_ui::parse_ui_scale(v);
    if (!scale) return bad("--ui-scale needs auto or a percentage like 150, got '");
    o.ui_scale = *scale;
  } else if (name == "--editor-mode") {
    if (v != "simple" && v != "expert") return bad("--editor-mode needs simple or expert, got '");
    // Stored for "simple" too, as false. The optional then tells a mode that was asked for from
    // none at all, which cross_check and the editor's start both rely on.
    o.editor_expert = v == "expert";
  } else if (name == "--editor-script") {
    o.editor_script = std::string(v);
  } else if (name == "--save-as") {
    o.save_as = std::string(v);
  } else if (name == "--data") {
    o.data = std::string(v);
    o.data_given = true;
  } else if (name == "--import") {
    // The one option that collects: each further --import adds a source, in the order given. For a
    // plain single value such as --data, the last one given wins.
    o.import_sources.emplace_back(std::string(v));
  } else if (name == "--user-dir") {
    o.user_dir = std::string(v);
  } else if (name == "--new-game") {
    o.new_game = std::string(v);
  } else if (name == "--load") {
    // The range starts at 1 because 0 in load_slot means that no slot was asked for.
    if (!in_range<std::uint32_t>(v, 1, 40, o.load_slot)) return bad("--load needs a slot 1..40, got '");
  } else if (name == "--replay") {
    o.replay = std::string(v);
  } else if (name == "--replay-at") {
    const auto date = parse_date(v);
    if (!date) return bad("--replay-at needs a date like 0003-07-01, got '");
    o.replay_at = *date;
  } else if (name == "--save-slot") {
    if (!in_range<std::uint32_t>(v, 1, 40, o.save_slot)) return bad("--save-slot needs a slot 1..40, got '");
  } else if (name == "--speed") {
    // 0 is a valid speed, so the member is an optional and not a number with a special value.
    // in_range needs a plain number to write to, hence the local.
    std::int32_t speed = 0;
    if (!in_range<std::int32_t>(v, 0, 80, speed)) return bad("--speed needs a number 0..80, got '");
    o.speed = speed;
  } else if (name == "--shot") {
    o.shot = std::string(v);
  } else if (name == "--window-shot") {
    o.window_shot = std::string(v);
  } else if (name == "--game-script") {
    o.game_script = std::string(v);
  } else if (name == "--press") {
    // Button names go before window names, so a registry window that shares a button's name cannot
    // be reached by this option. A button fills `press` and a window fills `press_window`; later
    // checks have to look at both.
    if (auto codes = press_codes(v)) {
      o.press = std::move(*codes);
    } else if (known_window(v)) {
      o.press_window = std::string(v);
    } else {
      return bad("--press: unknown button or window '");
    }
  } else if (name == "--view") {
    o.shot_view = std::string(v);
  } else if (name == "--frames") {
    // 0 is accepted and means the same as leaving the option out: no limit.
    if (!parse_number(v, o.frames)) return bad("--frames needs a non-negative number, got '");
  } else if (name == "--bench-frames") {
    std::uint64_t frames = 0;
    // Unlike --frames, 0 is refused: in bench_frames it stands for no bench, so the request would
    // vanish silently.
    if (!parse_number(v, frames) || frames == 0) return bad("--bench-frames needs a positive number, got '");
    o.bench_frames = frames;
  } else if (name == "--zoom") {
    if (!in_range<std::int32_t>(v, 1, 16, o.zoom)) return bad("--zoom needs a number 1..16, got '");
  } else if (name == "--fps") {
    std::int32_t fps = 0;
    // 0 is a real choice here, no limit. It differs from leaving the option out, which gives 60 in
    // a window.
    if (!in_range<std::int32_t>(v, 0, 1000, fps)) return bad("--fps needs a number 0..1000, got '");
    o.fps = fps;
  } else if (name == "--window") {
    const auto size = parse_size(v, {64, 64});
    if (!size) return bad("--window needs a size like 1280x720 (64..16384), got '");
    o.window = *size;
  } else if (name == "--log-level") {
    o.log_level = std::string(v);
  } else if (name == "--log-file") {
    o.log_file = std::string(v);
  } else if (name == "--crash-dir") {
    o.crash_dir = std::string(v);
  }
  // A name without a branch above also ends here and counts as stored. A new option that takes a
  // value therefore needs both its row in kValueOptions and its branch in this chain.
  return {};
}

// The options that take a value, in the order they are tried.
constexpr std::array<std::string_view, 27> kValueOptions{
    "--editor",       "--ui-scale",  "--editor-mode", "--editor-script", "--save-as", "--data",
    "--import",       "--user-dir",  "--new-game",    "--load",          "--replay",  "--replay-at",
    "--save-slot",    "--speed",     "--shot",        "--window-shot",   "--game-script", "--press",
    "--view",         "--frames",    "--bench-frames", "--zoom",         "--fps",     "--window",
    "--log-level",    "--log-file",  "--crash-dir"};

// Gives the member that a flag switches on, or null when the argument is no flag. The whole
// argument has to match, so "--headless=1" is not a flag and ends as an unknown option. The
// pointer leads into `o` and is valid only as long as that object.
bool* flag_member(std::string_view arg, Options& o) {
  if (arg == "--headless") return &o.headless;
  if (arg == "--no-audio") return &o.no_audio;
  if (arg == "--no-videos") return &o.no_videos;
  if (arg == "--classic") return &o.classic;
  if (arg == "--skip-registration") return &o.skip_registration;
  if (arg == "--no-intro") return &o.no_intro;
  if (arg == "--reset-settings") return &o.reset_settings;
  if (arg == "--no-news-anims") return &o.no_news_anims;
  if (arg == "--fullscreen") return &o.fullscreen;
  return nullptr;
}

// The cross-checks after the loop; the first that fails writes its line (and for --headless the
// usage text) and gives 2.
std::optional<int> cross_check(const Options& o, std::ostream& err) {
  // These lines are fixed texts without anything from the arguments, so they are written without
  // the escaping that parse uses for its own errors.
  const auto refuse = [&](std::string_view line) {
    err << "velkor: " << line << '\n';
    return 2;
  };
  // editor_expert is tested for being set and not for its value: "--editor-mode simple" without
  // --editor is refused as well.
  if ((!o.save_as.empty() || o.editor_expert || !o.editor_script.empty()) && !o.editor) {
    return refuse("--save-as, --editor-mode and --editor-script are editor options (use them with --editor)");
  }
  if (o.editor && (!o.press.empty() || !o.press_window.empty())) {
    return refuse("--press is not supported with --editor (use --editor-mode for its modes)");
  }
  // With a script, --bench-frames times the frames the script plays and limits their number.
  const bool plain_headless = o.headless && o.frames == 0 && o.press.empty() && o.press_window.empty();
  // bench_frames is deliberately not part of this test, so a script may be combined with
  // --bench-frames but not with --frames.
  if (!o.game_script.empty() && (o.editor || !plain_headless)) {
    return refuse("--game-script needs --headless and replaces --frames and --press (not with --editor)");
  }
  if (o.no_audio && o.import_sources.empty()) return refuse("--no-audio is an --import option");
  // An import or an editor run can do without a data folder, so both are exempt. For the others
  // either folder is enough.
  if (!o.editor && o.headless && o.data.empty() && o.user_dir.empty() && o.import_sources.empty()) {
    refuse("--headless needs --data <folder> or --user-dir <dir>");
    err << kUsage;
    return 2;
  }
  return std::nullopt;
}

}  // namespace

std::string_view usage_text() noexcept { return kUsage; }

// A given 0 is kept as 0, since value_or falls back only when --fps is absent.
std::int32_t frame_rate(const Options& options) noexcept { return options.fps.value_or(options.headless ? 0 : 60); }

bool take_option(std::string_view name, std::span<const std::string_view> args, std::size_t& index, std::string& value,
                 std::string& error) {
  // The caller guarantees that index is within args; it is not checked here.
  const std::string_view arg = args[index];
  if (!arg.starts_with(name)) return false;
  if (arg.size() > name.size()) {
    if (arg[name.size()] != '=') return false;
    // Only the "=" right after the name separates: "--data=a=b" gives "a=b". "--data=" gives an
    // empty value without an error, which parse refuses itself.
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  if (index + 1 < args.size()) {
    // index now stands on the value, so the caller's own step leads to the argument after it and
    // the value is not read as an option.
    value = std::string(args[++index]);
  } else {
    // Still returns true, because the option was recognised. The caller has to look at `error`
    // before it uses `value`.
    error = "option " + std::string(name) + " needs a value";
  }
  return true;
}

template <typename T>
bool parse_number(std::string_view text, T& out) noexcept {
  static_assert(std::is_integral_v<T>);
  if (text.empty()) return false;
  // from_chars takes a "-" for signed types only, and never a "+" or a blank.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Both tests are needed: "12x" converts without an error but stops at the "x", and by then `out`
  // already holds 12. A number too large for T gives an error and leaves `out` alone.
  return ec == std::errc{} && end == text.data() + text.size();
}

// The template's body is in this file only, so other files can link just the types listed here.
// Using another type elsewhere needs a further line.
template bool parse_number<std::uint64_t>(std::string_view, std::uint64_t&) noexcept;
template bool parse_number<std::uint16_t>(std::string_view, std::uint16_t&) noexcept;
template bool parse_number<std::uint32_t>(std::string_view, std::uint32_t&) noexcept;
template bool parse_number<std::int32_t>(std::string_view, std::int32_t&) noexcept;

std::optional<int> parse(std::span<const std::string_view> args, Options& options, std::ostream& out,
                         std::ostream& err) {
  // The line quotes the arguments: their control bytes are written as \xNN, never sent to the
  // terminal as they are.
  const auto usage_error = [&](const std::string& message) {
    err << "velkor: " << log::untrusted(message, message.size()) << '\n' << kUsage;
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Answers at once, without reading the rest: "--version --frames x" gives 0, while "--frames x
    // --version" stops at the bad number with 2.
    if (arg == "--version") {
      out << version_string() << '\n';
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return 0;
    }
    if (bool* flag = flag_member(arg, options)) {
      *flag = true;
      continue;
    }
    // The folder is optional here, so this form cannot go through take_option, which demands a
    // value. "--editor=folder" does not match and goes on to the table.
    if (arg == "--editor") {
      options.editor = true;
      // An argument that starts with "--" is the next option and not the folder: "--editor
      // --headless" opens without a folder and leaves --headless for the next round.
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
        // An empty folder is an unset variable in a calling script, not the wish for a new map.
        if (args[i + 1].empty()) return usage_error("option --editor needs a folder, not an empty one");
        options.editor_folder = std::string(args[++i]);
      }
      continue;
    }
    bool matched = false;
    // The order of the names does not change the result, as take_option matches a name only when
    // the argument ends there or goes on with "=". "--editor" thus does not catch "--editor-mode".
    for (const std::string_view name : kValueOptions) {
      std::string value;
      std::string error;
      if (!take_option(name, args, i, value, error)) continue;
      if (!error.empty()) return usage_error(error);
      // An empty value is an unset variable in a calling script: taken as no value, a headless
      // run would lose its script, its data or its game without a word.
      if (value.empty()) return usage_error("option " + std::string(name) + " needs a value, not an empty one");
      if (std::string bad = store_value(name, value, options); !bad.empty()) return usage_error(bad);
      matched = true;
      break;
    }
    if (!matched) return usage_error("unknown option '" + std::string(arg) + "'");
  }
  // Has to run before bench_frames is copied into frames. After the copy, --game-script with
  // --bench-frames would look like a script with --frames and be refused.
  if (const std::optional<int> refused = cross_check(options, err)) return refused;
  // A bench without its own limit ends after the measured frames. A given --frames stays: with
  // --frames 100 --bench-frames 500 the limit is 100.
  if (options.bench_frames != 0 && options.frames == 0) options.frames = options.bench_frames;
  return std::nullopt;
}

}  // namespace vlk::app
