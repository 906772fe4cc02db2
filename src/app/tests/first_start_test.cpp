/*
 * Checks how the player's settings arise on a first start and how a Classic run overrides them
 * without losing them. A first start takes four choices from DIP.DAT and the zoom from the monitor
 * size, then writes the settings file; as long as that file is missing, the next start counts as
 * first again. A Classic run changes the settings in memory, and before a save the stored Modern
 * choices are merged back in. The last test covers the fix profiles, which switch groups of rule
 * options.
 */
#include <vlk/app/user_data.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;
using vlk::testing::sh;
using vlk::testing::shell_quote;

// DIP.DAT written by Python's struct module: eight little-endian words, then `extra` bytes.
fs::path python_dip(const TempDir& tmp, const std::string& name, const std::string& words, int cut = 16) {
  // The slice keeps the first `cut` of the 16 packed bytes: 16 leaves the file whole and 15 makes
  // it one byte too short.
  const fs::path path = tmp / name;
  // The path goes in as an argument and needs only shell quoting, while `words` becomes part of
  // the Python code and has to be a list of numbers from 0 to 65535.
  sh("python3 -c " +
     shell_quote("import struct,sys; open(sys.argv[1],'wb').write(struct.pack('<8H', " + words + ")[:" +
                 std::to_string(cut) + "])") +
     " " + shell_quote(path.string()));
  return path;
}

TEST(FirstStart, DipDatWordsTable) {
  vlk::testing::require_tools({"python3"});
  TempDir tmp;
  struct Case {
    std::string words;
    DipOptions options;
    std::string log;
  };
  // Counted from 0, word 2 is messages, word 4 Symbolleiste, word 6 the clock and word 7
  // day/night; the 9s in the third row sit in words that must have no effect. Nonzero means on,
  // and 12 means a 12 h clock. The last row catches a reader that looks at low bytes only: 256 has
  // a low byte of 0 yet turns messages on, and 3084 has a low byte of 12 yet gives 24 h.
  const std::vector<Case> cases{
      {"0,0,1,0,0,0,12,1", {true, false, true, true}, "messages true, Symbolleiste false, clock 12 h, day/night true"},
      {"0,0,1,0,0,0,24,1", {true, false, false, true}, "messages true, Symbolleiste false, clock 24 h, day/night true"},
      {"9,9,0,9,2,9,0,0", {false, true, false, false}, "messages false, Symbolleiste true, clock 24 h, day/night false"},
      {"0,0,256,0,0,0,3084,0", {true, false, false, false}, "clock 24 h"},  // 0x0c0c is not 12
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].words);
    const fs::path path = python_dip(tmp, "DIP" + std::to_string(i) + ".DAT", cases[i].words);
    const LogCapture log;
    EXPECT_EQ(read_dip_dat(path), cases[i].options);
    EXPECT_EQ(log.count("DIP.DAT " + path.string() + ": "), 1u);
    EXPECT_EQ(log.count(cases[i].log), 1u);
  }
  // Bytes after the first 16 do not matter.
  const fs::path longer = tmp / "LONG.DAT";
  // The tail is random, so a reader that used it would not give steady results. head stops after
  // 100 bytes, which also ends the endless read from /dev/urandom.
  sh("cat " + shell_quote(python_dip(tmp, "X.DAT", "0,0,0,0,1,0,12,0").string()) + " /dev/urandom | head -c 100 > " +
     shell_quote(longer.string()));
  EXPECT_EQ(read_dip_dat(longer), (DipOptions{false, true, true, false}));

  // A FIFO in its place (which a plain open would wait on for ever) is passed over at once.
  const fs::path fifo = tmp / "FIFO.DAT";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path :
       {python_dip(tmp, "SHORT.DAT", "0,0,1,0,1,0,12,1", 15), tmp / "MISSING.DAT", tmp.path(), fifo}) {
    // Each path is read in a child process with a limit of 20 seconds, so a read that blocks fails
    // this check instead of stopping the whole test run. The child reports by throwing, because an
    // expectation that failed there would not be counted in the parent.
    const auto child = vlk::testing::run_in_child(
        [&] {
          const LogCapture log;
          if (read_dip_dat(path) != std::nullopt) throw std::runtime_error("options read");
          if (log.count("DIP.DAT not readable at " + path.string() +
                        " (need 16 bytes); using the original's defaults") != 1) {
            throw std::runtime_error("no log line");
          }
        },
        20);
    EXPECT_TRUE(child.exited && child.exit_code == 0) << path << ": " << (child.timed_out ? "hangs" : child.err);
  }
}

