/*
 * These tests drive load_settings, save_settings and backup_and_reset_settings on real files in
 * temporary folders, and judge them by the record returned, the log lines and what is left on
 * disk. Reading is a table of file texts with the record and log lines expected of each. Writing
 * is checked by python3 and jq, and by a round trip in which random_settings makes a record and
 * as_read_back predicts what reading it gives. Later tests put folders, pipes, links, read-only
 * files and size limits in the way. Work under a size limit or a hang guard runs in a child
 * process, so that it cannot harm the tests that follow.
 */
#include <vlk/app/user_data.hpp>

#include <sys/resource.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vlk/save/json.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;
using vlk::testing::sh;
using vlk::testing::shell_quote;

// Throws on an unknown id, so a renamed option stops the test with its name instead of a null
// dereference. The reference leads to the row found in the catalogue and is not a copy.
const sim::OptionInfo& option(std::string_view id) {
  const sim::OptionInfo* row = sim::find_option(id);
  if (!row) throw std::logic_error("no rule option " + std::string(id));
  return *row;
}

// Collects pointers to the catalogue's own rows, in catalogue order. The tests that switch on the
// first 29 or 30 fixes depend on that order, as does the log text that names the fix at index 30.
std::vector<const sim::OptionInfo*> fix_switches() {
  std::vector<const sim::OptionInfo*> rows;
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    if (row.kind == sim::OptionKind::fix && row.is_switch()) rows.push_back(&row);
  }
  return rows;
}

// A "rules" object with the first n fix switches set to true.
std::string fixes_on(std::size_t n) {
  std::string text = "{";
  const auto rows = fix_switches();
  // The comma goes before every entry but the first: for ids a and b, n = 2 gives
  // {"a":true,"b":true}, and n = 0 gives {}. The index is not checked, so n must not exceed the
  // number of fix switches.
  for (std::size_t i = 0; i < n; ++i) text += (i ? ",\"" : "\"") + std::string(rows[i]->id) + "\":true";
  return text + "}";
}

// ---------------------------------------------------------------------------------------------
// Record

TEST(SettingsRecord, NewRecordHoldsTheDefaults) {
  const Settings s;
  EXPECT_FALSE(s.language.has_value());
  EXPECT_TRUE(s.messages);
  EXPECT_FALSE(s.hour12);
  EXPECT_TRUE(s.day_night);
  EXPECT_FALSE(s.quick_menu);
  EXPECT_EQ(s.speed, 80);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_EQ(s.display_format, DisplayFormat::automatic);
  // 0 by 0 stands for the automatic resolution; it is written to the file as "auto".
  EXPECT_EQ(s.resolution, (render::Size{0, 0}));
  EXPECT_EQ(s.editor_ui_scale, 0);
  EXPECT_TRUE(s.editor_dosbox_drive_c.empty());
  EXPECT_FALSE(s.editor_expert);
  EXPECT_EQ(s.zoom, 0);
  EXPECT_EQ(s.music_volume, 100);
  EXPECT_EQ(s.effects_volume, 100);
  EXPECT_TRUE(s.news_videos);
  EXPECT_TRUE(s.mux_videos);
  EXPECT_FALSE(s.mouse_confine);
  EXPECT_EQ(s.autosave, AutosaveMode::off);
  EXPECT_TRUE(s.language_pack.empty());
  EXPECT_TRUE(s.record_replays);
  EXPECT_EQ(s.music_source, audio::MusicSource::automatic);
  EXPECT_EQ(s.fixes_profile, FixesProfile::custom);
  EXPECT_TRUE(s.key_overrides.empty());
  // No list at all, which is not the same as an empty list; AbsentAndEmptyModListDiffer holds the
  // two apart.
  EXPECT_FALSE(s.mods.enabled.has_value());
  EXPECT_TRUE(s.mods.defaults.empty());
  EXPECT_TRUE(s.rules.vanilla());
  EXPECT_EQ(s.rules, sim::RuleOptions{});
  // Comparing with a fresh RuleOptions would still pass if a default inside it were switched on.
  // Walking the catalogue pins every switch to off and names the one that is not.
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    if (row.is_switch()) {
      EXPECT_FALSE(sim::option_flag(s.rules, row)) << row.id;
    }
  }
  const Extras& e = s.extras;
  EXPECT_FALSE(e.classic_canvas || e.smooth_scrolling || e.edge_scrolling || e.drag_scrolling || e.build_over ||
               e.sp_build_over || e.auto_connect || e.station_rails || e.reserve_buildings || e.project_map ||
               e.auto_pause_messages || e.colour_blind || e.larger_text || e.better_pictures);
  // These four extras start switched on, unlike the group above, so a file that lacks their keys
  // must leave them true.
  EXPECT_TRUE(e.ghost_preview && e.one_click_messages && e.right_click_closes_menu && e.better_menus);
  EXPECT_EQ(e.wheel, WheelMode::zoom);
  EXPECT_EQ(e.max_magnify, 3);
  EXPECT_EQ(e.picture_format, content::ImageFormat::bmp);
}

TEST(SettingsRecord, EnumerationNames) {
  EXPECT_EQ(autosave_mode_name(AutosaveMode::off), "off");
  EXPECT_EQ(autosave_mode_name(AutosaveMode::monthly), "monthly");
  EXPECT_EQ(autosave_mode_name(AutosaveMode::quarterly), "quarterly");
  // A value outside the enumeration gets the name of the default, never an empty text, so that
  // whatever is written can be read again. The same holds for profile 3, which is named custom.
  EXPECT_EQ(autosave_mode_name(static_cast<AutosaveMode>(7)), "off");
  EXPECT_EQ(fixes_profile_name(FixesProfile::custom), "custom");
  EXPECT_EQ(fixes_profile_name(FixesProfile::all), "all");
  EXPECT_EQ(fixes_profile_name(FixesProfile::none), "none");
  EXPECT_EQ(fixes_profile_name(static_cast<FixesProfile>(3)), "custom");
}

// Two stored members, a flag and a format, appear as one mode. With the flag off the format has no
// say: png and jpg both give classic_bmp. The second table goes the other way and expects both
// members to be set.
TEST(SettingsRecord, PictureModeFoldsTheTwoMembers) {
  using content::ImageFormat;
  struct Case {
    bool better;
    ImageFormat format;
    PictureMode mode;
  };
  for (const Case c : {Case{false, ImageFormat::png, PictureMode::classic_bmp},
                       Case{false, ImageFormat::jpg, PictureMode::classic_bmp},
                       Case{true, ImageFormat::bmp, PictureMode::bmp}, Case{true, ImageFormat::png, PictureMode::png},
                       Case{true, ImageFormat::jpg, PictureMode::jpg}}) {
    Extras e;
    e.better_pictures = c.better;
    e.picture_format = c.format;
    EXPECT_EQ(picture_mode(e), c.mode);
  }
  struct Set {
    PictureMode mode;
    bool better;
    ImageFormat format;
  };
  for (const Set c : {Set{PictureMode::classic_bmp, false, ImageFormat::bmp}, Set{PictureMode::bmp, true, ImageFormat::bmp},
                      Set{PictureMode::png, true, ImageFormat::png}, Set{PictureMode::jpg, true, ImageFormat::jpg}}) {
    Extras e;
    // Starts from the opposite flag and from jpg, so that set_picture_mode has to write the flag
    // in every row and the format in every row but the jpg one; a member it forgot would keep the
    // wrong value.
    e.better_pictures = !c.better;
    e.picture_format = ImageFormat::jpg;
    set_picture_mode(e, c.mode);
    EXPECT_EQ(e.better_pictures, c.better);
    EXPECT_EQ(e.picture_format, c.format);
  }
  // Through picture_mode and back, a format kept with better pictures off returns to bmp.
  Extras off;
  off.picture_format = ImageFormat::png;
  // With the flag off, png folds to classic_bmp, and setting that mode writes bmp. as_read_back
  // uses the same pair of calls to predict what the file returns.
  set_picture_mode(off, picture_mode(off));
  EXPECT_EQ(off.picture_format, ImageFormat::bmp);
}

