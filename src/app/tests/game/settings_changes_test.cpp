#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/save/json.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/texts/language_pack.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/fixtures.hpp>

#include "game_kit.hpp"
#include "save_kit.hpp"

namespace vlk::app {
namespace {

using fixtures::AppDriver;
using game_kit::GameDriver;
using game_kit::persisting;

constexpr DisplaySettings kWindowAuto{false, DisplayFormat::automatic, {0, 0}};
constexpr DisplaySettings kFullHd{true, DisplayFormat::r16_9, {1920, 1080}};

DisplaySettings display_of(const GameApp& app) {
  const Settings& s = app.settings();
  return {s.fullscreen, s.display_format, s.resolution};
}

save::Json read_json(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return save::Json::parse(text.str());
}

std::string json_text(const save::Json& root, std::string_view key) {
  const save::Json* value = root.find(key);
  return value != nullptr ? value->dump(false) : std::string("<missing>");
}

// ---------------------------------------------------------------------------------------------
// Display changes

TEST(DisplayChange, SameSettingsTwiceStartNoCountdown) {
  AppDriver d(game_kit::quiet_settings());
  GameApp& app = d.app();
  const std::uint64_t generation = GameAppAccess::display_generation(app);
  app.apply_display(display_of(app));
  EXPECT_EQ(app.display_confirm_seconds(), std::nullopt);
  EXPECT_EQ(GameAppAccess::display_generation(app), generation);

  app.apply_display(kFullHd);
  app.confirm_display(true);
  app.apply_display(kFullHd);
  EXPECT_EQ(app.display_confirm_seconds(), std::nullopt);
}

TEST(DisplayChange, UnansweredChangeIsUndoneAtTheSixHundredthFrame) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  AppDriver d(game_kit::quiet_settings());
  GameApp& app = d.app();
  app.apply_display(kFullHd);
  EXPECT_EQ(log.count("graphics: window auto auto -> fullscreen 1920x1080 16:9; waiting 10 s for BEHALTEN?"), 1u);
  EXPECT_EQ(display_of(app), kFullHd);
  EXPECT_EQ(app.display_confirm_seconds(), 10);

  const std::uint64_t generation = GameAppAccess::display_generation(app);
  d.frames(599);  // 599 x 16667 us: 9.98 s
  EXPECT_EQ(app.display_confirm_seconds(), 1);
  EXPECT_EQ(display_of(app), kFullHd);
  // The window's countdown is told once for each whole second that passed.
  EXPECT_EQ(GameAppAccess::display_generation(app), generation + 9);
  EXPECT_EQ(log.count("no answer to BEHALTEN?"), 0u);