TEST(FirstStart, BestFitZoomTable) {
  struct Case {
    int w, h, zoom;
  };
  // All rows agree with the smaller of w / 640 and h / 480 in whole numbers, held between 1 and 8.
  // For 2560x1440 that is min(4, 3) = 3, for 1280x810 min(2, 1) = 1, and for 7680x4320 min(12, 9)
  // = 9, cut to 8. Zero and negative sizes end at 1.
  for (const Case c : {Case{1920, 1080, 2}, Case{1280, 1024, 2}, Case{640, 800, 1}, Case{2560, 1440, 3},
                       Case{1600, 1440, 2}, Case{3840, 2160, 4}, Case{1024, 809, 1}, Case{1280, 810, 1}, Case{1920, 960, 2},
                       Case{0, 2160, 1}, Case{3840, 0, 1}, Case{-5, -5, 1}, Case{7680, 4320, 8}, Case{1200, 4320, 1}}) {
    EXPECT_EQ(best_fit_zoom(c.w, c.h), c.zoom) << c.w << "x" << c.h;
  }
}

TEST(FirstStart, WritesOnlyWithAKnownMonitorAndNoFixedWindow) {
  vlk::testing::require_tools({"python3", "jq"});
  TempDir tmp;
  // These words mean messages off, quick menu on, 12 h clock and day/night off, the opposite of
  // each default, so a choice that was not taken over shows up.
  const fs::path dip = python_dip(tmp, "DIP.DAT", "0,0,0,0,1,0,12,0");
  struct Case {
    std::string name;
    bool headless;
    bool window;
    render::Size display;
    bool writes;
  };
  // Each later row changes one condition of the first, and each change alone must prevent the
  // write.
  const std::vector<Case> cases{
      {"monitor known", false, false, {1920, 1080}, true},
      {"headless", true, false, {1920, 1080}, false},
      {"--window given", false, true, {1920, 1080}, false},
      {"display width 0", false, false, {0, 1080}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Every case gets its own folder, so no case finds the file of an earlier one. The folder does
    // not exist yet, so a successful write has to create it.
    const fs::path file = tmp / ("u" + std::to_string(i)) / "velkor.json";
    bool found = true;
    Settings s = load_settings(file, found);
    ASSERT_FALSE(found);
    const LogCapture log;
    EXPECT_EQ(first_start(s, dip, c.headless, c.window, c.display, file), c.writes);
    // The choices from DIP.DAT apply in all cases, even where nothing is written; only fullscreen,
    // zoom and the file depend on the monitor and the window options.
    EXPECT_FALSE(s.messages);
    EXPECT_TRUE(s.quick_menu);
    EXPECT_TRUE(s.hour12);
    EXPECT_FALSE(s.day_night);
    EXPECT_EQ(fs::exists(file), c.writes);
    EXPECT_EQ(s.fullscreen, c.writes);
    // 1080 / 480 gives zoom 2; without the write the zoom stays at its default of 0.
    EXPECT_EQ(s.zoom, c.writes ? 2 : 0);
    EXPECT_EQ(log.count("first start: monitor 1920x1080 -> borderless fullscreen, zoom 2"), c.writes ? 1u : 0u);
    if (c.writes) {
      // jq reads the file independently of load_settings, so a mistake shared by saving and
      // loading would still be noticed.
      EXPECT_EQ(sh("jq -c '[.fullscreen,.zoom,.messages,.quick_menu,.hour12,.day_night]' " + shell_quote(file.string())),
                "[true,2,false,true,true,false]\n");
    }
  }
  // Without DIP.DAT the four choices keep their defaults.
  Settings s;
  EXPECT_TRUE(first_start(s, tmp / "none" / "DIP.DAT", false, false, {2560, 1440}, tmp / "v" / "velkor.json"));
  EXPECT_TRUE(s.messages && !s.quick_menu && !s.hour12 && s.day_night);
  EXPECT_EQ(s.zoom, 3);
}

TEST(FirstStart, FailedWriteIsLoggedAndTheNextStartIsFirstAgain) {
  TempDir tmp;
  // A regular file in the place of the folder makes the write fail for every user, even root,
  // which a read-only folder would not.
  tmp.write("taken", "a file where the user folder should be");
  const fs::path file = tmp / "taken" / "velkor.json";
  Settings s;
  const LogCapture log;
  EXPECT_FALSE(first_start(s, tmp / "DIP.DAT", false, false, {1920, 1080}, file));
  EXPECT_EQ(log.count("first-start settings not saved: cannot write the settings file " + file.string()), 1u);
  EXPECT_TRUE(s.fullscreen);  // the choices stay in force for the run
  // Starts as true so that the check proves load_settings cleared it.
  bool found = true;
  (void)load_settings(file, found);
  EXPECT_FALSE(found);
}

TEST(FirstStart, ClassicOnAFirstStartStoresTheModernChoices) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  Settings s;
  // The order is the point of this test: first_start writes the file before Classic is applied, so
  // the file holds the Modern values while the settings in memory turn Classic.
  ASSERT_TRUE(first_start(s, tmp / "DIP.DAT", false, false, {1920, 1080}, file));
  apply_classic_run(s);
  EXPECT_TRUE(s.extras.classic_canvas);
  bool found = false;
  const Settings stored = load_settings(file, found);
  ASSERT_TRUE(found);
  EXPECT_FALSE(stored.extras.classic_canvas);
  EXPECT_TRUE(stored.extras.ghost_preview);
  EXPECT_EQ(stored.fixes_profile, FixesProfile::custom);
  // No value means that the player has made no choice of mods. Classic sets an empty list instead,
  // so a value here would mean that its choice had reached the file.
  EXPECT_FALSE(stored.mods.enabled.has_value());
}