TEST(SettingsRecord, AbsentAndEmptyModListDiffer) {
  ModChoices deferred;
  ModChoices none;
  // emplace() makes a list that is present and empty. In the file this is "enabled": [], while an
  // absent list leaves the key out.
  none.enabled.emplace();
  EXPECT_FALSE(deferred.enabled.has_value());
  EXPECT_TRUE(none.enabled.has_value());
  EXPECT_TRUE(none.enabled->empty());
  EXPECT_NE(deferred, none);
  ModChoices moved;
  moved.defaults["m"]["k"] = std::int64_t{4};
  ModChoices target;
  // The target first receives the empty list and then a record without one. The second assignment
  // must clear the optional again; if it merged, the empty list would stay and the absent state
  // would be lost.
  target = std::move(none);
  EXPECT_EQ(target.enabled, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  target = std::move(moved);
  EXPECT_FALSE(target.enabled.has_value());
  EXPECT_EQ(std::get<std::int64_t>(target.defaults.at("m").at("k")), 4);
}

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
  std::string name;
  std::string file;  // the file's text; "<missing>" for no file
  // What load_settings must report through its second argument: false when the file is missing,
  // malformed or not a JSON object, true for any object, even an empty one or one full of unusable
  // values.
  bool found;
  std::function<void(const Settings&)> check;
  std::vector<std::string> logs;  // each appears exactly once; "{path}" stands for the file's path
};

// Lines of module app that report a settings value (warnings and migrations), beside the
// "settings read from" line.
std::size_t value_lines(const LogCapture& log) {
  // A line counts when it has both the module tag and "settings: " with the colon. Lines such as
  // "settings read from" and "settings file ... is malformed" have no colon straight after the
  // word and stay out.
  std::size_t n = 0;
  for (const std::string& line : log.lines()) {
    if (line.find("[app]") != std::string::npos && line.find("settings: ") != std::string::npos) ++n;
  }
  return n;
}