  d.frame();
  EXPECT_EQ(app.display_confirm_seconds(), std::nullopt);
  EXPECT_EQ(display_of(app), kWindowAuto);
  EXPECT_EQ(log.count("graphics: no answer to BEHALTEN? within 10 s, the change is undone"), 1u);
  EXPECT_EQ(log.count("graphics: undone (window auto auto)"), 1u);
  EXPECT_EQ(GameAppAccess::display_generation(app), generation + 10);
}

TEST(DisplayChange, CountdownSteps) {
  const struct {
    std::int64_t remaining_us;
    std::int64_t elapsed_us;
    std::optional<int> seconds;  // none: the change was undone
  } cases[] = {
      {1'000'000, 500'000, 1},  // 0.5 s left shows 1
      {10'000'000, -400, 10},   // a negative time counts as none
      {2'000'000, 0, 2},        //
      {1, 0, 1},                //
      {500'000, 500'000, std::nullopt},
      {0, 0, std::nullopt},  // no time left: undone at the next tick
      {100, 16'667, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.remaining_us << " - " << c.elapsed_us);
    AppDriver d(game_kit::quiet_settings());
    GameApp& app = d.app();
    app.apply_display(kFullHd);
    GameAppAccess::display_confirm(app)->remaining_us = c.remaining_us;
    GameAppAccess::tick_display_confirm(app, c.elapsed_us);
    EXPECT_EQ(app.display_confirm_seconds(), c.seconds);
    EXPECT_EQ(display_of(app), c.seconds ? kFullHd : kWindowAuto);
  }
}

TEST(DisplayChange, AnswerKeepsOrUndoesAndASecondChangeKeepsTheFirstPrevious) {
  const DisplaySettings wide{false, DisplayFormat::r21_9, {2560, 1080}};
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    AppDriver d(game_kit::quiet_settings());
    GameApp& app = d.app();
    app.apply_display(kFullHd);
    d.frames(300);
    app.apply_display(wide);
    // The second change starts the ten seconds again and remembers the settings of before the first.
    EXPECT_EQ(app.display_confirm_seconds(), 10);
    EXPECT_EQ(GameAppAccess::display_confirm(app)->previous, kWindowAuto);
    app.confirm_display(keep);
    EXPECT_EQ(app.display_confirm_seconds(), std::nullopt);
    EXPECT_EQ(display_of(app), keep ? wide : kWindowAuto);
    EXPECT_EQ(log.count(keep ? "graphics: kept (window 2560x1080 21:9)" : "graphics: undone (window auto auto)"), 1u);
    // An answer without a pending change does nothing.
    const std::uint64_t generation = GameAppAccess::display_generation(app);
    app.confirm_display(!keep);
    EXPECT_EQ(display_of(app), keep ? wide : kWindowAuto);
    EXPECT_EQ(GameAppAccess::display_generation(app), generation);
  }
}

TEST(DisplayResolutions, OfferTheDisplayModesOrTheFittingWindowSizes) {
  const std::vector<render::Size> modes{{1920, 1080}, {1280, 1024}, {1024, 768}, {1280, 720}};
  const struct {
    const char* name;
    std::vector<render::Size> modes;
    render::Size usable;
    DisplaySettings display;
    std::vector<render::Size> expected;
  } cases[] = {
      {"fullscreen 16:9 from the modes",
       modes,
       {1000, 700},
       {true, DisplayFormat::r16_9, {}},
       {{1920, 1080}, {1280, 720}}},
      {"fullscreen 4:3 from the modes", modes, {1000, 700}, {true, DisplayFormat::r4_3, {}}, {{1024, 768}}},
      {"window sizes within the area",
       modes,
       {1300, 1000},
       {false, DisplayFormat::r4_3, {}},
       {{1280, 960}, {1024, 768}, {800, 600}, {640, 480}}},
      {"fullscreen without modes", {}, {1300, 1000}, {true, DisplayFormat::r16_9, {}}, {{1280, 720}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppDriver d(game_kit::quiet_settings());
    d.app().set_display_info(c.modes, c.usable);
    EXPECT_EQ(d.app().resolutions(c.display), c.expected);
    EXPECT_EQ(GameAppAccess::system(d.app()).resolutions(c.display), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// The fullscreen key

TEST(FullscreenKey, KeepsTheResolutionOnlyWhenTheNewModeOffersIt) {
  const std::vector<render::Size> modes{{1920, 1080}, {1280, 720}};
  const struct {
    bool fullscreen;
    render::Size resolution;
    render::Size expected;
  } cases[] = {
      {false, {1280, 720}, {1280, 720}},  // a window size the display also offers
      {false, {1600, 900}, {0, 0}},       // not among the display's modes: automatic
      {true, {1920, 1080}, {0, 0}},       // larger than the usable area for a window
      {true, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fullscreen << " " << c.resolution.w);
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    Settings settings = game_kit::quiet_settings();
    settings.fullscreen = c.fullscreen;
    settings.display_format = DisplayFormat::r16_9;
    settings.resolution = c.resolution;
    AppDriver d(settings);
    GameApp& app = d.app();
    app.set_display_info(modes, {1700, 1000});
    const std::uint64_t generation = GameAppAccess::display_generation(app);
    app.toggle_fullscreen();
    EXPECT_EQ(app.settings().fullscreen, !c.fullscreen);
    EXPECT_EQ(app.settings().resolution, c.expected);
    EXPECT_EQ(app.display_confirm_seconds(), std::nullopt);  // the key asks nothing
    EXPECT_EQ(GameAppAccess::display_generation(app), generation + 1);
    EXPECT_EQ(log.count(c.fullscreen ? "F11: window" : "F11: fullscreen"), 1u);
  }
}

// A refused fullscreen: the settings take window mode and the window's size where window mode
// offers it, else automatic; a window that leaves fullscreen by itself keeps the resolution.
TEST(WindowModeFollow, TakesTheWindowSizeOnlyWhereWindowModeOffersIt) {
  const struct {
    render::Size window;
    render::Size expected;
  } cases[] = {
      {{1920, 1080}, {1920, 1080}},  // the usable area, a listed window size
      {{1700, 1000}, {0, 0}},        // not a listed window size: automatic
      {{2560, 1440}, {0, 0}},        // larger than the usable area
      {{0, 0}, {1920, 1080}},        // no size given: the resolution stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.window.w << "x" << c.window.h);
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    Settings settings = game_kit::quiet_settings();
    settings.fullscreen = true;
    settings.resolution = {1920, 1080};
    AppDriver d(settings);
    GameApp& app = d.app();
    app.set_display_info({{1920, 1080}}, {1920, 1080});
    const std::uint64_t generation = GameAppAccess::display_generation(app);
    app.follow_window_mode(false, c.window);
    EXPECT_FALSE(app.settings().fullscreen);
    EXPECT_EQ(app.settings().resolution, c.expected);
    EXPECT_EQ(GameAppAccess::display_generation(app), generation + 1);
    EXPECT_EQ(log.count("display: the window is in window mode, not fullscreen; the settings follow it"), 1u);
    app.follow_window_mode(false, {1280, 720});  // already in window mode: nothing changes
    EXPECT_EQ(app.settings().resolution, c.expected);
  }
}

TEST(FullscreenKey, SurvivesTheUndoOfAPendingChange) {
  AppDriver d(game_kit::quiet_settings());
  GameApp& app = d.app();
  app.apply_display({false, DisplayFormat::r4_3, {800, 600}});
  app.toggle_fullscreen();
  EXPECT_TRUE(app.settings().fullscreen);
  d.frames(600);
  EXPECT_EQ(app.display_confirm_seconds(), std::nullopt);
  // Format and resolution go back; the key's choice stays.
  EXPECT_EQ(display_of(app), (DisplaySettings{true, DisplayFormat::automatic, {0, 0}}));
}

// ---------------------------------------------------------------------------------------------
// The settings file

TEST(SettingsFile, PendingDisplayChangeStoresTheOldDisplay) {
  testing::require_tools({"jq"});
  AppDriver d(game_kit::quiet_settings(), {640, 480}, persisting());
  GameApp& app = d.app();
  const std::filesystem::path file = d.kit().config().dirs.config_file();
  app.apply_display(kFullHd);
  GameAppAccess::settings(app).speed = 33;
  app.settings_changed();
  app.finish_saves();
  save::Json stored = read_json(file);
  EXPECT_EQ(json_text(stored, "speed"), "33");
  EXPECT_EQ(json_text(stored, "fullscreen"), "false");
  EXPECT_EQ(json_text(stored, "resolution"), "\"auto\"");
  EXPECT_EQ(json_text(stored, "display_format"), "\"auto\"");
  EXPECT_EQ(testing::sh("jq -c '{fullscreen, resolution, display_format}' " + testing::shell_quote(file.string())),
            "{\"fullscreen\":false,\"resolution\":\"auto\",\"display_format\":\"auto\"}\n");

  app.confirm_display(true);
  app.finish_saves();
  stored = read_json(file);
  EXPECT_EQ(json_text(stored, "fullscreen"), "true");
  EXPECT_EQ(json_text(stored, "resolution"), "\"1920x1080\"");
  EXPECT_EQ(json_text(stored, "display_format"), "\"16:9\"");
}

TEST(SettingsFile, ClassicRunKeepsTheStoredModernChoices) {
  testing::require_tools({"jq"});
  Settings modern = game_kit::quiet_settings();
  modern.extras.colour_blind = true;
  modern.extras.better_pictures = true;
  modern.extras.picture_format = content::ImageFormat::png;
  modern.extras.build_over = true;
  modern.fixes_profile = FixesProfile::all;
  (void)apply_fixes_profile(modern.rules, FixesProfile::all);
  modern.mods.enabled = std::vector<std::string>{"alpha", "beta"};
  Settings classic = modern;
  apply_classic_run(classic);

  GameDriver g(classic, persisting());
  ASSERT_TRUE(g.started);
  const std::filesystem::path file = g.d.kit().config().dirs.config_file();
  ASSERT_TRUE(save_settings(file, modern));
  const save::Json before = read_json(file);
  // The keys as jq reads them, sorted.
  const auto stored_choices = [&file] {
    return testing::sh("jq -S '{extras, rule_extras, rules, fixes_profile, mods}' " +
                       testing::shell_quote(file.string()));
  };
  const std::string choices = stored_choices();
  ASSERT_NE(choices.find("\"alpha\""), std::string::npos);

  GameAppAccess::settings(g.app()).speed = 12;
  g.app().settings_changed();
  g.app().finish_saves();
  const save::Json after = read_json(file);
  EXPECT_EQ(json_text(after, "speed"), "12");
  for (const char* key : {"extras", "rule_extras", "rules", "fixes_profile", "mods"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(json_text(after, key), json_text(before, key));
  }
  EXPECT_EQ(stored_choices(), choices);
}

TEST(SettingsFile, FailedSaveIsLoggedAndTheSettingsStay) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  AppDriver d(game_kit::quiet_settings(), {640, 480}, persisting());
  // A file the player made read-only is kept as it is.
  const std::filesystem::path file = d.kit().config().dirs.config_file();
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(save_settings(file, Settings{}));
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  GameAppAccess::settings(d.app()).speed = 20;
  d.app().settings_changed();
  d.app().finish_saves();
  EXPECT_EQ(log.count("settings not saved: "), 1u);
  EXPECT_EQ(d.app().settings().speed, 20);
  d.frame();
}

TEST(SettingsFile, NothingIsWrittenWithoutPersistence) {
  AppDriver d(game_kit::quiet_settings());
  d.app().settings_changed();
  d.app().finish_saves();
  EXPECT_FALSE(std::filesystem::exists(d.kit().config().dirs.config_file()));
}

// ---------------------------------------------------------------------------------------------
// The settings file written by the save writer

// Holds the writer thread with a write of its own, so that what the frame gives waits behind it.
using save_kit::WriterGate;

// The file's bytes, or "<none>" where it cannot be read.
std::string file_state(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "<none>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The queued notices that tell of settings not saved, and the lines of the last of them.
struct Told {
  std::size_t count = 0;
  std::string last;
};
Told settings_notices(GameApp& app) {
  const std::string start = text(Text::settings_not_saved, app.language()).substr(0, 16);
  Told told;
  for (const Notice& n : GameAppAccess::notices(app)) {
    if (!n.message) continue;
    std::string joined;
    for (const std::string& line : n.message->lines) joined += line + " ";
    if (joined.find(start) == std::string::npos) continue;
    ++told.count;
    told.last = joined;
  }
  return told;
}

// Checks in a child process cannot use the test's expectations: a failed one says why and throws.
void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  throw std::runtime_error(what);
}

void change_speed(GameApp& app, int speed) {
  GameAppAccess::settings(app).speed = speed;
  app.settings_changed();
}

// The frame makes the text and hands it over; the file changes only once the writer has passed
// what it was busy with. Changes given meanwhile merge into the newest, which lands whole.
TEST(SettingsWrite, FrameLeavesTheFileToTheWriterAndTheNewestChangeLands) {
  GameDriver g(game_kit::quiet_settings(), persisting());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  app.finish_saves();
  const std::filesystem::path file = g.d.kit().config().dirs.config_file();
  change_speed(app, 20);
  app.finish_saves();
  const std::string before = file_state(file);
  ASSERT_NE(before.find("\"speed\": 20"), std::string::npos) << before;

  const std::uint64_t dropped = GameAppAccess::writes(app).dropped();
  WriterGate gate(app);
  for (const int speed : {21, 22, 23}) change_speed(app, speed);
  g.d.frames(3);
  EXPECT_EQ(file_state(file), before);
  EXPECT_EQ(app.saves_pending(), 4u);  // the gate and the three texts
  EXPECT_EQ(GameAppAccess::writes(app).dropped(), dropped + 2);
  gate.open();
  app.finish_saves();
  const std::optional<Settings> stored = game_kit::stored_settings(app);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->speed, 23);
  EXPECT_EQ(settings_notices(app).count, 0u);
  // Nothing but the file is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find("velkor.json."), std::string::npos) << entry.path();
  }
}

// A write that fails is told once with its reason, however many changes merged into it, and the
// later writes that fail are not told again until one has landed; once the cause is gone, the next
// change lands and tells nothing, and a failure after it is told again. Each way of failing is one
// that root, the tests' user in CI, cannot write past.
TEST(SettingsWrite, FailedWriteIsToldOnceAndALaterChangeLands) {
  struct Case {
    const char* name;
    const char* reason;  // as the notice gives it
    // Runs the checks where the failure can be had: here, or in a child process.
    std::function<void(const std::function<void()>& checks)> where;
    std::function<void()> make;
    std::function<void()> undo;
  };
  GameDriver g(game_kit::quiet_settings(), persisting());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  app.finish_saves();
  const UserDirs dirs = g.d.kit().config().dirs;
  const std::filesystem::path file = dirs.config_file();
  const std::filesystem::path away = dirs.root.string() + ".away";

  const auto here = [](const std::function<void()>& checks) {
    try {
      checks();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  };
  // A folder of the user's own that the user may not write into, as an ordinary user.
  const auto as_user = [&](const std::function<void()>& checks) {
    testing::give_to_ordinary_user(dirs.root);
    testing::as_ordinary_user(checks);
  };
  // A file system with no room left: the user folder as it is, in a file system just its size.
  const auto pages = [&] {
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dirs.root)) {
      if (entry.is_regular_file()) total += (entry.file_size() + 4095) / 4096 * 4096;
    }
    return total;
  };
  const testing::TempDir probe;
  const bool can_mount =
      testing::run_with_write_stop(testing::WriteStop::full_disk, probe.path(), 1 << 20, [] {}).supported;
  const auto on_full_disk = [&](const std::function<void()>& checks) {
    const testing::StoppedWrite run = testing::run_with_write_stop(testing::WriteStop::full_disk, dirs.root,
                                                                   std::max<std::uint64_t>(pages(), 4096), checks, 20);
    if (!run.supported) {
      EXPECT_FALSE(can_mount) << "the user folder does not fit into a file system of its size";
      return;
    }
    ASSERT_FALSE(run.child.timed_out);
    EXPECT_TRUE(run.child.exited && run.child.exit_code == 0) << run.child.err;
  };

  const std::vector<Case> cases = {
      {"the settings folder replaced by a file", "(NOT A DIRECTORY)", here,
       [&] {
         std::filesystem::rename(dirs.root, away);
         std::ofstream(dirs.root) << "not a folder";
       },
       [&] {
         std::filesystem::remove(dirs.root);
         std::filesystem::rename(away, dirs.root);
       }},
      {"a read-only settings file", "(READ-ONLY)", here,
       [&] { std::filesystem::permissions(file, std::filesystem::perms::owner_read); },
       [&] {
         std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
       }},
      {"a full disk", "(NO SPACE LEFT ON DEVICE)", on_full_disk, [] {},
       [&] { check(::umount2(dirs.root.c_str(), MNT_DETACH) == 0, "umount"); }},
      {"a read-only folder of an ordinary user", "(PERMISSION DENIED)", as_user,
       [&] { check(::chmod(dirs.root.c_str(), 0555) == 0, "chmod"); },
       [&] { check(::chmod(dirs.root.c_str(), 0755) == 0, "chmod"); }},
  };
  int speed = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameAppAccess::notices(app).clear();
    change_speed(app, ++speed);
    app.finish_saves();
    c.where([&] {
      const testing::LogCapture log;
      c.make();
      const std::string before = file_state(file);
      {
        WriterGate gate(app);
        for (int i = 0; i < 3; ++i) change_speed(app, ++speed);
      }
      app.finish_saves();
      const Told told = settings_notices(app);
      check(told.count == 1, fmt::format("{} notices for the write the three changes merged into", told.count));
      check(told.last.find(c.reason) != std::string::npos, "no reason in the notice: " + told.last);
      check(log.count("settings not saved: ") == 1, "not logged once");
      check(file_state(file) == before, "the file changed");
      check(app.settings().speed == speed, "the change is not in force");

      change_speed(app, ++speed);
      app.finish_saves();
      check(settings_notices(app).count == 1, "a second failed write was told before any write landed");
      check(log.count("settings not saved again, not told") == 1, "the second failure is not logged");

      c.undo();
      change_speed(app, ++speed);
      app.finish_saves();
      check(settings_notices(app).count == 1, "a write that landed was told");
      const std::optional<Settings> stored = game_kit::stored_settings(app);
      check(stored && stored->speed == speed, "the change after the failure did not land");
      // The full disk cannot be had twice in its child; the other causes can.
      if (c.reason != std::string_view("(NO SPACE LEFT ON DEVICE)")) {
        c.make();
        change_speed(app, ++speed);
        app.finish_saves();
        check(settings_notices(app).count == 2, "a failure after a landed write is not told");
        c.undo();
        change_speed(app, ++speed);
        app.finish_saves();
      }
    });
    // A case stopped part way leaves the user folder as it was for the next one.
    if (std::filesystem::exists(away)) {
      std::filesystem::remove(dirs.root);
      std::filesystem::rename(away, dirs.root);
    }
    std::error_code ignored;
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                 ignored);
  }
  if (!can_mount) GTEST_LOG_(INFO) << "no small file system can be mounted here: the full disk was not tried";
}

// ---------------------------------------------------------------------------------------------
// Settings changes: accessibility, language pack, day and night

TEST(SettingsChanged, ClassicCanvasShowsStandardColoursAndNoLanguagePack) {
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    Settings settings = game_kit::quiet_settings();
    settings.extras.classic_canvas = classic;
    AppDriver d(settings);
    const std::filesystem::path packs = d.kit().config().dirs.languages;
    std::filesystem::create_directories(packs);
    std::ofstream(packs / "fr.txt") << "pack.name = Francais\nok = OUI\n";
    GameApp& app = d.app();
    Settings& s = GameAppAccess::settings(app);
    s.extras.colour_blind = true;
    s.extras.auto_pause_messages = true;
    s.language_pack = "fr";
    GameAppAccess::auto_pause_pending(app) = true;
    app.settings_changed();
    EXPECT_EQ(render::overlay_colour_blind(), !classic);
    EXPECT_EQ(GameAppAccess::applied_pack(app), classic ? "" : "fr");
    EXPECT_EQ(text(Text::ok, Language::de) == "OUI", !classic);
    EXPECT_EQ(GameAppAccess::auto_pause_pending(app), !classic);

    // Switching them off again in the Modern canvas takes them out of force.
    s.extras.colour_blind = false;
    s.extras.auto_pause_messages = false;
    s.language_pack.clear();
    app.settings_changed();
    EXPECT_FALSE(render::overlay_colour_blind());
    EXPECT_NE(text(Text::ok, Language::de), "OUI");
    EXPECT_FALSE(GameAppAccess::auto_pause_pending(app));
  }
}

TEST(SettingsChanged, PathForALanguagePackAppliesNothing) {
  AppDriver d(game_kit::quiet_settings(), {640, 480}, persisting());
  const UserDirs dirs = d.kit().config().dirs;
  std::filesystem::create_directories(dirs.languages);
  // A pack one folder up, where "../x" would lead.
  std::ofstream(dirs.languages / ".." / "x.txt") << "pack.name = Weg\nok = WEG\n";
  std::ofstream(dirs.config_file()) << R"({"language_pack": "../x"})";
  bool found = false;
  EXPECT_EQ(load_settings(dirs.config_file(), found).language_pack, "");
  EXPECT_TRUE(found);

  // Even put straight into the settings, the name is refused where the pack is loaded.
  GameAppAccess::settings(d.app()).language_pack = "../x";
  d.app().settings_changed();
  EXPECT_NE(text(Text::ok, Language::de), "WEG");
  EXPECT_NE(text(Text::ok, Language::en), "WEG");
}

TEST(SettingsChanged, DayAndNightReachTheRunningGame) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  ASSERT_NE(g.session().city(), nullptr);
  for (const bool on : {false, true}) {
    GameAppAccess::settings(g.app()).day_night = on;
    g.app().settings_changed();
    EXPECT_EQ(g.session().city()->bases.day_night, on);
  }
}