// The player's own Modern choices, different from every Classic value.
Settings player_choices() {
  Settings s;
  s.extras.smooth_scrolling = true;
  s.extras.wheel = WheelMode::scroll;
  s.extras.max_magnify = 2;
  s.extras.ghost_preview = true;
  s.extras.colour_blind = true;
  s.extras.larger_text = true;
  s.extras.better_pictures = true;
  s.extras.picture_format = content::ImageFormat::jpg;
  s.extras.build_over = true;
  s.extras.station_rails = true;
  s.extras.project_map = true;
  sim::set_option(s.rules, "tweak.no_tax", true, nullptr);
  // The profile name and the rule switches are separate state. Setting the name alone would leave
  // the fixes off, so both are set together.
  s.fixes_profile = FixesProfile::all;
  apply_fixes_profile(s.rules, FixesProfile::all);
  s.mods.enabled = std::vector<std::string>{"trams"};
  s.mods.defaults["trams"]["colour"] = std::string("red");
  s.key_overrides["help"] = "F2";
  s.music_volume = 70;
  s.language = Language::en;
  return s;
}

TEST(ClassicRun, ReplacesTheModernChoicesAndKeepsTheRest) {
  const Settings player = player_choices();
  Settings s = player;
  apply_classic_run(s);
  const Extras& e = s.extras;
  EXPECT_TRUE(e.classic_canvas);
  // One member left on is enough to fail this, so the list has to cover each extra that Classic
  // turns off.
  EXPECT_FALSE(e.build_over || e.sp_build_over || e.auto_connect || e.station_rails || e.reserve_buildings ||
               e.ghost_preview || e.project_map || e.one_click_messages || e.right_click_closes_menu ||
               e.better_menus || e.auto_pause_messages || e.colour_blind || e.larger_text || e.better_pictures);
  EXPECT_EQ(e.picture_format, content::ImageFormat::bmp);
  // Scrolling, wheel and magnification are extras too, but Classic leaves them as the player set
  // them.
  EXPECT_TRUE(e.smooth_scrolling);
  EXPECT_EQ(e.wheel, WheelMode::scroll);
  EXPECT_EQ(e.max_magnify, 2);
  // The rules go back to their defaults as a whole, which removes the tweak as well as the fixes.
  EXPECT_EQ(s.rules, sim::RuleOptions{});
  EXPECT_EQ(s.fixes_profile, FixesProfile::none);
  EXPECT_EQ(s.mods.enabled, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  EXPECT_TRUE(s.mods.defaults.empty());
  EXPECT_EQ(s.key_overrides, player.key_overrides);
  EXPECT_EQ(s.music_volume, 70);
  EXPECT_EQ(s.language, Language::en);

  // The Extras form leaves the rule extras and the scrolling alone.
  Extras only = player.extras;
  apply_classic_run(only);
  EXPECT_TRUE(only.classic_canvas);
  EXPECT_TRUE(only.build_over && only.station_rails && only.project_map && only.smooth_scrolling);
  EXPECT_FALSE(only.ghost_preview || only.colour_blind || only.larger_text || only.better_pictures);
}

TEST(ClassicRun, StoringDuringClassicKeepsThePlayersChoices) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  ASSERT_TRUE(save_settings(file, player_choices()));
  bool found = false;
  Settings in_force = load_settings(file, found);
  ASSERT_TRUE(found);
  apply_classic_run(in_force);
  in_force.music_volume = 35;  // changed during the Classic run
  in_force.extras.edge_scrolling = true;

  // What the game application does before writing during a Classic run.
  Settings to_store = in_force;
  const Settings stored = load_settings(file, found);
  keep_stored_classic_choice(to_store, stored);
  ASSERT_TRUE(save_settings(file, to_store));

  const Settings after = load_settings(file, found);
  // Expected is a mixture: the player's own Modern choices, plus the volume and edge scrolling
  // changed during the Classic run, which Classic does not govern and which must therefore be
  // saved.
  Settings expected = player_choices();
  expected.music_volume = 35;
  expected.extras.edge_scrolling = true;
  EXPECT_TRUE(after == expected);
  EXPECT_EQ(after.mods, player_choices().mods);
  EXPECT_EQ(after.rules, player_choices().rules);
  EXPECT_EQ(after.extras.picture_format, content::ImageFormat::jpg);

  Extras pair = in_force.extras;
  keep_stored_classic_choice(pair, stored.extras);
  EXPECT_FALSE(pair.classic_canvas);
  EXPECT_TRUE(pair.ghost_preview && pair.colour_blind && pair.better_pictures);
  EXPECT_FALSE(pair.build_over);  // the Extras form copies only the presentation members
}