TEST(SettingsFile, ReadEdgeCases) {
  // Compares the whole record, so a row that uses this check also shows that no other member was
  // touched by the text it reads.
  const auto defaults = [](const Settings& s) { EXPECT_EQ(s, Settings{}); };
  const std::string thirty_fixes = fixes_on(30);
  const std::vector<ReadCase> cases{
      {"empty file", "", false, defaults, {"settings file {path} is malformed (JSON 1:1: "}},
      {"missing file", "<missing>", false, defaults, {"no settings file at {path}; using defaults"}},
      {"not an object", "[1, 2]", false, defaults, {"settings file {path} is not a JSON object; using defaults"}},
      {"empty object", "{}", true, defaults, {"settings read from {path}"}},
      {"speed 200", R"({"speed": 200})", true, [](const Settings& s) { EXPECT_EQ(s.speed, 80); }, {}},
      {"speed 12.5", R"({"speed": 12.5})", true, [](const Settings& s) { EXPECT_EQ(s.speed, 80); }, {}},
      {"speed -4 and volumes", R"({"speed": -4, "music_volume": 101, "effects_volume": "50"})", true,
       [](const Settings& s) {
         // A negative speed is raised to 0. The volume 101 and the text "50" both end at 100,
         // which is the top of the range as well as the default.
         EXPECT_EQ(s.speed, 0);
         EXPECT_EQ(s.music_volume, 100);
         EXPECT_EQ(s.effects_volume, 100);
       },
       {}},
      {"zoom -3", R"({"zoom": -3})", true, [](const Settings& s) { EXPECT_EQ(s.zoom, 0); }, {}},
      {"zoom 17", R"({"zoom": 17})", true, [](const Settings& s) { EXPECT_EQ(s.zoom, 16); }, {}},
      {"magnify 0", R"({"extras": {"magnify": 0}})", true, [](const Settings& s) { EXPECT_EQ(s.extras.max_magnify, 1); },
       {}},
      {"magnify 9", R"({"extras": {"magnify": 9}})", true, [](const Settings& s) { EXPECT_EQ(s.extras.max_magnify, 3); },
       {}},
      {"ui_scale 30", R"({"editor": {"ui_scale": 30, "dosbox_drive_c": "/dos/c", "expert": true}})", true,
       [](const Settings& s) {
         // 0 is a value of its own, and any other scale lies within 75..250. So 30 is raised to
         // 75, 300 is lowered to 250, and the negative -20 becomes 0, not 75.
         EXPECT_EQ(s.editor_ui_scale, 75);
         EXPECT_EQ(s.editor_dosbox_drive_c, "/dos/c");
         EXPECT_TRUE(s.editor_expert);
       },
       {}},
      {"ui_scale out of range", R"({"editor": {"ui_scale": 300}})", true,
       [](const Settings& s) { EXPECT_EQ(s.editor_ui_scale, 250); }, {}},
      {"ui_scale negative", R"({"editor": {"ui_scale": -20}})", true,
       [](const Settings& s) { EXPECT_EQ(s.editor_ui_scale, 0); }, {}},
      {"resolution auto is silent", R"({"resolution": "auto", "display_format": "16:10"})", true,
       [](const Settings& s) {
         // "auto" in small letters is the proper text and gives the 0 by 0 size without a log
         // line. "AUTO" in capitals, as in the display format row below, is unknown and reported,
         // though the result is the same.
         EXPECT_EQ(s.resolution, (render::Size{}));
         EXPECT_EQ(s.display_format, DisplayFormat::r16_10);
       },
       {}},
      {"resolution size", R"({"resolution": "1920x1080", "fullscreen": true})", true,
       [](const Settings& s) {
         EXPECT_EQ(s.resolution, (render::Size{1920, 1080}));
         EXPECT_TRUE(s.fullscreen);
       },
       {}},
      {"resolution capital X", R"({"resolution": "1920X1080"})", true,
       [](const Settings& s) { EXPECT_EQ(s.resolution, (render::Size{})); },
       {R"(settings: "resolution" '1920X1080' is no size of 640x480 or more; AUTO is used)"}},
      {"resolution 639 wide", R"({"resolution": "639x480"})", true,
       [](const Settings& s) { EXPECT_EQ(s.resolution, (render::Size{})); },
       {R"(settings: "resolution" '639x480' is no size of 640x480 or more; AUTO is used)"}},
      {"display format AUTO", R"({"display_format": "AUTO"})", true,
       [](const Settings& s) { EXPECT_EQ(s.display_format, DisplayFormat::automatic); },
       {R"(settings: unknown "display_format" 'AUTO'; AUTO is used)"}},
      {"wheel beats mouse_wheel", R"({"extras": {"wheel": "scroll", "mouse_wheel": false}})", true,
       [](const Settings& s) { EXPECT_EQ(s.extras.wheel, WheelMode::scroll); }, {}},
      {"mouse_wheel without wheel", R"({"extras": {"mouse_wheel": true}})", true,
       [](const Settings& s) { EXPECT_EQ(s.extras.wheel, WheelMode::scroll); }, {}},
      {"other wheel text", R"({"extras": {"wheel": "Scroll", "mouse_wheel": true}})", true,
       [](const Settings& s) { EXPECT_EQ(s.extras.wheel, WheelMode::zoom); }, {}},
      {"picture format normalised", R"({"extras": {"better_pictures": false, "picture_format": "png"}})", true,
       [](const Settings& s) {
         // The png in the file is not kept while better pictures are off, and no line is logged
         // for it.
         EXPECT_FALSE(s.extras.better_pictures);
         EXPECT_EQ(s.extras.picture_format, content::ImageFormat::bmp);
       },
       {}},
      {"picture format kept", R"({"extras": {"better_pictures": true, "picture_format": "jpg"}})", true,
       [](const Settings& s) { EXPECT_EQ(picture_mode(s.extras), PictureMode::jpg); }, {}},
      {"picture format unknown", R"({"extras": {"better_pictures": true, "picture_format": "gif"}})", true,
       [](const Settings& s) { EXPECT_EQ(picture_mode(s.extras), PictureMode::bmp); },
       {"settings: picture_format 'gif' is not bmp, png or jpg; using bmp"}},
      {"old Classic choice", R"({"extras": {"classic_canvas": true, "ghost_preview": false, "better_menus": false}})",
       true,
       [](const Settings& s) {
         // A stored Classic choice is dropped together with the presets saved beside it:
         // ghost_preview and better_menus were false in the file and come back as true.
         EXPECT_FALSE(s.extras.classic_canvas);
         EXPECT_TRUE(s.extras.ghost_preview);
         EXPECT_TRUE(s.extras.better_menus);
       },
       {"settings: the Classic choice stored by an older version is dropped (Classic is chosen per launch now); the "
        "remake presets are back"}},
      {"retired extras", R"({"extras": {"title_edge_fill": 1, "full_system_button": false}})", true, defaults,
       {R"(settings: "title_edge_fill" is no longer a setting (the title edge fill is always on outside Classic); ignored)",
        R"(settings: "full_system_button" is no longer a setting (full edge areas are always on outside Classic); ignored)"}},
      {"rule extras moved", R"({"extras": {"project_map": true, "auto_connect": 1}})", true,
       [](const Settings& s) {
         // Without a "rule_extras" object the rule extras are still taken from "extras". They must
         // be real booleans: true is accepted for project_map, while the number 1 leaves
         // auto_connect off.
         EXPECT_TRUE(s.extras.project_map);
         EXPECT_FALSE(s.extras.auto_connect);
       },
       {R"(settings: the rule extras moved from "extras" to "rule_extras" (SPIELREGELN page))"}},
      {"rule extras in place", R"({"extras": {"project_map": true}, "rule_extras": {"build_over": true}})", true,
       [](const Settings& s) {
         // Once "rule_extras" exists it alone decides. The project_map left in "extras" is ignored
         // without a line, and nothing is reported as moved.
         EXPECT_FALSE(s.extras.project_map);
         EXPECT_TRUE(s.extras.build_over);
       },
       {}},
      {"enabled []", R"({"mods": {"enabled": []}})", true,
       [](const Settings& s) {
         // An assertion, because the next line looks into the optional and must not run when it is
         // empty.
         ASSERT_TRUE(s.mods.enabled.has_value());
         EXPECT_TRUE(s.mods.enabled->empty());
       },
       {}},
      {"mods {}", R"({"mods": {}})", true, [](const Settings& s) { EXPECT_FALSE(s.mods.enabled.has_value()); }, {}},
      {"enabled duplicates", R"({"mods": {"enabled": ["a", "a", 3, "b"]}})", true,
       [](const Settings& s) { EXPECT_EQ(s.mods.enabled, (std::vector<std::string>{"a", "b"})); },
       {R"(settings: mods.enabled entry "a" ignored)", "settings: mods.enabled entry 3 ignored"}},
      {"mod defaults",
       R"({"mods": {"defaults": {"m": {"b": true, "i": -5, "f": 1.5, "s": "x", "n": null}, "e": {}, "z": 3}}})", true,
       [](const Settings& s) {
         // One mod remains of three: "e" has no values and "z" is not an object, and both vanish
         // without a line. Within "m" the null is dropped and reported, which leaves four values.
         ASSERT_EQ(s.mods.defaults.size(), 1u);
         const auto& m = s.mods.defaults.at("m");
         ASSERT_EQ(m.size(), 4u);
         EXPECT_EQ(m.at("b"), ModSettingValue(true));
         EXPECT_EQ(m.at("i"), ModSettingValue(std::int64_t{-5}));
         // A number with a fraction is stored as the integer 0; it is neither cut to 1 nor kept as
         // 1.5. The comparison also fixes the type held by the variant.
         EXPECT_EQ(m.at("f"), ModSettingValue(std::int64_t{0}));
         EXPECT_EQ(m.at("s"), ModSettingValue(std::string("x")));
       },
       {"settings: mods.defaults.m.n = null ignored"}},
      {"30 fixes all on", R"({"rules": )" + thirty_fixes + "}", true,
       [](const Settings& s) {
         // A file with 30 fixes on and no profile is taken to mean all of them. The profile then
         // switches on the fixes beyond the first 30, so every switch is checked here; the second
         // log line counts those added and begins with the one at index 30.
         EXPECT_EQ(s.fixes_profile, FixesProfile::all);
         for (const auto* row : fix_switches()) EXPECT_TRUE(sim::option_flag(s.rules, *row)) << row->id;
       },
       {"settings: 30 fixes all on and no fixes_profile; migrated to fixes_profile all",
        "settings: fixes_profile all changed " + std::to_string(fix_switches().size() - 30) + " fix(es): " +
            std::string(fix_switches()[30]->id) + ", "}},
      {"29 fixes all on", R"({"rules": )" + fixes_on(29) + "}", true,
       [](const Settings& s) {
         // One fix short of 30, so nothing is migrated: index 28, the last one named in the file,
         // is on, and index 29 stays off.
         EXPECT_EQ(s.fixes_profile, FixesProfile::custom);
         EXPECT_TRUE(sim::option_flag(s.rules, *fix_switches()[28]));
         EXPECT_FALSE(sim::option_flag(s.rules, *fix_switches()[29]));
       },
       {}},
      {"profile inside rules", R"({"rules": {"fixes_profile": "all"}})", true,
       [](const Settings& s) { EXPECT_EQ(s.fixes_profile, FixesProfile::custom); }, {}},
      {"all without rules", R"({"fixes_profile": "all"})", true,
       [](const Settings& s) {
         // A profile counts only beside a "rules" object. Alone in the file it is passed over
         // without a line, and no fix is switched on.
         EXPECT_EQ(s.fixes_profile, FixesProfile::custom);
         EXPECT_TRUE(s.rules.vanilla());
       },
       {}},
      {"profile none wins", R"({"rules": {"fix.ui.message_overflow": true}, "fixes_profile": "none"})", true,
       [](const Settings& s) {
         // The profile is applied after the single switches and overrides them: the fix set to
         // true in the file is off again, and the log names it as the one change.
         EXPECT_EQ(s.fixes_profile, FixesProfile::none);
         EXPECT_TRUE(s.rules.vanilla());
       },
       {"settings: fixes_profile none changed 1 fix(es): fix.ui.message_overflow"}},
      {"unknown profile", R"({"rules": {}, "fixes_profile": "most"})", true,
       [](const Settings& s) { EXPECT_EQ(s.fixes_profile, FixesProfile::custom); },
       {"settings: unknown fixes_profile 'most'; using custom"}},
      {"rule numbers",
       R"({"rules": {"tweak.start_capital": true, "tweak.start_capital.amount": 0, "tweak.monthly_payment": "yes",
                     "tweak.monthly_payment.amount": 2.5, "tweak.no_tax": true, "fix.nothing": true}})",
       true,
       [](const Settings& s) {
         // The switch stays on although its amount is refused: 0 lies outside 1..1000000000, so
         // the default amount remains and a line says why. The other odd entries are silent: the
         // text "yes" leaves its switch off, the fraction 2.5 becomes the option's minimum, and
         // the unknown fix.nothing is skipped.
         EXPECT_TRUE(s.rules.tweak.start_capital);
         EXPECT_EQ(sim::option_number(s.rules, option("tweak.start_capital.amount")),
                   sim::option_number(sim::RuleOptions{}, option("tweak.start_capital.amount")));
         EXPECT_FALSE(sim::option_flag(s.rules, option("tweak.monthly_payment")));
         EXPECT_EQ(sim::option_number(s.rules, option("tweak.monthly_payment.amount")),
                   option("tweak.monthly_payment.amount").min);
         EXPECT_TRUE(s.rules.tweak.no_tax);
       },
       {"settings: option tweak.start_capital.amount: rule option 'tweak.start_capital.amount' = 0 is outside "
        "1..1000000000"}},
      {"boerse_refresh moved", R"({"extras": {"boerse_refresh": "yes"}})", true,
       [](const Settings& s) { EXPECT_TRUE(s.rules.fix.boerse_refresh); },
       {"settings: extras.boerse_refresh (on) moved to the fix fix.ui.boerse_refresh (on)"}},
      {"boerse_refresh under profile none",
       R"({"extras": {"boerse_refresh": true}, "rules": {}, "fixes_profile": "none"})", true,
       [](const Settings& s) { EXPECT_FALSE(s.rules.fix.boerse_refresh); },
       {"settings: extras.boerse_refresh (on) moved to the fix fix.ui.boerse_refresh (off)"}},
      {"boerse_refresh off", R"({"extras": {"boerse_refresh": false}, "rules": {"fix.ui.boerse_refresh": true}})", true,
       [](const Settings& s) { EXPECT_FALSE(s.rules.fix.boerse_refresh); },
       {"settings: extras.boerse_refresh (off) moved to the fix fix.ui.boerse_refresh (off)"}},
      {"retired cash_floor", R"({"rules": {"tweak.cash_floor": true, "tweak.cash_floor.amount": 5}})", true, defaults,
       {"settings: the retired rule tweak.cash_floor (Mindestkasse) is dropped; see tweak.start_capital"}},
      {"enumeration texts", R"({"autosave": "weekly", "music_source": "CD", "language": "fr"})", true, defaults,
       {"settings: autosave 'weekly' is not off, monthly or quarterly; using off",
        "settings: music_source 'CD' is not auto, cd, adlib or mod; using auto"}},
      {"enumerations", R"({"autosave": "quarterly", "music_source": "adlib", "language": "en", "language_pack": "pt-BR"})",
       true,
       [](const Settings& s) {
         EXPECT_EQ(s.autosave, AutosaveMode::quarterly);
         EXPECT_EQ(s.music_source, audio::MusicSource::adlib);
         EXPECT_EQ(s.language, Language::en);
         EXPECT_EQ(s.language_pack, "pt-BR");
       },
       {}},
      {"language pack path", R"({"language_pack": "../../etc/passwd"})", true,
       [](const Settings& s) { EXPECT_TRUE(s.language_pack.empty()); },
       {"settings: language_pack '../../etc/passwd' is not a pack name; no pack is used"}},
      {"keys", R"({"keys": {"help": "F2", "quick_save": 5}})", true,
       [](const Settings& s) {
         // One bad binding costs only itself: the number under quick_save is reported and left
         // out, while help keeps its F2.
         EXPECT_EQ(s.key_overrides, (std::map<std::string, std::string>{{"help", "F2"}}));
       },
       {"settings: keys.quick_save ignored (not a text)"}},
      {"wrong kinds are silent",
       R"({"messages": 0, "hour12": "true", "zoom": "2", "editor": [], "extras": 5, "mods": [], "keys": [],
           "language_pack": 3, "resolution": 1920, "rules": [true]})",
       true, defaults, {}},
      {"control bytes in texts", "{\"autosave\": \"a\\u0001b\"}", true, defaults,
       {"settings: autosave 'a\\x01b' is not off, monthly or quarterly; using off"}},
  };

  TempDir tmp;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ReadCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // A file name of its own for every row, so that nothing written or logged for one row can be
    // taken for the next.
    const fs::path path = tmp / ("case" + std::to_string(i) + ".json");
    if (c.file != "<missing>") tmp.write(path.filename(), c.file);
    const LogCapture log;
    // Starts as the opposite of the expected value, so load_settings has to set it in either case;
    // leaving it alone fails the row.
    bool found = !c.found;
    const Settings s = load_settings(path, found);
    EXPECT_EQ(found, c.found);
    c.check(s);
    std::size_t expected_value_lines = 0;
    // A copy of the text, because the placeholder is replaced in it; the path is not known when
    // the table is built. The 6 is the length of "{path}".
    for (std::string text : c.logs) {
      if (const auto at = text.find("{path}"); at != std::string::npos) text.replace(at, 6, path.string());
      EXPECT_EQ(log.count(text), 1u) << text;
      // Adds up the value lines the row announces, and the comparison after the loop makes the
      // list complete: a warning that the row does not mention raises the count in the log and
      // fails it. "retired extras", for example, announces two. A row with an empty list thus
      // demands silence about its values.
      if (text.find("settings: ") != std::string::npos) ++expected_value_lines;
    }
    EXPECT_EQ(value_lines(log), expected_value_lines);
    if (c.found) {
      EXPECT_EQ(log.count("settings read from " + path.string()), 1u);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

Settings sample_settings() {
  Settings s;
  s.language = Language::de;
  s.speed = 40;
  s.resolution = {1920, 1080};
  s.display_format = DisplayFormat::r16_9;
  // Letters outside ASCII have to reach the file as UTF-8 and not as escapes; the comparison with
  // Python's output below relies on it.
  s.editor_dosbox_drive_c = "/spiele/dosbox/LAUFWERK-Ä";
  s.extras.better_pictures = true;
  s.extras.picture_format = content::ImageFormat::png;
  s.extras.station_rails = true;
  // Deliberately not in alphabetical order: the enabled list must be written in the order given,
  // whereas the mods under "defaults" are expected sorted by name.
  s.mods.enabled = std::vector<std::string>{"zeta", "alpha"};
  s.mods.defaults["alpha"]["colour"] = std::string("grün");
  s.mods.defaults["alpha"]["count"] = std::int64_t{-3};
  s.mods.defaults["zeta"]["on"] = true;
  s.key_overrides["help"] = "F2";
  // Added after "help" but written before it, because key_overrides is a std::map and goes through
  // its keys in sorted order.
  s.key_overrides["entry_next"] = "M";
  return s;
}

std::string tool(const std::string& command) { return sh(command); }

TEST(SettingsFile, WrittenFileIsPrettyJsonInTheOrderOfTheFormat) {
  vlk::testing::require_tools({"python3", "jq"});
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  ASSERT_TRUE(save_settings(file, sample_settings()));
  const std::string q = shell_quote(file.string());
  // Python parses the file and prints it again with an indent of 2 and unescaped letters. Equal
  // text means the file is valid JSON and has exactly that layout, down to the newline at its end.
  EXPECT_EQ(tool("python3 -m json.tool --indent 2 --no-ensure-ascii " + q), vlk::testing::read_text(file));

  // The keys present in both records. "language" comes first and "keys" last, and each is written
  // only when there is something to say: the default record further down has neither.
  // keys_unsorted is used because jq's plain keys would sort them and hide the order of the file.
  const std::string base_keys =
      "messages,hour12,day_night,quick_menu,speed,music_volume,effects_volume,news_videos,mux_videos,mouse_confine,"
      "autosave,language_pack,record_replays,music_source,fullscreen,display_format,resolution,zoom,editor,extras,"
      "rule_extras,rules,fixes_profile,mods";
  EXPECT_EQ(tool("jq -r 'keys_unsorted|join(\",\")' " + q), "language," + base_keys + ",keys\n");
  EXPECT_EQ(tool("jq -r '.editor|keys_unsorted|join(\",\")' " + q), "ui_scale,dosbox_drive_c,expert\n");
  EXPECT_EQ(tool("jq -r '.extras|keys_unsorted|join(\",\")' " + q),
            "smooth_scrolling,edge_scrolling,wheel,drag_scrolling,ghost_preview,one_click_messages,"
            "right_click_closes_menu,better_menus,auto_pause_messages,colour_blind,larger_text,better_pictures,"
            "picture_format,magnify\n");
  EXPECT_EQ(tool("jq -r '.rule_extras|keys_unsorted|join(\",\")' " + q),
            "auto_connect,station_rails,project_map,build_over,sp_build_over,reserve_buildings\n");
  EXPECT_EQ(tool("jq -c '[.language,.resolution,.display_format,.extras.picture_format,.mods,.keys]' " + q),
            R"(["de","1920x1080","16:9","png",{"enabled":["zeta","alpha"],"defaults":{"alpha":{"colour":"grün","count":-3},"zeta":{"on":true}}},{"entry_next":"M","help":"F2"}])"
            "\n");

  // Written over the sample file, so a leftover key of the earlier record would show in the list.
  ASSERT_TRUE(save_settings(file, Settings{}));
  EXPECT_EQ(tool("jq -r 'keys_unsorted|join(\",\")' " + q), base_keys + "\n");
  // The default record has no mod list, so "mods" holds just its "defaults"; "rules" is empty
  // since no switch is on, and the 0 by 0 resolution appears as "auto".
  EXPECT_EQ(tool("jq -c '[.mods,.rules,.resolution,.display_format,.autosave,.music_source,.fixes_profile]' " + q),
            R"([{"defaults":{}},{},"auto","auto","off","auto","custom"])"
            "\n");
  EXPECT_EQ(tool("python3 -m json.tool --indent 2 --no-ensure-ascii " + q), vlk::testing::read_text(file));
}

TEST(SettingsFile, RulesHoldOnlySwitchesOnAndNumbersUnderParentsOn) {
  vlk::testing::require_tools({"jq"});
  Settings s;
  ASSERT_TRUE(sim::set_option(s.rules, "fix.ui.message_overflow", true, nullptr));
  ASSERT_TRUE(sim::set_option(s.rules, "tweak.start_capital", true, nullptr));
  // This amount is written because its switch tweak.start_capital is on. The one set next belongs
  // to tweak.monthly_payment, which is off, so it is missing from the file although it differs
  // from its default.
  ASSERT_TRUE(sim::set_option_number(s.rules, "tweak.start_capital.amount", 777, nullptr));
  ASSERT_TRUE(sim::set_option_number(s.rules, "tweak.monthly_payment.amount",
                                     option("tweak.monthly_payment.amount").max, nullptr));
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  ASSERT_TRUE(save_settings(file, s));
  EXPECT_EQ(tool("jq -c .rules " + shell_quote(file.string())),
            R"({"fix.ui.message_overflow":true,"tweak.start_capital":true,"tweak.start_capital.amount":777})"
            "\n");
  // Every switch on: every switch true, every number written, in catalogue order.
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    if (row.is_switch()) sim::set_option(s.rules, row.id, true, nullptr);
  }
  ASSERT_TRUE(save_settings(file, s));
  std::string ids;
  for (const sim::OptionInfo& row : sim::option_catalogue()) ids += std::string(row.id) + "\n";
  // With every switch on, every number has its parent on as well, so the ids in the file must
  // match the whole catalogue one for one and in its order.
  EXPECT_EQ(tool("jq -r '.rules|keys_unsorted[]' " + shell_quote(file.string())), ids);
  EXPECT_EQ(tool("jq -r '[.rules[]|select(type==\"boolean\" and .==false)]|length' " + shell_quote(file.string())),
            "0\n");
}