// ---------------------------------------------------------------------------------------------
// Left menu and quick menu

TEST(LeftMenu, RightClickClosesOnlyTheNewestSubmenu) {
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  Settings settings = game_kit::quiet_settings();
  settings.extras.classic_canvas = true;  // keeps several sub-menus open
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  WindowManager& open = GameAppAccess::game_windows(g.app());
  ASSERT_TRUE(g.app().open_game_window("submenu_trains"));
  ASSERT_TRUE(g.app().open_game_window("submenu_build"));
  GameAppAccess::close_last_submenu(g.app());
  EXPECT_TRUE(open.contains("submenu_trains"));
  EXPECT_FALSE(open.contains("submenu_build"));
  EXPECT_EQ(log.count("right click closes the sub-menu 'submenu_build'"), 1u);
  GameAppAccess::close_last_submenu(g.app());
  EXPECT_FALSE(open.contains("submenu_trains"));
  const std::vector<std::string_view> left = open.names();
  GameAppAccess::close_last_submenu(g.app());  // none open: nothing happens
  EXPECT_EQ(open.names(), left);
}

TEST(LeftMenu, RightEdgeFollowsTheOpenSubmenus) {
  const struct {
    bool quick;
    const char* submenu;
    std::int32_t expected;
  } cases[] = {
      {false, nullptr, 32},
      {false, "submenu_trains", 128},
      {false, "submenu_build", 96},
      {true, "submenu_trains", 32},  // the quick menu: always the panel's edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.quick << " " << (c.submenu ? c.submenu : "none"));
    GameDriver g;
    ASSERT_TRUE(g.started);
    g.d.kit().pictures.add("MENUC1B.256", ui::fixtures::pattern_image(128, 216, 61));
    g.d.kit().pictures.add("MENUC3B.256", ui::fixtures::pattern_image(96, 216, 62));
    if (c.submenu != nullptr) {
      ASSERT_TRUE(g.app().open_game_window(c.submenu));
    }
    GameAppAccess::settings(g.app()).quick_menu = c.quick;
    EXPECT_EQ(g.app().left_menu_right(), c.expected);
    EXPECT_EQ(g.app().window_context().menu_right(), c.expected);
  }
}