TEST(FixesProfile, ApplyCases) {
  std::vector<std::string> all_fix_ids;
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    // Fixes that are not switches are left out, because a profile only turns switches on or off.
    if (row.kind == sim::OptionKind::fix && row.is_switch()) all_fix_ids.emplace_back(row.id);
  }
  // This number and the 45 and 46 below have to change together when a fix switch is added or
  // removed.
  ASSERT_EQ(all_fix_ids.size(), 46u);

  sim::RuleOptions rules;
  // The entry put in beforehand shows that a call that changes nothing leaves the list as it was.
  std::vector<std::string> changed{"kept"};
  EXPECT_EQ(apply_fixes_profile(rules, FixesProfile::none, &changed), 0u);
  EXPECT_EQ(apply_fixes_profile(rules, FixesProfile::custom, &changed), 0u);
  EXPECT_EQ(changed, std::vector<std::string>{"kept"});

  ASSERT_TRUE(sim::set_option(rules, "fix.ui.message_overflow", true, nullptr));
  ASSERT_TRUE(sim::set_option(rules, "tweak.no_tax", true, nullptr));
  ASSERT_TRUE(sim::set_option_number(rules, "tweak.start_capital.amount", 5, nullptr));
  changed.clear();
  // One of the 46 fixes is already on, so only 45 change. The count and the list cover real
  // changes, not every switch of the profile.
  EXPECT_EQ(apply_fixes_profile(rules, FixesProfile::all, &changed), 45u);
  std::vector<std::string> expected = all_fix_ids;
  std::erase(expected, "fix.ui.message_overflow");
  EXPECT_EQ(changed, expected);  // catalogue order
  changed.clear();
  EXPECT_EQ(apply_fixes_profile(rules, FixesProfile::all, &changed), 0u);
  EXPECT_TRUE(changed.empty());
  // Custom must leave the switches alone, and the next call proves it: turning everything off
  // still changes all 46. The list is optional, as this call shows.
  EXPECT_EQ(apply_fixes_profile(rules, FixesProfile::custom), 0u);
  EXPECT_EQ(apply_fixes_profile(rules, FixesProfile::none, &changed), 46u);
  EXPECT_EQ(changed, all_fix_ids);
  // Tweaks and numbers are never touched.
  EXPECT_TRUE(rules.tweak.no_tax);
  EXPECT_EQ(sim::option_number(rules, *sim::find_option("tweak.start_capital.amount")), 5);
}

}  // namespace
}  // namespace vlk::app