// A random record in the domain of every member.
Settings random_settings(std::mt19937& rng) {
  // Gives 0..n-1; n must be above 0, since it is the divisor of the remainder.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto coin = [&] { return pick(2) == 1; };
  // Joins 1 to n pieces into a text. The pieces include a quote, a backslash and letters of two
  // bytes, so that names and values go through the escaping in both directions.
  const auto word = [&](int n) {
    std::string text;
    static const std::array<const char*, 15> kPieces{"a", "b", "c", "x", "y", "z", "Ä", "\"", "\\", "/", " ", "-",
                                                     "_", "0", "é"};
    for (int i = pick(n) + 1; i > 0; --i) text += kPieces[static_cast<std::size_t>(pick(15))];
    return text;
  };
  Settings s;
  if (pick(3) != 0) s.language = coin() ? Language::de : Language::en;
  s.messages = coin();
  s.hour12 = coin();
  s.day_night = coin();
  s.quick_menu = coin();
  s.speed = pick(81);
  s.fullscreen = coin();
  s.display_format = kDisplayFormats[static_cast<std::size_t>(pick(6))];
  // The sizes run from 640 by 480, the smallest the reader accepts, up to 16384 either way, both
  // ends included. Half of the records keep the automatic size.
  if (coin()) s.resolution = {640 + pick(16384 - 640 + 1), 480 + pick(16384 - 480 + 1)};
  // Either 0 or 75..250, as pick(176) is at most 175. A scale between 1 and 74 would be raised to
  // 75 on reading, and the round trip would differ.
  s.editor_ui_scale = coin() ? 0 : 75 + pick(176);
  if (coin()) s.editor_dosbox_drive_c = word(20);
  s.editor_expert = coin();
  s.zoom = pick(17);
  Extras& e = s.extras;
  // Set at random although reading never brings it back; as_read_back clears it, so a file that
  // did restore it would fail the comparison.
  e.classic_canvas = coin();
  // The switches are reached through member pointers. A new boolean in Extras has to be added to
  // this list, or the round trip tries it with its default value alone.
  for (bool Extras::*m : {&Extras::smooth_scrolling, &Extras::edge_scrolling, &Extras::drag_scrolling, &Extras::build_over,
                          &Extras::sp_build_over, &Extras::auto_connect, &Extras::station_rails,
                          &Extras::reserve_buildings, &Extras::ghost_preview, &Extras::project_map,
                          &Extras::one_click_messages, &Extras::right_click_closes_menu, &Extras::better_menus,
                          &Extras::auto_pause_messages, &Extras::colour_blind, &Extras::larger_text,
                          &Extras::better_pictures}) {
    e.*m = coin();
  }
  e.wheel = coin() ? WheelMode::scroll : WheelMode::zoom;
  e.max_magnify = 1 + pick(3);
  e.picture_format = static_cast<content::ImageFormat>(pick(3));
  if (coin()) {
    // The list exists from here on even if no id follows, so an empty list (pick(4) is 0) occurs
    // beside the absent one.
    std::vector<std::string>& list = s.mods.enabled.emplace();
    for (int i = pick(4); i > 0; --i) {
      std::string id = word(6);
      // Repeated ids are left out because the reader drops them, and the list would come back
      // shorter than it was written.
      if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
  }
  for (int m = pick(3); m > 0; --m) {
    auto& values = s.mods.defaults[word(5)];
    // At least one value for each mod: the reader drops a mod whose object is empty, and the
    // record would not match.
    for (int k = pick(3) + 1; k > 0; --k) {
      switch (pick(3)) {
        case 0: values[word(5)] = coin(); break;
        // Goes well beyond 32 bits without overflow: the generator gives at most 4294967295, and
        // that times 1000003 is about 4.3e15, far below the limit of a signed 64-bit number. It
        // also stays below 2^53.
        case 1: values[word(5)] = static_cast<std::int64_t>(rng()) * (coin() ? 1 : -1) * 1000003; break;
        default: values[word(5)] = word(8); break;
      }
    }
  }
  for (int k = pick(4); k > 0; --k) s.key_overrides[word(8)] = word(6);
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    if (row.is_switch()) {
      sim::set_option(s.rules, row.id, pick(3) == 0, nullptr);
    } else if (coin()) {
      // Counts both ends, in 64 bits so that a wide range cannot overflow an int. A range of
      // 1..1000000000 gives a span of 1000000000, so the remainder is at most 999999999 and the
      // sum stays within max.
      const std::int64_t span = std::int64_t{row.max} - row.min + 1;
      sim::set_option_number(s.rules, row.id, row.min + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(span)),
                             nullptr);
    }
  }
  s.fixes_profile = static_cast<FixesProfile>(pick(3));
  // Has to follow the loop over the catalogue, which sets the fixes at random. In the other order
  // the switches would contradict the profile, and reading, which applies the profile again, would
  // give a different record.
  apply_fixes_profile(s.rules, s.fixes_profile);  // the record in force always agrees with its profile
  s.music_volume = pick(101);
  s.effects_volume = pick(101);
  s.news_videos = coin();
  s.mux_videos = coin();
  s.mouse_confine = coin();
  s.autosave = static_cast<AutosaveMode>(pick(3));
  // Both names are in a form the reader accepts; a text that is no pack name, such as a path,
  // would be dropped on reading.
  if (coin()) s.language_pack = coin() ? "en-GB" : "x1";
  s.record_replays = coin();
  s.music_source = static_cast<audio::MusicSource>(pick(4));
  return s;
}