TEST(QuickMenu, SwitchingOnClosesTheSubmenusAndRebuildsTheLeftPanel) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  ASSERT_TRUE(app.open_game_window("submenu_trains"));
  ASSERT_FALSE(GameAppAccess::quick_drawn(app));
  const std::vector<ui::HitTable> before = GameAppAccess::map_hits(app);

  GameAppAccess::settings(app).quick_menu = true;
  app.settings_changed();
  EXPECT_TRUE(GameAppAccess::quick_drawn(app));
  EXPECT_FALSE(GameAppAccess::game_windows(app).contains("submenu_trains"));
  EXPECT_EQ(log.count("Symbolleiste on: left panels redrawn"), 1u);
  EXPECT_EQ(GameAppAccess::map_hits(app), app.map_tables());
  EXPECT_NE(GameAppAccess::map_hits(app), before);

  // Unchanged: nothing is drawn again.
  app.settings_changed();
  EXPECT_EQ(log.count("Symbolleiste"), 1u);
  GameAppAccess::settings(app).quick_menu = false;
  app.settings_changed();
  EXPECT_EQ(log.count("Symbolleiste off: left panels redrawn"), 1u);
  EXPECT_EQ(GameAppAccess::map_hits(app), before);
}

TEST(LeftPanelEvent, ProjectTabsChooseTheLowerHalfWithoutTheQuickMenu) {
  const struct {
    bool quick;
    std::uint16_t code;
    bool start;
    bool expected;
  } cases[] = {
      {false, 131, false, true},
      {false, 130, true, false},
      {false, 128, true, true},
      {true, 131, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Settings settings = game_kit::quiet_settings();
    settings.quick_menu = c.quick;
    GameDriver g(settings);
    ASSERT_TRUE(g.started);
    GameAppAccess::lower_project(g.app()) = c.start;
    g.app().window_context().menu_click(c.code);
    EXPECT_EQ(GameAppAccess::lower_project(g.app()), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Focus view

TEST(FocusView, DialogAreaWhileTheStockMarketIsOpenOnALargerCanvas) {
  Settings settings = game_kit::quiet_settings();
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  EXPECT_EQ(app.focus_view(), std::nullopt);  // 640 x 480: the dialog area is the whole canvas

  g.d.set_canvas_size({1024, 768});
  g.d.frame();
  const render::Rect area = GameAppAccess::layout(app).dialog_area;
  ASSERT_LT(area.w, 1024);
  EXPECT_EQ(app.focus_view(), std::nullopt);
  // Business hours on a working day: the stock exchange opens.
  g.session().state().office_hours = 0;
  g.session().state().day_type = 0;
  ASSERT_TRUE(app.open_game_window("stock_market"));
  const std::optional<render::FocusView> focus = app.focus_view();
  ASSERT_TRUE(focus.has_value());
  EXPECT_EQ(focus->area, area);
  EXPECT_EQ(focus->display, (render::Size{area.w, area.h}));
  g.d.frame();
  EXPECT_EQ(GameAppAccess::desktop(app)->screen_area(), std::optional<render::Rect>(area));

  // The Classic canvas never focuses.
  GameAppAccess::settings(app).extras.classic_canvas = true;
  EXPECT_EQ(app.focus_view(), std::nullopt);
}

}  // namespace
}  // namespace vlk::app
