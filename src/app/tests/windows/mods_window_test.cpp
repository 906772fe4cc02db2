/*
 * Runs the mods window in a real window host over a ModsPage and a temporary mods folder. Manager
 * holds the folder, screen, page and host, and its hooks record what the window reports. The tests
 * send keys and clicks to the window's callbacks, and apply() then copies the refreshed caption
 * and buttons into the open window before the host carries out the action. Results are read from
 * the page, the recorded hook calls, the button ids and the text drawn on the screen. The last
 * test follows the choices on to the settings file and into a new game's session.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mod_kit.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/app/mods_page.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "program_window_kit.hpp"

namespace vlk::app {
namespace {

namespace kit = mods::kit;
using Ids = std::vector<std::int32_t>;

// Top left corner of the window. The label positions in the tests are offsets from it.
constexpr render::Point kAt{20, 60};

// Makes a "settings" member for the extra text of a manifest, with ids s0, s1 and so on, each an
// int from 1 to 5 that starts at 1. There is no trailing comma, so a caller can join it to other
// members.
std::string settings_json(int count) {
  std::string s = R"("settings":[)";
  for (int i = 0; i < count; ++i) {
    s += std::string(i ? "," : "") + R"({"id":"s)" + std::to_string(i) +
         R"(","type":"int","default":1,"min":1,"max":5,"name":"Setting )" + std::to_string(i) + "\"}";
  }
  return s + "]";
}

// A mods folder, the page over it and the window in a real window host.
struct Manager {
  testing::TempDir dir;
  test::WindowScreen screen{{640, 480}};
  // Declared before the host, so the host and the window built over this page are destroyed first.
  std::unique_ptr<ModsPage> page;
  WindowHost host;
  std::vector<ModChoices> changes;
  // The latest description from the refresh hook. It is kept after use, so a later apply() without
  // a new refresh copies the same caption and buttons again.
  std::optional<ModalWindow> refreshed;
  int bundles = 0;
  std::vector<int> extras;

  void mod(const std::string& id, const std::string& extra = {}, bool zip = false, kit::Files files = {}) {
    files.emplace_back("mod.json", kit::manifest_json(id, extra));
    if (zip) {
      kit::write_zip_mod(dir.path(), id + ".zip", files);
    } else {
      kit::write_folder_mod(dir.path(), id, files);
    }
  }
  // The hooks keep a pointer to this Manager, so it must stay where it is while a window is open.
  // No open-folder hook is set, which the empty folder test relies on.
  ModsHooks hooks() {
    ModsHooks h;
    h.changed = [this](const ModChoices& c) { changes.push_back(c); };
    h.refresh = [this](const ModalWindow& w) { refreshed = w; };
    h.support_bundle = [this] { ++bundles; };
    h.activate_extras = [this](int id) { extras.push_back(id); };
    return h;
  }
  // Call it after the mods are written. When given, the last argument replaces the recording hooks
  // as a whole, so a test that wants to keep some of them starts from hooks().
  void open(const ModChoices& choices = {}, bool running = false, std::optional<ModsHooks> with = std::nullopt) {
    page = std::make_unique<ModsPage>(std::make_shared<const GameMods>(dir.path(), "en", choices), choices,
                                      Language::en, running);
    host.open(screen.desktop, build_mods_window(*page, with ? *with : hooks(), kAt));
  }
  // Sends a key through the open window's callback and takes the refreshed description in.
  WindowAction key(char c) { return apply(host.window().on_key(static_cast<std::uint16_t>(c))); }
  // Calls the window's callback with a button id directly, so no mouse position is involved.
  WindowAction click(std::int32_t id) { return apply(host.window().on_click(id)); }
  WindowAction apply(WindowAction a) {
    // A closing window needs no new description. Otherwise only the caption and buttons are
    // copied, before the host acts, so that buttons() and the next drawing match the current mode.
    if (a != WindowAction::close && refreshed) {
      host.mutable_window().caption = refreshed->caption;
      host.mutable_window().buttons = refreshed->buttons;
    }
    host.apply(screen.desktop, a);
    return a;
  }
  Ids buttons() const {
    Ids out;
    for (const WindowButton& b : host.window().buttons) out.push_back(b.id);
    return out;
  }
};

TEST(ModsWindow, ButtonsFollowTheMode) {
  Manager m;
  m.mod("aa", settings_json(2));
  m.mod("bb");
  m.open();
  EXPECT_EQ(m.host.window().rect, (render::Rect{20, 60, 600, 362}));
  EXPECT_EQ(m.host.window().caption, "MODS");
  // One id per mod row from 1000 on, then the fixed buttons. Index 9 below is therefore id 1033.
  EXPECT_EQ(m.buttons(), (Ids{1000, 1001, 1020, 1021, 1022, 1023, 1030, 1031, 1032, 1033, 1034, 1035, 1039}));
  const WindowButton& settings = m.host.window().buttons[9];
  EXPECT_EQ(settings.rect, (render::Rect{210, 306, 136, 22}));
  EXPECT_EQ(settings.label, "SETTINGS");
  EXPECT_TRUE(m.host.window().buttons[2].scrolls);
  EXPECT_FALSE(m.host.window().buttons[7].scrolls);

  EXPECT_EQ(m.key('S'), WindowAction::redraw);
  EXPECT_EQ(m.host.window().caption, "MODS - MOD AA");
  // The two settings reuse the row ids 1000 and 1001 that stood for mods before, so what a row
  // click means depends on the mode.
  EXPECT_EQ(m.buttons(), (Ids{1000, 1001, 1036, 1035}));
  EXPECT_EQ(m.host.window().buttons[0].rect, (render::Rect{376, 34, 190, 16}));
  // Leaves the settings again, so that the next key moves the selection in the mod list.
  m.key('q');
  m.key('n');  // bb has no settings: S keeps the list
  m.key('s');
  EXPECT_EQ(m.host.window().caption, "MODS");

  m.page->set_extras({{7, "bb", "Do it"}, {9, "bb", "Again"}});
  m.key('x');
  EXPECT_EQ(m.host.window().caption, "EXTRAS - MOD BB");
  EXPECT_EQ(m.buttons(), (Ids{1000, 1001, 1036, 1035}));
  EXPECT_EQ(m.host.window().buttons[1].rect, (render::Rect{16, 52, 546, 16}));
  m.key('n');
  // In the extras mode this key runs the selected entry, here the second one with id 9, and closes
  // the window. In the mod list the same key toggles a mod.
  EXPECT_EQ(m.key('e'), WindowAction::close);
  EXPECT_EQ(m.extras, std::vector<int>{9});
}

TEST(ModsWindow, RowClickSelectsBelowTheFirstShownRow) {
  Manager m;
  for (int i = 0; i < 20; ++i) m.mod("m" + std::string(1, static_cast<char>('a' + i)) + "x");
  m.open();
  // Twelve rows fit, so selecting row 16 scrolls until rows 5 to 16 are shown. Row 5 is mfx, as a
  // plus 5 is f.
  for (int i = 0; i < 16; ++i) m.key('n');
  EXPECT_EQ(m.page->selected(), 16);
  EXPECT_TRUE(m.screen.label_at({kAt.x + 28, kAt.y + 35}, "MOD MFX"));  // first 5
  // Row button ids count from the first shown row: 1003 is the fourth visible one, so 5 + 3
  // selects mod 8, which is mix.
  m.click(1003);
  EXPECT_EQ(m.page->selected(), 8);
  EXPECT_TRUE(m.screen.label_at({kAt.x + 28, kAt.y + 35 + 18 * 3}, "MOD MIX"));
}

// One mod id installed twice: the copy in use names the other one, and the other says which copy
// is in use instead, both in the drawn detail text.
TEST(ModsWindow, ModInstalledTwiceNamesTheCopyInUse) {
  Manager m;
  m.mod("alpha");
  m.mod("alpha", {}, true);
  m.open();
  ASSERT_EQ(m.page->rows().size(), 2u);
  EXPECT_EQ(m.page->rows()[1].file, "alpha.zip");
  EXPECT_EQ(m.page->rows()[1].reason, "not used: the copy in use is alpha (a folder goes before a zip)");
  // The expected text may be wrapped over several lines. The lines are joined with single spaces
  // to find it, and each line it touches must then be drawn at its own place. The width of 35 has
  // to match the window's, or the lines would differ from the drawn ones.
  const auto shows = [&](const std::string& text) {
    const std::vector<std::string> detail = m.page->detail_lines(35);
    std::string joined;
    std::vector<std::size_t> starts;
    for (const std::string& line : detail) {
      if (!joined.empty()) joined += ' ';
      starts.push_back(joined.size());
      joined += line;
    }
    const std::size_t found = joined.find(text);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "not in: " << joined;
    for (std::size_t j = 0; j < detail.size(); ++j) {
      // Skips lines that end before the match or start after it. Line j covers the offsets from
      // starts[j] up to starts[j] plus its length.
      if (starts[j] + detail[j].size() <= found || starts[j] >= found + text.size()) continue;
      if (!m.screen.label_at({kAt.x + 276, kAt.y + 36 + 16 * static_cast<std::int32_t>(j)}, detail[j])) {
        return ::testing::AssertionFailure() << "'" << detail[j] << "' not drawn";
      }
    }
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(shows("FILE: ALPHA (IN USE; NOT USED: ALPHA.ZIP)"));
  m.click(1001);
  EXPECT_TRUE(shows("NOT USED: THE COPY IN USE IS ALPHA (A FOLDER GOES BEFORE A ZIP)"));
  EXPECT_TRUE(shows("FILE: ALPHA.ZIP"));
}

TEST(ModsWindow, SettingsScrollWithTheSelection) {
  Manager m;
  m.mod("aa", settings_json(20));
  m.open();
  m.key('s');
  for (int i = 0; i < 15; ++i) m.key('n');
  // Row 15 is the last shown one: the first shown is setting 4.
  EXPECT_TRUE(m.screen.label_at({kAt.x + 28, kAt.y + 35}, "SETTING 4"));
  EXPECT_TRUE(m.screen.label_at({kAt.x + 28, kAt.y + 35 + 18 * 11}, "SETTING 15"));
  // Raises setting 15 from 1 to 2. It is the only reported change, since moving the selection does
  // not call the hook.
  m.key('+');
  ASSERT_EQ(m.changes.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(m.changes.back().defaults.at("aa").at("s15")), 2);
}

TEST(ModsWindow, NamesAreCutAndTheWheelScrollsTheDetailText) {
  Manager m;
  m.mod("abcdefghijklmnopq");  // "MOD ABCDEFGHIJKLMNOPQ": 21 characters
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
  m.mod("abcdefghijklmn", "\"description\":\"" + words + "\"");  // 18 characters
  m.open();
  EXPECT_TRUE(m.screen.label_at({kAt.x + 28, kAt.y + 35}, "MOD ABCDEFGHIJKLMN"));
  // Names longer than 18 characters keep their first 16 and end in two dots.
  EXPECT_TRUE(m.screen.label_at({kAt.x + 28, kAt.y + 35 + 18}, "MOD ABCDEFGHIJKL.."));
  const std::vector<std::string> detail = m.page->detail_lines(35);
  // The text must be longer than the visible part, or the wheel would have nothing to scroll.
  ASSERT_GT(detail.size(), 16u);
  EXPECT_TRUE(m.screen.label_at({kAt.x + 276, kAt.y + 36}, detail[0]));
  ASSERT_TRUE(m.host.wheel(m.screen.desktop, -1, {kAt.x + 400, kAt.y + 100}));
  // The wheel goes through the host and not through key() or click(), so a refreshed description
  // has to be taken in here.
  if (m.refreshed) m.apply(WindowAction::redraw);
  // One wheel notch moves the text by three lines.
  EXPECT_TRUE(m.screen.label_at({kAt.x + 276, kAt.y + 36}, detail[3]));
}

TEST(ModsWindow, RunningGameRefusalIsTheNoteAndNoChange) {
  Manager m;
  m.mod("rr", R"("contents":{"maps":["isle"]})");
  m.open({}, true);
  // A refusal still redraws, because the note has to appear, but the changed hook is not called.
  EXPECT_EQ(m.key('e'), WindowAction::redraw);
  EXPECT_TRUE(m.changes.empty());
  EXPECT_TRUE(m.screen.label_at({kAt.x + 16, kAt.y + 252},
                                "RUNNING GAME: THIS MOD CHANGES THE GAME ITSELF AND APPLIES TO THE NEXT"));
}

TEST(ModsWindow, EmptyFolderShowsNoModsAndTheInstallNote) {
  Manager m;
  m.open();
  EXPECT_TRUE(m.screen.label_at({kAt.x + 20, kAt.y + 36}, "NO MODS FOUND"));
  // The first wrapped line has 32 characters. The next word would make it 36, one more than fits.
  EXPECT_TRUE(m.screen.label_at({kAt.x + 276, kAt.y + 36}, "NO MODS INSTALLED. PUT MODS INTO"));
  EXPECT_TRUE(m.screen.label_at({kAt.x + 16, kAt.y + 252},
                                "INSTALL: PUT THE MOD FILE OR FOLDER INTO THE MODS FOLDER (FOLDER)."));
  const testing::LogCapture log;
  m.click(1034);  // no open-folder hook
  EXPECT_EQ(log.count("manager: the mods folder could not be opened"), 1u);
  EXPECT_EQ(m.click(1039), WindowAction::close);
  EXPECT_EQ(m.bundles, 1);
}

// The player switches a mod off and on and changes a setting; the choices go into the settings
// file, and a new game afterwards runs with the chosen set.
TEST(ModsWindow, ChoicesReachTheSettingsFileAndTheNextGame) {
  testing::require_tools({"jq"});
  Manager m;
  // Rule mods, so that the game runs them; bb and cc as zip files.
  const std::string rules = R"("contents":{"rules":["rules/a.json"]})";
  const kit::Files rule_file{{"rules/a.json", "{}"}};
  m.mod("aa", rules + "," + settings_json(1), false, rule_file);
  m.mod("bb", rules, true, rule_file);
  m.mod("cc", rules, true, rule_file);
  const auto file = m.dir / "velkor.json";
  Settings settings;
  ModsHooks hooks = m.hooks();
  hooks.changed = [&](const ModChoices& c) {
    m.changes.push_back(c);
    settings.mods = c;
    // A failed ASSERT returns from this lambda only. The test goes on and fails at the file
    // checks.
    ASSERT_TRUE(save_settings(file, settings));
  };
  m.open({}, false, hooks);
  m.key('n');
  m.key('e');  // bb off
  EXPECT_EQ(testing::sh("jq -c '.mods.enabled' " + testing::shell_quote(file.string())), "[\"aa\",\"cc\"]\n");
  m.key('e');  // bb on again, last in the order
  // The selection followed bb to the last row, so two steps up lead to aa, whose setting is
  // changed next.
  m.key('b');
  m.key('b');
  m.key('s');
  m.key('+');
  m.key('+');
  // Two toggles and two setting steps. Opening the settings and moving the selection report
  // nothing.
  ASSERT_EQ(m.changes.size(), 4u);
  const std::string jq =
      testing::sh("jq -c '[.mods.enabled, .mods.defaults.aa.s0]' " + testing::shell_quote(file.string()));
  EXPECT_EQ(jq, "[[\"aa\",\"cc\",\"bb\"],3]\n");

  bool found = false;
  const Settings read = load_settings(file, found);
  ASSERT_TRUE(found);
  const GameMods next(m.dir.path(), "en", read.mods);
  const auto session = SessionMods::for_new_game(next);
  std::vector<std::string> active;
  for (const auto& a : session->active()) active.push_back(a.package.manifest->id);
  // The session runs the mods in the order of the saved list, so bb, which was switched on again,
  // loads last.
  EXPECT_EQ(active, (std::vector<std::string>{"aa", "cc", "bb"}));
}

}  // namespace
}  // namespace vlk::app