// What a record comes back as: no Classic canvas, numbers under switches that are off at their
// defaults, and the picture format bmp without better pictures.
Settings as_read_back(Settings s) {
  s.extras.classic_canvas = false;
  // Supplies the default of each number, because the file leaves out a number whose switch is off
  // and the reader then has nothing to put in its place.
  const sim::RuleOptions fresh;
  for (const sim::OptionInfo& row : sim::option_catalogue()) {
    // Switches are skipped, as are numbers whose parent is on, since both are written as they
    // stand. With tweak.start_capital off, an amount of 777 is expected back as the default.
    // option() throws for a parent that is not in the catalogue.
    if (row.is_switch() || sim::option_flag(s.rules, option(row.parent))) continue;
    sim::set_option_number(s.rules, row.id, sim::option_number(fresh, row), nullptr);
  }
  set_picture_mode(s.extras, picture_mode(s.extras));
  return s;
}

TEST(SettingsFile, RoundTripOfRandomRecords) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  // A fixed seed, so a failure at record i comes again with the same i. The standard fixes the
  // sequence of mt19937, and pick takes a plain remainder where a standard distribution could
  // differ between libraries.
  std::mt19937 rng(20240102);
  for (int i = 0; i < 200; ++i) {
    const Settings written = random_settings(rng);
    ASSERT_TRUE(save_settings(file, written)) << i;
    bool found = false;
    const Settings read = load_settings(file, found);
    ASSERT_TRUE(found) << i;
    const Settings expected = as_read_back(written);
    // Not an EXPECT_EQ: both records are saved and compared with diff, which names the keys that
    // differ instead of stating that two large records are unequal.
    if (!(read == expected)) {
      // Show where they differ in the file's own terms.
      const fs::path want = tmp / "expected.json";
      const fs::path got = tmp / "read.json";
      ASSERT_TRUE(save_settings(want, expected));
      ASSERT_TRUE(save_settings(got, read));
      FAIL() << "record " << i << " differs after a round trip:\n"
             << vlk::testing::run("diff " + shell_quote(want.string()) + " " + shell_quote(got.string())).out;
    }
    // A record read back is a fixed point: written, read and written again, the file is the same.
    const fs::path once = tmp / "once.json";
    const fs::path twice = tmp / "twice.json";
    ASSERT_TRUE(save_settings(once, read));
    ASSERT_TRUE(save_settings(twice, load_settings(once, found)));
    // Compares the texts and not the records, so a change in order or layout on the second pass
    // would be noticed too. Whatever reading normalises has to be settled after the first pass.
    ASSERT_EQ(vlk::testing::read_text(twice), vlk::testing::read_text(once))
        << "record " << i << ":\n"
        << vlk::testing::run("diff " + shell_quote(once.string()) + " " + shell_quote(twice.string())).out;
  }
}

