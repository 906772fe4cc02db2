/*
 * Drives ModsPage, the model behind the mods window, against real mod folders on disk. Folder
 * writes packages into a temporary directory, loads a GameMods from it and builds a page with the
 * given choices, language and running-game flag. Mods have to be written before page() is called,
 * because that is when they are loaded. The tests then select a row, act through toggle, move or
 * step_setting, and compare the rows, message, choices and detail text with what the action should
 * leave behind. Refused actions are checked for both their message and the unchanged choices.
 */
#include <vlk/app/mods_page.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mod_kit.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::app {
namespace {

namespace kit = mods::kit;
using Strings = std::vector<std::string>;

// A mods folder written by the mods kit and the GameMods loaded from it.
struct Folder {
  testing::TempDir dir;

  // The extra text is raw JSON members for the manifest, without a leading or trailing comma. The
  // file list is taken by value so that mod.json can be added without touching the caller's list.
  void mod(const std::string& id, const std::string& extra = {}, kit::Files files = {}) {
    files.emplace_back("mod.json", kit::manifest_json(id, extra));
    kit::write_folder_mod(dir.path(), id, files);
  }
  // Builds a mod whose single rule file sets every given key to 1: the keys k3 and other give
  // {"set":{"k3":1,"other":1}}. The comma before extra is added here only when extra is not empty,
  // so callers pass it without one and the manifest stays valid JSON.
  void rules_mod(const std::string& id, const Strings& keys, const std::string& extra = {}) {
    std::string set;
    // The separator carries the opening quote of the key, so the first key gets a bare quote and
    // each later one a comma and a quote.
    for (const std::string& k : keys) set += (set.empty() ? "\"" : ",\"") + k + "\":1";
    mod(id, R"("contents":{"rules":["rules/r.json"]})" + (extra.empty() ? "" : "," + extra),
        {{"rules/r.json", "{\"set\":{" + set + "}}"}});
  }
  // Reads the folder anew on each call, so two pages from one Folder do not share a GameMods and
  // the later one sees mods written in between.
  std::shared_ptr<const GameMods> load(const ModChoices& choices = {}) const {
    return std::make_shared<const GameMods>(dir.path(), "en", choices);
  }
  // The same choices go to the loader and to the page. If they differed, the page would show an
  // enabled list that the loaded mods were not built with.
  ModsPage page(const ModChoices& choices = {}, bool running = false, Language language = Language::en) const {
    return ModsPage(load(choices), choices, language, running);
  }
};

Strings ids(const ModsPage& page) {
  Strings out;
  for (const ModRow& r : page.rows()) out.push_back(r.id);
  return out;
}

// Gives -1 when no row has the id. Callers use it after a toggle, since switching a mod on or off
// can move its row.
int row_of(const ModsPage& page, const std::string& id) {
  const auto& rows = page.rows();
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const ModRow& r) { return r.id == id; });
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Compares whole lines, so a line that was wrapped is not found. That is why the callers ask for
// detail text 200 characters wide.
bool has_line(const Strings& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(ModsPage, WithoutAListEveryUsableModIsOnInIdOrder) {
  Folder f;
  // Written out of order, so the sorted rows below cannot come from the order of creation.
  for (const char* id : {"cc", "aa", "bb"}) f.mod(id);
  ModsPage page = f.page();
  EXPECT_EQ(ids(page), (Strings{"aa", "bb", "cc"}));
  for (const ModRow& r : page.rows()) {
    EXPECT_TRUE(r.enabled) << r.id;
    EXPECT_EQ(r.state, ModState::on) << r.id;
    EXPECT_EQ(r.name, "Mod " + r.id);
    EXPECT_EQ(r.version, "1.0.0");
    EXPECT_EQ(r.file, r.id);
    EXPECT_NE(r.package, nullptr);
  }
  EXPECT_EQ(page.selected(), 0);
  page.select(1);
  // The first toggle turns the missing list into an explicit one: everything was on, so switching
  // bb off leaves aa and cc.
  ASSERT_TRUE(page.toggle());
  EXPECT_EQ(page.choices().enabled, (Strings{"aa", "cc"}));
  // Rows of enabled mods come first in load order, and disabled ones follow, which moves bb from
  // row 1 to row 2.
  EXPECT_EQ(ids(page), (Strings{"aa", "cc", "bb"}));
  EXPECT_EQ(page.current()->id, "bb");  // the current row follows its mod
  EXPECT_FALSE(page.current()->enabled);
  EXPECT_EQ(page.current()->state, ModState::off);
  EXPECT_EQ(page.current()->reason, "");
  // Switching on appends the id: it loads last.
  page.select(0);
  ASSERT_TRUE(page.toggle());
  // Switching aa off moved its row behind cc, so it is looked up again instead of using a fixed
  // index.
  page.select(row_of(page, "aa"));
  ASSERT_TRUE(page.toggle());
  EXPECT_EQ(page.choices().enabled, (Strings{"cc", "aa"}));
  // The choices the page was opened with stay as they were, with no list at all, even after three
  // toggles.
  EXPECT_EQ(page.initial().enabled, std::nullopt);
}

// Rows follow the enabled list first, in its own order and including ids that have no package.
// Packages outside the list come after them, so the rejected one ends up last.
TEST(ModsPage, ListedIdWithoutPackageAndRejectedPackageAreErrorRows) {
  Folder f;
  f.mod("aa");
  // The manifest id is not a usable one, so the row below takes its name from the folder.
  kit::write_folder_mod(f.dir.path(), "broken", {{"mod.json", R"({"manifest":1,"id":"Bad Id","version":"x"})"}});
  ModsPage page = f.page(ModChoices{Strings{"ghost", "aa"}, {}});
  ASSERT_EQ(ids(page), (Strings{"ghost", "aa", "broken"}));
  const ModRow& ghost = page.rows()[0];
  EXPECT_TRUE(ghost.enabled);
  EXPECT_EQ(ghost.state, ModState::error);
  EXPECT_EQ(ghost.name, "ghost");
  EXPECT_EQ(ghost.package, nullptr);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The next check makes sure that some detail follows the prefix.
  EXPECT_EQ(ghost.reason.rfind("not installed: ", 0), 0u) << ghost.reason;
  EXPECT_GT(ghost.reason.size(), std::string("not installed: ").size());
  const ModRow& broken = page.rows()[2];
  EXPECT_EQ(broken.state, ModState::error);
  EXPECT_EQ(broken.name, "broken");
  EXPECT_FALSE(broken.enabled);
  EXPECT_FALSE(broken.reason.empty());

  page.select(2);
  // The capture has to exist before the toggle whose log line is counted.
  const testing::LogCapture log;
  EXPECT_FALSE(page.toggle());
  EXPECT_EQ(page.message(), "This package has errors and cannot be enabled.");
  EXPECT_EQ(log.count("manager: 'broken' cannot be enabled: "), 1u);
  // A refused toggle leaves the list alone, and that includes the listed id that has no package.
  EXPECT_EQ(page.choices().enabled, (Strings{"ghost", "aa"}));
}

// A zip name that is no file to read (a FIFO, a link to a device) is an error row with what it
// is, as the tool's list shows it, never left out without a word.
TEST(ModsPage, ZipNameThatIsNoRegularFileIsAnErrorRowWithWhatItIs) {
  Folder f;
  f.mod("aa");
  // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never reaches an end.
  // The loader therefore has to judge the file type before it reads, or this test would hang.
  ASSERT_EQ(::mkfifo((f.dir / "pipe.zip").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", f.dir / "zero.zip");
  // An empty list is not the same as no list: here nothing is enabled, while without a list every
  // usable mod is on.
  ModsPage page = f.page(ModChoices{Strings{}, {}});
  ASSERT_EQ(ids(page), (Strings{"aa", "pipe.zip", "zero.zip"}));
  EXPECT_EQ(page.rows()[1].state, ModState::error);
  EXPECT_EQ(page.rows()[1].reason, "a FIFO, not a regular file");
  EXPECT_EQ(page.rows()[2].state, ModState::error);
  EXPECT_EQ(page.rows()[2].reason, "a symbolic link to a device, not a regular file");
}

TEST(ModsPage, MapsModNeedsARestartForGood) {
  Folder f;
  f.mod("maps", R"("contents":{"maps":["island"]})", {{"maps/island/MB.DAT", "x"}});
  ModsPage page = f.page(ModChoices{Strings{}, {}});
  ASSERT_EQ(page.rows().size(), 1u);
  EXPECT_FALSE(page.maps_need_restart());
  ASSERT_TRUE(page.toggle());
  EXPECT_TRUE(page.maps_need_restart());
  EXPECT_TRUE(page.game_changed());
  // This brings back the set the page was opened with, yet the restart flag stays: once a maps mod
  // has been toggled, undoing it does not clear the need.
  ASSERT_TRUE(page.toggle());
  EXPECT_TRUE(page.maps_need_restart());
}

// The rule mods aa and cc count as game-changing, while bb has no contents and counts as cosmetic.
// In a running game the first kind is locked and the second can still be switched.
TEST(ModsPage, RunningGameLocksGameAffectingMods) {
  Folder f;
  f.rules_mod("aa", {"k"});
  f.mod("bb");
  f.rules_mod("cc", {"j"});
  ModsPage page = f.page({}, true);
  {
    const testing::LogCapture log;
    EXPECT_FALSE(page.toggle());
    EXPECT_EQ(page.message(), "Running game: this mod changes the game itself and applies to the next new game only.");
    EXPECT_EQ(log.count("manager: 'aa' is fixed for the running game (D3 (c))"), 1u);
  }
  page.select(1);
  // The move would turn aa, bb, cc into aa, cc, bb. It is refused even though aa and cc would keep
  // their order to each other, because a cosmetic mod may not change places with a game-changing
  // one either.
  EXPECT_FALSE(page.move(1));  // b past the game-affecting c
  EXPECT_EQ(page.message(), "Running game: the order of game-changing mods applies to the next new game only.");
  ASSERT_TRUE(page.toggle());  // b is cosmetic
  // A successful action clears the message that the refused move left.
  EXPECT_EQ(page.message(), "");
  // Only a cosmetic mod differs from the opening choices, so the game itself counts as unchanged.
  EXPECT_FALSE(page.game_changed());
  EXPECT_EQ(page.choices().enabled, (Strings{"aa", "cc"}));
}

TEST(ModsPage, MovesOnlyEnabledModsWithinTheList) {
  Folder f;
  for (const char* id : {"aa", "bb", "cc"}) f.mod(id);
  ModsPage page = f.page(ModChoices{Strings{"aa", "bb"}, {}});
  // Row 2 is cc, which is not in the enabled list and so has no place in the order.
  page.select(2);
  EXPECT_FALSE(page.move(-1));
  EXPECT_EQ(page.message(), "Only enabled mods have an order.");
  page.select(0);
  // The first mod cannot go further up. The move fails without a message, and the earlier refusal
  // text is gone as well.
  EXPECT_FALSE(page.move(-1));
  EXPECT_EQ(page.message(), "");
  const testing::LogCapture log;
  ASSERT_TRUE(page.move(1));
  EXPECT_EQ(page.choices().enabled, (Strings{"bb", "aa"}));
  EXPECT_EQ(page.current()->id, "aa");
  // The log counts positions from 1, so the move from index 0 to index 1 reads as position 2.
  EXPECT_EQ(log.count("manager: 'aa' moved down to position 2"), 1u);
}

// Covers an int with both bounds, one with only a maximum, a choice, a bool and an int without
// bounds. The choices hold only values that differ from a setting's default, so stepping back to
// the default removes the entry.
TEST(ModsPage, SettingsStepWrapAndFallBackToTheirDefaults) {
  Folder f;
  f.mod(
      "ss",
      R"("settings":[)"
      R"({"id":"n","type":"int","default":3,"min":1,"max":5,"name":"Number"},)"
      R"({"id":"m","type":"int","default":5,"max":5,"name":"Max only"},)"
      R"({"id":"cc","type":"choice","default":"mid","choices":["low","mid","high"],"name":{"en":"Level","de":"Stufe"}},)"
      R"({"id":"bb","type":"bool","default":false,"name":"Switch"},)"
      R"({"id":"u","type":"int","default":0,"name":"Free"}])");
  ModChoices choices;
  choices.defaults["ss"]["n"] = std::int64_t{5};
  // This is not one of the declared choices. It is still shown as stored, and stepping treats it
  // as if it were the first choice.
  choices.defaults["ss"]["cc"] = std::string("none");
  choices.defaults["ss"]["bb"] = std::int64_t{1};  // another kind: the default stays
  choices.defaults["ss"]["u"] = std::numeric_limits<std::int64_t>::max();
  ModsPage page = f.page(choices);
  ASSERT_TRUE(page.has_settings());
  const auto rows = page.setting_rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].value, "5");
  EXPECT_EQ(rows[2].name, "Level");
  EXPECT_EQ(rows[2].value, "none");
  EXPECT_EQ(rows[3].value, "OFF");

  const auto value = [&](std::size_t i) { return page.setting_rows()[i].value; };
  // The stored 5 is the maximum, so one step up wraps to the minimum 1, and one step down from 1
  // wraps back to 5.
  ASSERT_TRUE(page.step_setting(0, 1));
  EXPECT_EQ(value(0), "1");
  ASSERT_TRUE(page.step_setting(0, -1));
  EXPECT_EQ(value(0), "5");
  // Without a minimum there is nothing to wrap to, so the value stays at its maximum 5. The step
  // still returns true.
  ASSERT_TRUE(page.step_setting(1, 1));
  EXPECT_EQ(value(1), "5");
  // The unknown value counts as index 0, and one step back wraps to index 2 of low, mid, high.
  ASSERT_TRUE(page.step_setting(2, -1));
  EXPECT_EQ(value(2), "high");  // counted from the first choice
  ASSERT_TRUE(page.step_setting(3, 7));
  EXPECT_EQ(value(3), "ON");
  ASSERT_TRUE(page.step_setting(4, 1));
  EXPECT_EQ(value(4), std::to_string(std::numeric_limits<std::int64_t>::max()));  // saturated
  // The five settings have indexes 0 to 4, so 5 is out of range and refused.
  EXPECT_FALSE(page.step_setting(5, 1));
  // Back to the default: the entry goes, and the mod's map with the last one.
  ASSERT_TRUE(page.step_setting(2, -1));
  EXPECT_EQ(value(2), "mid");
  EXPECT_EQ(page.choices().defaults.at("ss").count("cc"), 0u);
  ASSERT_TRUE(page.step_setting(3, 1));
  ASSERT_TRUE(page.step_setting(1, 0));                               // 5, the default: removed
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(page.step_setting(0, -1));  // 5 -> 2
  ASSERT_TRUE(page.step_setting(0, 1));                               // 3, the default
  // A step of 0 leaves u at the largest int64 value, which is not its default 0, so its entry
  // survives while the other four are gone.
  for (std::int64_t i = 0; i < 1; ++i) ASSERT_TRUE(page.step_setting(4, 0));
  EXPECT_EQ(page.choices().defaults.at("ss").size(), 1u);  // only "u" is left
}

TEST(ModsPage, RunningGameLocksTheSettingsOfGameAffectingMods) {
  Folder f;
  f.rules_mod("rr", {"k"}, R"("settings":[{"id":"bb","type":"bool","default":false,"name":"B"}])");
  // The German page checks that both the refusal and the bool value come in the page's language.
  ModsPage page = f.page({}, true, Language::de);
  EXPECT_FALSE(page.step_setting(0, 1));
  EXPECT_EQ(page.message(), "Laufendes Spiel: Einstellungen dieses Mods gelten erst im nächsten neuen Spiel.");
  EXPECT_EQ(page.setting_rows()[0].value, "AUS");
}

TEST(ModsDetail, RuleKeysSharedKeysProblemsAndDependencies) {
  Folder f;
  Strings ten;
  // Ten keys exceed the eight that the rules line shows, so the last two appear only as (+2).
  for (int i = 0; i < 10; ++i) ten.push_back("k" + std::to_string(i));
  f.rules_mod("aa", ten,
              R"("dependencies":{"bb":"^1.0.0","xx":{"version":"*","optional":true}},"conflicts":{"zz":"<2.0.0"})");
  f.rules_mod("bb", {"k3", "other"});
  f.mod("cc", R"("contents":{"rules":["rules/bad.json"]})", {{"rules/bad.json", R"({"get":{}})"}});
  ModsPage page = f.page();
  const Strings a = page.detail_lines(200);
  EXPECT_TRUE(has_line(a, "- RULES: K0, K1, K2, K3, K4, K5, K6, K7 (+2)")) << testing::shell_quote(a[0]);
  EXPECT_TRUE(has_line(a, "! RULE K3 IS ALSO SET BY BB"));
  EXPECT_TRUE(has_line(a, "NEEDS: BB ^1.0.0, XX * (OPTIONAL)"));
  EXPECT_TRUE(has_line(a, "CONFLICTS WITH: ZZ <2.0.0"));
  EXPECT_TRUE(has_line(a, "CHANGES THE GAME ITSELF: CHANGES APPLY TO THE NEXT NEW GAME ONLY."));
  // Gives the index of a line, or the line count when it is missing. A missing problem line would
  // therefore pass the comparison below, which is why has_line checks both lines first.
  const auto at = [&](const std::string& line) { return std::find(a.begin(), a.end(), line) - a.begin(); };
  EXPECT_GT(at("! RULE K3 IS ALSO SET BY BB"), at("CONFLICTS WITH: ZZ <2.0.0"));  // problems come last
  page.select(1);
  // The clash is reported from both sides: each mod names the other one as also setting the key.
  EXPECT_TRUE(has_line(page.detail_lines(200), "! RULE K3 IS ALSO SET BY AA"));
  page.select(2);
  const Strings c = page.detail_lines(200);
  const auto problem = std::find(c.begin(), c.end(), "! RULES/BAD.JSON: NO \"SET\" OBJECT");
  ASSERT_NE(problem, c.end());
  EXPECT_TRUE(has_line(c, "- RULES:"));  // no keys: the line ends after its label
}

TEST(ModsDetail, HeaderLinesFilesAndWrapping) {
  Folder f;
  // Only files below art count as assets, those in subfolders included, so a.png and b/c.wav give
  // two and other.txt is left out.
  f.mod("my_mod", R"("description":"Makes it nice","contents":{"assets":"art"})",
        {{"art/a.png", "x"}, {"art/b/c.wav", "y"}, {"other.txt", "z"}});
  ModsPage page = f.page();
  page.select(row_of(page, "my_mod"));
  const Strings lines = page.detail_lines(200);
  ASSERT_GE(lines.size(), 6u);
  // The underscore of the id is shown as a hyphen, both in the name and in the file line.
  EXPECT_EQ(lines[0], "MOD MY-MOD 1.0.0");
  EXPECT_EQ(lines[1], "AUTHOR: ANN");
  EXPECT_EQ(lines[2], "LICENCE: MIT");
  EXPECT_EQ(lines[3], "STATUS: ON");
  EXPECT_EQ(lines[4], "FILE: MY-MOD");
  EXPECT_TRUE(has_line(lines, "MAKES IT NICE"));
  EXPECT_TRUE(has_line(lines, "- ASSETS: ART (2 FILES)"));
  EXPECT_TRUE(has_line(lines, "COSMETIC ONLY: CHANGES APPLY AT ONCE."));
  for (const std::string& l : page.detail_lines(35)) EXPECT_LE(l.size(), 35u) << l;
}

TEST(ModsDetail, ValidationListsTwelveErrors) {
  Folder f;
  std::string deps;
  // Fourteen bad ranges make sure that the list runs past the twelve errors the detail text shows.
  for (int i = 0; i < 14; ++i) deps += std::string(i ? "," : "") + "\"d" + std::to_string(i) + "\":\"not a range\"";
  kit::write_folder_mod(f.dir.path(), "many",
                        {{"mod.json", kit::manifest_json("many", "\"dependencies\":{" + deps + "}")}});
  ModsPage page = f.page();
  ASSERT_EQ(page.rows().size(), 1u);
  ASSERT_NE(page.rows()[0].package, nullptr);
  // Read from the package instead of assuming one error per bad range. With exactly 14 errors the
  // last line would be (+2).
  const std::size_t errors = page.rows()[0].package->errors.size();
  ASSERT_GE(errors, 13u);
  // At this width no error is expected to wrap. A wrapped one would add lines and upset the count
  // below.
  const Strings lines = page.detail_lines(500);
  const auto validation = std::find(lines.begin(), lines.end(), "VALIDATION:");
  ASSERT_NE(validation, lines.end());
  // The heading, twelve errors and the line with the remaining count.
  EXPECT_EQ(lines.end() - validation, 1 + 12 + 1);
  EXPECT_EQ(lines.back(), "(+" + std::to_string(errors - 12) + ")");
}

TEST(ModsDetail, NoModsAndNoFolder) {
  Folder f;
  ModsPage empty = f.page();
  EXPECT_EQ(empty.detail_lines(200), Strings{"NO MODS INSTALLED. PUT MODS INTO THE MODS FOLDER (BUTTON BELOW)."});
  // A null GameMods stands for a folder that could not be read. The page must still work: no row
  // is selected, toggle refuses, and a second line sends the player to the log file.
  ModsPage none(nullptr, {}, Language::de, false);
  EXPECT_EQ(none.selected(), -1);
  EXPECT_FALSE(none.toggle());
  EXPECT_EQ(none.detail_lines(200), (Strings{"KEINE MODS INSTALLIERT. MODS KOMMEN IN DEN MODS-ORDNER (KNOPF UNTEN).",
                                             "DER MODS-ORDNER KONNTE NICHT GELESEN WERDEN, SIEHE LOGDATEI."}));
}

TEST(ModsDetail, RowWithoutPackageShowsNameStateAndExtras) {
  Folder f;
  ModsPage page = f.page(ModChoices{Strings{"gone"}, {}});
  // Only entries that name the selected mod are offered, so the one for other is dropped and two
  // remain.
  page.set_extras({{4, "gone", "Run"}, {5, "other", "X"}, {6, "gone", "Two"}});
  ASSERT_EQ(page.extras().size(), 2u);
  const Strings lines = page.detail_lines(500);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "GONE");
  EXPECT_EQ(lines[1].rfind("STATUS: ERROR - NOT INSTALLED: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "EXTRAS: 2 ENTRIES (BUTTON EXTRAS)");
}

}  // namespace
}  // namespace vlk::app