TEST(SettingsFile, FailedWriteKeepsTheEarlierFile) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  ASSERT_TRUE(save_settings(file, Settings{}));
  const std::vector<std::uint8_t> earlier = vlk::testing::read_file(file);
  // The size limit holds for the whole process, and without privileges a lowered hard limit cannot
  // be raised again, so it is set in a child. The checks inside throw because a gtest failure
  // recorded there would not reach the parent, which looks at the exit code and the child's error
  // text.
  const auto child = vlk::testing::run_in_child([&] {
    const LogCapture log;
    // 16 bytes, far less than any settings file, so the write breaks off after it has begun and
    // not when the file is opened.
    const rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    std::string error;
    if (save_settings(file, sample_settings(), &error)) throw std::runtime_error("the write did not fail");
    // The caller gets a short text with the system's reason; the log line checked next also names
    // the file and the step that failed.
    if (error != "cannot write the settings file " + file.string() + ": File too large") throw std::runtime_error("error text: " + error);
    if (log.count("cannot write the settings file " + file.string() + ": " + file.string() + ": writing ") != 1) {
      throw std::runtime_error("no log line with the reason");
    }
  });
  ASSERT_TRUE(child.exited) << child.err;
  EXPECT_EQ(child.exit_code, 0) << child.err;
  // Byte for byte the earlier file: the new text must never be written straight into it, or the
  // failed write would have left a cut-off file.
  EXPECT_EQ(vlk::testing::read_file(file), earlier);
  EXPECT_EQ(vlk::testing::files_in(tmp.path(), "", "").size(), 1u);  // no temporary file left
}

TEST(SettingsFile, WriteBelowAFileFails) {
  TempDir tmp;
  tmp.write("taken", "x");
  const LogCapture log;
  std::string error;
  // The parent of this path is a regular file, so no folder can be made there and the write fails
  // with the system's "Not a directory". Missing parents are no obstacle, as the last line shows
  // with two levels.
  const fs::path file = tmp / "taken" / "velkor.json";
  EXPECT_FALSE(save_settings(file, Settings{}, &error));
  EXPECT_EQ(error, "cannot write the settings file " + file.string() + ": Not a directory");
  EXPECT_EQ(log.count("cannot write the settings file " + file.string() + ": "), 1u);
  EXPECT_TRUE(save_settings(tmp / "new" / "deeper" / "velkor.json", Settings{}));  // folders are created
}

TEST(SettingsFile, BackupAndResetKeepsEveryCopy) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  {
    const LogCapture log;
    // Nothing to back up: the empty path is the answer and the log says so. A failed back-up
    // returns the empty path as well, so the log line is what tells them apart here.
    EXPECT_EQ(backup_and_reset_settings(file, "20240102-030405"), fs::path());
    EXPECT_EQ(log.count("--reset-settings: no settings file at " + file.string() + ", the defaults are used"), 1u);
  }
  const std::vector<std::string> contents{"{\"speed\": 1}\n", "{\"speed\": 2}\n"};
  // Both rounds use the same stamp. The second must find the first name taken and add "-2";
  // otherwise the copy from the first round would be overwritten.
  const std::vector<std::string> names{"velkor.json.bak-20240102-030405", "velkor.json.bak-20240102-030405-2"};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    tmp.write("velkor.json", contents[i]);
    // A second copy under another name, because the original is moved away and there would be
    // nothing left to compare the back-up with.
    tmp.write("source" + std::to_string(i), contents[i]);
    const LogCapture log;
    const fs::path backup = backup_and_reset_settings(file, "20240102-030405");
    EXPECT_EQ(backup, tmp / names[i]);
    EXPECT_FALSE(fs::exists(file));
    sh("cmp " + shell_quote(backup.string()) + " " + shell_quote((tmp / ("source" + std::to_string(i))).string()));
    EXPECT_EQ(log.count("--reset-settings: old settings saved to " + backup.string() + ", starting with the defaults"),
              1u);
  }
  // Starts as true, so the false expected after the read comes from load_settings: after a reset
  // the place is empty.
  bool found = true;
  (void)load_settings(file, found);
  EXPECT_FALSE(found);
  // A folder in the file's place is moved aside whole, so that the next start can write the
  // file; the current local time names a back-up without a stamp.
  fs::create_directories(tmp / "folder.json" / "inner");
  {
    const LogCapture log;
    const fs::path moved = backup_and_reset_settings(tmp / "folder.json", "1");
    EXPECT_EQ(moved, tmp / "folder.json.bak-1");
    EXPECT_TRUE(fs::is_directory(moved / "inner"));
    EXPECT_FALSE(fs::exists(tmp / "folder.json"));
    EXPECT_EQ(log.count("was no settings file; moved to " + moved.string()), 1u);
  }
  tmp.write("velkor.json", "{}");
  const fs::path stamped = backup_and_reset_settings(file);
  const std::string name = stamped.filename().string();
  // The stamp made from the clock has the form of the one given by hand. Equal length means that
  // its leading zeros are kept, so names sort by time.
  EXPECT_TRUE(vlk::testing::matches_pattern(name, "velkor.json.bak-{n}-{n}")) << name;
  EXPECT_EQ(name.size(), std::string("velkor.json.bak-20240102-030405").size());
}

// Whatever lies in the settings file's place, reading gives the defaults at once: a folder or a
// pipe (which would block a plain open), /dev/zero behind a link, a file above the size limit.
TEST(SettingsFile, ReadingTakesOnlyRegularFilesWithinTheLimit) {
  struct Case {
    const char* name;
    // Puts the object in the place of the settings file. It runs in the parent, before the child
    // that reads.
    std::function<void(const fs::path&)> make;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder, not a regular file"},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a FIFO, not a regular file"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "a device, not a regular file"},
      {"too large",
       [](const fs::path& p) {
         vlk::testing::write_file(p, {'{', '}'});
         // Extends the two bytes to one above the limit without writing the data, which gives the
         // 33554433 in the expected reason. The size alone has to refuse the file, before its
         // content is looked at.
         fs::resize_file(p, kSettingsSizeLimit + 1);
       },
       "33554433 bytes, more than 33554432"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path file = tmp / "velkor.json";
    c.make(file);
    // Opening a pipe that has no writer would wait without end, and /dev/zero never ends. In a
    // child with a limit of 20 seconds such a hang fails one row and does not stop the whole run.
    const auto child = vlk::testing::run_in_child(
        [&] {
          const LogCapture log;
          bool found = true;
          const Settings s = load_settings(file, found);
          if (found || !(s == Settings{})) throw std::runtime_error("not the defaults");
          const std::string line = "settings file " + file.string() + " cannot be read (" + c.reason + "); using defaults";
          if (log.count(line) != 1) throw std::runtime_error("no line: " + line);
        },
        20);
    EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  }
}

// A settings file that could not be read is kept under a back-up name before it is replaced, and
// the log says where; a folder in its place is moved aside, so that starts work again.
TEST(SettingsFile, UnreadableFileIsKeptBeforeItIsReplaced) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  // The comma before the closing brace makes this invalid JSON, so the speed in it is not used
  // either.
  const std::string broken = "{\"speed\": 12,}\n";
  tmp.write("velkor.json", broken);
  bool found = true;
  (void)load_settings(file, found);
  EXPECT_FALSE(found);
  {
    const LogCapture log;
    ASSERT_TRUE(save_settings(file, sample_settings()));
    // The back-up is made by save_settings itself when it meets a file it cannot read; the test
    // asks for none.
    const std::vector<fs::path> backups = vlk::testing::files_in(tmp.path(), "velkor.json.bak-", "");
    ASSERT_EQ(backups.size(), 1u);
    const fs::path backup = backups[0];
    EXPECT_EQ(vlk::testing::read_text(backup), broken);
    EXPECT_EQ(log.count("; kept as " + backup.string() + " before it is replaced"), 1u);
  }
  // A readable file is replaced without a back-up.
  ASSERT_TRUE(save_settings(file, Settings{}));
  // Still the one back-up from before: the file replaced this time was written by save_settings
  // and could be read.
  EXPECT_EQ(vlk::testing::files_in(tmp.path(), "velkor.json.bak-", "").size(), 1u);
  (void)load_settings(file, found);
  EXPECT_TRUE(found);

  // A folder in the file's place.
  TempDir other;
  const fs::path folder = other / "velkor.json";
  fs::create_directories(folder / "inner");
  ASSERT_TRUE(save_settings(folder, sample_settings()));
  EXPECT_TRUE(fs::is_regular_file(folder));
  const std::vector<fs::path> moved = vlk::testing::files_in(other.path(), "velkor.json.bak-", "");
  ASSERT_EQ(moved.size(), 1u);
  // The folder keeps its content under the back-up name; it is neither emptied nor deleted to make
  // room for the file.
  EXPECT_TRUE(fs::is_directory(moved[0] / "inner"));
  (void)load_settings(folder, found);
  EXPECT_TRUE(found);
}

// A back-up that cannot be written whole (here a file-size limit, as a full disk would) names the
// system's reason, leaves no partial copy and keeps the unusable file; while the file is
// unchanged, later starts do not try again. A changed file is backed up and replaced.
TEST(SettingsFile, BackupThatFailsIsRemovedReportedAndNotTriedAgain) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  // More than 64 KiB, and unreadable because of the comma before the brace. Under the limit of
  // 16384 bytes a copy of it cannot be completed, while the sample settings would fit, so it is
  // the back-up that fails and not the write of the new file.
  const std::string broken = "{\"language_pack\": \"" + std::string(64 * 1024, 'x') + "\",}\n";
  tmp.write("velkor.json", broken);
  const auto limited = [](const std::function<void()>& body) {
    return vlk::testing::run_in_child([&] {
      const rlimit limit{16384, 16384};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
      body();
    });
  };
  const auto backups = [&] { return vlk::testing::files_in(tmp.path(), "velkor.json.bak-", ""); };
  const std::string refused = "the settings file " + file.string() + " is not written: unreadable, not backed up";
  // Each start is a child process of its own, so the second knows of the failure through what the
  // first left on disk and not from memory.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    const auto child = limited([&] {
      const LogCapture log;
      std::string error;
      if (save_settings(file, sample_settings(), &error)) throw std::runtime_error("the file was replaced");
      if (error != refused) throw std::runtime_error("error text: " + error);
      const std::size_t tried = log.count(" could not be kept as " + file.string() + ".bak-");
      const std::size_t reason = log.count(": File too large; it is left as it is");
      const std::size_t skipped = log.count("is unchanged since its back-up failed; left as it is, the back-up is not tried again");
      // The first start tries the back-up, names the system's reason and says nothing of skipping.
      // The second must not try at all, and says that the file is unchanged.
      if (start == 0 && (tried != 1 || reason != 1 || skipped != 0)) throw std::runtime_error("first start's lines");
      if (start == 1 && (tried != 0 || skipped != 1)) throw std::runtime_error("second start's lines");
      // A general input/output error would hide the real reason, "File too large", from the
      // player.
      if (log.count("Input/output error") != 0) throw std::runtime_error("not the system's reason");
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(backups(), std::vector<fs::path>{}) << "a failed back-up is removed";
    EXPECT_EQ(vlk::testing::read_text(file), broken);
  }
  // The file changed: backed up whole and replaced; the note of the failure is gone.
  const std::string changed = broken + " ";
  tmp.write("velkor.json", changed);
  // Runs in the parent, where no limit is set, so the back-up can be completed this time.
  ASSERT_TRUE(save_settings(file, sample_settings()));
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(vlk::testing::read_text(backups()[0]), changed);
  bool found = false;
  (void)load_settings(file, found);
  EXPECT_TRUE(found);
  // The note of the failed back-up lies beside the settings under a name that starts with a dot.
  // It must go once the file is replaced, or it would outlive the file it speaks of.
  EXPECT_EQ(vlk::testing::files_in(tmp.path(), ".velkor.json", "").size(), 0u);
}

// The player's protection of the file holds: a read-only file is neither replaced nor changed.
TEST(SettingsFile, ReadOnlyFileIsNotWritten) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  ASSERT_TRUE(save_settings(file, Settings{}));
  const std::vector<std::uint8_t> earlier = vlk::testing::read_file(file);
  // Takes write permission from the file but not from its folder. Replacing it by a rename would
  // therefore still succeed, so save_settings has to look at the file's own permissions and
  // refuse.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const LogCapture log;
  std::string error;
  EXPECT_FALSE(save_settings(file, sample_settings(), &error));
  EXPECT_EQ(error, "the settings file " + file.string() + " is not written: read-only");
  EXPECT_EQ(log.count(error), 1u);
  EXPECT_EQ(vlk::testing::read_file(file), earlier);
  // The permissions must be as they were too: making the file writable for a moment and leaving it
  // so would count as a change.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Writing takes time linear in the number of key bindings: 240,000 of them are written and read
// back well within the hang guard (a search per binding took close to a minute).
TEST(SettingsFile, ManyKeyBindingsAreWrittenInLinearTime) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  Settings many;
  // The padded numbers run from action.000000 to action.239999, so every key is different and they
  // are inserted in sorted order.
  for (int i = 0; i < 240000; ++i) many.key_overrides.emplace(fmt::format("action.{:06}", i), "Ctrl+K");
  // The child writes and the parent reads the result from disk. A write that takes too long is
  // ended by the guard and told apart from other failures by timed_out.
  const auto child = vlk::testing::run_in_child(
      [&] {
        if (!save_settings(file, many)) throw std::runtime_error("not written");
      },
      20);
  ASSERT_TRUE(child.exited) << (child.timed_out ? "the write did not end within 20 s" : child.err);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  bool found = false;
  const Settings back = load_settings(file, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(back.key_overrides, many.key_overrides);
}

// --reset-settings moves the file aside in one step: under a file-size limit (as on a full disk)
// the back-up needs no room and is made all the same.
TEST(SettingsFile, ResetUnderAFileSizeLimitMovesTheFileAside) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  // Readable JSON this time, but longer than the 16384 bytes allowed in the child. A copy would
  // break off there; a rename writes no file data and is not affected by the limit.
  const std::string settings = "{\"language_pack\": \"" + std::string(64 * 1024, 'x') + "\"}\n";
  tmp.write("velkor.json", settings);
  const auto reset = vlk::testing::run_in_child([&] {
    const rlimit limit{16384, 16384};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    std::string error;
    // The path returned must be the back-up's own. On failure it is empty, and the error text
    // becomes the message of the exception.
    if (backup_and_reset_settings(file, "1", &error) != tmp / "velkor.json.bak-1") throw std::runtime_error(error);
  });
  ASSERT_TRUE(reset.exited) << reset.err;
  EXPECT_EQ(reset.exit_code, 0) << reset.err;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(vlk::testing::read_text(tmp / "velkor.json.bak-1"), settings);
}

// A link the player put in the settings file's place leads to the settings: they are read there,
// replaced whole beside the file it leads to (a new file under the same name, nothing left
// beside), kept there under the back-up name when unusable, and made there when the link leads to
// no file yet; the link stays. A link to anything else is moved aside like any other thing in
// the file's place.
TEST(SettingsFile, LinkInItsPlaceIsFollowedToTheFileItLeadsTo) {
  TempDir tmp;
  const fs::path user = tmp / "U";
  const fs::path file = user / "velkor.json";
  const fs::path mine = tmp / "elsewhere" / "mine.json";
  tmp.write("elsewhere/mine.json", "{\"speed\": 7}\n");
  fs::create_directories(user);
  // A relative link, to be resolved from the folder that holds it and not from the current folder
  // of the process. The paths expected in the log keep the ".." as it is written in the link.
  fs::create_symlink("../elsewhere/mine.json", file);
  bool found = false;
  EXPECT_EQ(load_settings(file, found).speed, 7);
  EXPECT_TRUE(found);
  // The inode number before the write. The new file is made while the old one still exists, so a
  // different number afterwards shows that the file was replaced and not rewritten in place.
  struct stat before {};
  ASSERT_EQ(::stat(mine.c_str(), &before), 0);
  {
    const LogCapture log;
    ASSERT_TRUE(save_settings(file, sample_settings()));
    EXPECT_EQ(log.count("settings written to " + (user / "../elsewhere/mine.json").string() + " (the file that the link " +
                        file.string() + " leads to)"),
              1u);
  }
  struct stat after {};
  ASSERT_EQ(::stat(mine.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced whole";
  EXPECT_TRUE(fs::is_symlink(file));
  // Reading through the link and reading the file directly must give the same record, so the write
  // has reached the file and not the link.
  EXPECT_EQ(load_settings(file, found), load_settings(mine, found));
  // One entry in each folder: no temporary file is left beside the target or beside the link.
  EXPECT_EQ(vlk::testing::files_in(tmp / "elsewhere", "", "").size(), 1u);
  EXPECT_EQ(vlk::testing::files_in(user, "", "").size(), 1u);

  // Unusable: kept beside the file it leads to.
  tmp.write("elsewhere/mine.json", "{,}");
  ASSERT_TRUE(save_settings(file, Settings{}));
  // The back-up takes its name and its folder from the file the link leads to, so it is searched
  // for as mine.json and not as velkor.json.
  const std::vector<fs::path> kept = vlk::testing::files_in(tmp / "elsewhere", "mine.json.bak-", "");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(vlk::testing::read_text(kept[0]), "{,}");
  EXPECT_TRUE(fs::is_symlink(file));

  // Reset: the file it leads to is moved aside there; the link stays and leads to no file, which
  // the next write makes.
  const fs::path backup = backup_and_reset_settings(file, "1");
  EXPECT_EQ(backup, user / "../elsewhere/mine.json.bak-1");
  EXPECT_TRUE(fs::is_regular_file(tmp / "elsewhere" / "mine.json.bak-1"));
  // exists() would follow a link, but mine is the plain file itself, so this says that it was
  // moved away. The link is still there and now leads to nothing.
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::is_symlink(file));
  {
    const LogCapture log;
    // With no file at its end, the link counts as no settings file: nothing is backed up, and the
    // link itself is not moved.
    EXPECT_EQ(backup_and_reset_settings(file, "2"), fs::path());
    EXPECT_EQ(log.count("--reset-settings: no settings file at " + (user / "../elsewhere/mine.json").string()), 1u);
  }
  ASSERT_TRUE(save_settings(file, sample_settings()));
  // symlink_status does not follow links, so this shows a real file at the target and not another
  // link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(mine)));
  EXPECT_TRUE(fs::is_symlink(file));

  // A link to a folder: the link is what lies in the file's place, moved aside whole.
  fs::create_directories(tmp / "folder");
  // Removes the link and not the file it leads to, which clears the place for a link of another
  // kind.
  fs::remove(file);
  fs::create_symlink(tmp / "folder", file);
  ASSERT_TRUE(save_settings(file, Settings{}));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  const std::vector<fs::path> moved = vlk::testing::files_in(user, "velkor.json.bak-", "");
  ASSERT_EQ(moved.size(), 1u);
  // The link itself was moved, not the folder behind it: the folder is still at its own place, and
  // velkor.json is now a plain file.
  EXPECT_TRUE(fs::is_symlink(moved[0]));
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

TEST(SettingsFile, BackupRefusedLeavesTheFile) {
  TempDir tmp;
  const fs::path file = tmp / "velkor.json";
  tmp.write("velkor.json", "{}");
  // A dangling link takes the back-up's name: the name counts as taken, the next one is used.
  fs::create_symlink(tmp / "nowhere", tmp / "velkor.json.bak-1");
  // A test that follows links would take the dangling one for a free name, and the move would then
  // replace the player's link. The name therefore counts as taken, and the next one ends in "-2".
  EXPECT_EQ(backup_and_reset_settings(file, "1"), tmp / "velkor.json.bak-1-2");
  EXPECT_TRUE(fs::is_symlink(tmp / "velkor.json.bak-1"));
  // A folder that cannot be written (root writes anyway): the copy fails and the file stays.
  if (::geteuid() == 0) return;
  tmp.write("ro/velkor.json", "{}");
  // The folder can be listed and entered but not changed, so no back-up name can be made in it and
  // the file cannot be moved out.
  fs::permissions(tmp / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  const LogCapture log;
  EXPECT_EQ(backup_and_reset_settings(tmp / "ro" / "velkor.json", "1"), fs::path());
  // Write permission is given back before the checks, so that the temporary folder can be removed
  // even if one of them fails.
  fs::permissions(tmp / "ro", fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(tmp / "ro" / "velkor.json"));
  EXPECT_EQ(log.count("; the settings are left as they are"), 1u);
}

}  // namespace
}  // namespace vlk::app
