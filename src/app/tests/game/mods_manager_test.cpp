/*
 * Drives a whole game application through its mods manager window and through the dialogs that ui
 * mods ask for, using real mod folders written to a temporary directory. Each test installs mods,
 * builds a `ModApp` over them, clicks or presses keys a frame at a time, then checks the state
 * reached through `GameAppAccess` together with captured log lines. Log levels and the capture are
 * set up just before the step under test, so counts cover only what happens from there on. Mods
 * must be installed before the `ModApp` is built, because its set-up loads them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/gamedata/art_source.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/mod_dialog.hpp>
#include <vlk/app/mods_page.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/support_bundle.hpp>
#include <vlk/testing/tools.hpp>

#include "game_kit.hpp"
#include "mod_game_kit.hpp"

namespace vlk::app {
namespace {

using Texts = std::vector<std::string>;

// The mods manager's buttons: switch the current mod on or off, the Extras page, a support bundle.
constexpr std::int32_t kToggle = 1030;
constexpr std::int32_t kExtras = 1038;
constexpr std::int32_t kSupport = 1039;
// Row i of a list has the button id 1000 + i, on the mod list and on the Extras page alike. Row 30
// would reach `kToggle`, so the tests keep their lists short.
constexpr std::int32_t kFirstRow = 1000;

// Art that only counts what the mods put in force.
class CountingArt final : public ArtSource {
 public:
  // Keeps the bare pointer without owning the set; the tests only compare it. The raised
  // generation tells a caller that the art differs from before.
  void apply_mods(const GameMods* mods) override {
    applied.push_back(mods);
    ++generation_;
  }
  std::uint64_t generation() const override { return generation_; }
  // No scales, no sprites and an empty picture: this source offers no art of its own, so a test
  // sees only the calls to `apply_mods`.
  std::vector<std::int32_t> sprite_scales() const override { return {}; }
  std::vector<std::int32_t> picture_scales() const override { return {}; }
  const render::HdSpriteSet* hd_sprites(std::int32_t) override { return nullptr; }
  HdPicture hd_picture(const formats::IndexedImage*, std::int32_t) override { return {}; }

  std::vector<const GameMods*> applied;

 private:
  std::uint64_t generation_ = 1;
};

// A ui mod whose dialog asks for a number when the map screen opens; its close handler answers
// with the button and the value.
std::string asking(const std::string& title) {
  // The title is pasted between single quotes of the Lua text, so it must hold no quote or
  // backslash. The field starts at 3 and may go up to 9; `on_close` passes the button's id and the
  // field's value on as the two arguments of the message 'answer'.
  return "vlk.on('ui.screen_opened', function(ev) "
         "vlk.ui.dialog{title = '" + title + "', text = 'pick', "
         "fields = {{id = 'n', label = 'N', value = 3, max = 9}}, "
         "buttons = {{id = 'yes', label = 'Y'}, {id = 'cancel', label = 'C'}}, "
         "on_close = function(button, v) vlk.ui.message('answer', button, v.n) end} end)";
}
// %1 takes the button and %2 the number: 'yes' with 4 is shown as "ANSWER YES 4", in capitals.
constexpr const char* kAnswerTexts = R"({"answer": "ANSWER %1 %2"})";

// An application over the mods installed in `mods`, one frame on the title screen; its next new
// game is not the run's first, so that it queues nothing but the mods' traffic.
// The player's choices in the settings are the ones the mods were loaded with, as at start-up.
struct ModApp {
  // The same `choices` go into the settings and into the loaded set; if they differed, closing the
  // manager untouched could look like a change. `art` is borrowed and has to outlive the
  // application, so the tests declare it first. `persist_settings` lets a switched mod reach the
  // settings file.
  explicit ModApp(const std::filesystem::path& mods, ModChoices choices = {}, ArtSource* art = nullptr)
      : d(settings_with(choices), {640, 480}, [&](AppResources& r, AppConfig& c) {
          game_kit::with_mods(mods, choices)(r, c);
          r.art = art;
          c.persist_settings = true;
        }) {
    d.frame();
    GameAppAccess::intro_pending(app()) = false;
  }
  // Static because it is called while `d` is still being constructed; it must not touch any
  // member.
  static Settings settings_with(const ModChoices& choices) {
    Settings s = game_kit::quiet_settings();
    s.mods = choices;
    return s;
  }
  GameApp& app() { return d.app(); }
  AppConfig& config() { return GameAppAccess::config(app()); }
  const ModalWindow& window() { return GameAppAccess::windows(app()).window(); }

  // Opens the mod manager as the System menu's item does and runs the frame that shows it, so
  // that the next click is one on it.
  void open_manager() {
    GameAppAccess::on_menu_item(app(), 170);
    d.frame();
  }
  // Clicks the open window's button `id` and runs a frame.
  void click(std::int32_t id) {
    // A failed assertion here leaves only this helper, not the calling test, which goes on with
    // its next line.
    ASSERT_TRUE(GameAppAccess::windows(app()).is_open());
    const ModalWindow& w = window();
    for (const WindowButton& b : w.buttons) {
      if (b.id != id) continue;
      // Button rectangles are relative to the window, so the window's corner is added, and half
      // the size gives the centre. A button at x 10, 20 wide, in a window at x 40 is clicked at
      // 60.
      d.click(static_cast<float>(w.rect.x + b.rect.x + b.rect.w / 2), static_cast<float>(w.rect.y + b.rect.y + b.rect.h / 2));
      d.frame();
      // Leaves at once, as the click may have closed or replaced the window that `w` and `b` refer
      // to.
      return;
    }
    FAIL() << "window '" << w.name << "' has no button " << id;
  }
  void escape() {
    d.key({ui::Key::escape});
    d.frame();
  }
  // The shown texts of the queued notices, lines joined with blanks; the queue is emptied.
  Texts take_notices() {
    Texts out;
    for (const Notice& n : GameAppAccess::notices(app())) {
      std::string joined;
      for (const std::string& line : n.message->lines) joined += (joined.empty() ? "" : " ") + line;
      out.push_back(joined);
    }
    // Emptying the queue makes the next call return only what was queued in between.
    GameAppAccess::notices(app()).clear();
    return out;
  }

  fixtures::AppDriver d;
};

// Gives the position in the page's list, or -1 when the id is not there. Callers check for that
// before adding it to `kFirstRow`, since 999 is no row.
int row_of(const ModsPage& page, const std::string& id) {
  for (std::size_t i = 0; i < page.rows().size(); ++i) {
    if (page.rows()[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

TEST(GameAppModsManager, TitleOpenAndCloseWithoutChangeReloadsNothing) {
  const testing::TempDir mods;
  game_kit::write_rules_mod(mods.path(), "alpha");
  CountingArt art;
  ModApp a(mods.path(), {}, &art);
  // The address identifies the loaded set: finding the same one after closing shows that no new
  // set took its place.
  const GameMods* before = a.config().mods.get();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  a.open_manager();
  EXPECT_EQ(a.app().window_name(), "mods");
  EXPECT_FALSE(GameAppAccess::flow(a.app()).menu_open());
  EXPECT_EQ(log.count("mod manager opened: 1 entries"), 1u);
  EXPECT_EQ(log.count("(running game"), 0u);

  a.escape();
  EXPECT_FALSE(GameAppAccess::windows(a.app()).is_open());
  EXPECT_EQ(GameAppAccess::mods_page(a.app()), nullptr);
  EXPECT_EQ(a.config().mods.get(), before);
  EXPECT_TRUE(art.applied.empty());
  EXPECT_FALSE(GameAppAccess::art_dirty(a.app()));
  EXPECT_EQ(log.count("mod selection changed"), 0u);
  EXPECT_TRUE(GameAppAccess::flow(a.app()).menu_open());
}

TEST(GameAppModsManager, EnablingAModReloadsAndTheNextGameReportsTheNewSet) {
  const testing::TempDir mods;
  game_kit::write_rules_mod(mods.path(), "alpha");
  mods::kit::write_folder_mod(
      mods.path(), "needy", {{"mod.json", mods::kit::manifest_json("needy", R"("dependencies":{"nothere":"^1.0.0"})")}});
  ModChoices choices;
  // With only alpha enabled, needy is installed but off, so its missing dependency is no problem
  // of the first set.
  choices.enabled = std::vector<std::string>{"alpha"};
  CountingArt art;
  ModApp a(mods.path(), choices, &art);
  ASSERT_TRUE(a.app().new_game(0));
  EXPECT_TRUE(a.take_notices().empty()) << "the first set has no problems";
  a.app().end_to_main_menu();
  a.d.frames(2);
  ASSERT_EQ(a.app().screen(), Screen::title);

  a.open_manager();
  ASSERT_EQ(a.app().window_name(), "mods");
  const int needy = row_of(*GameAppAccess::mods_page(a.app()), "needy");
  ASSERT_GE(needy, 0);
  // The first click only makes needy the current mod; `kToggle` then acts on the current one.
  a.click(kFirstRow + needy);
  const testing::LogSetting levels("app=info,mods=info", log::Level::info);
  const testing::LogCapture log;
  a.click(kToggle);
  ASSERT_TRUE(a.app().settings().mods.enabled.has_value());
  EXPECT_EQ(*a.app().settings().mods.enabled, (std::vector<std::string>{"alpha", "needy"}));
  // The choice goes to the settings file at once, before the manager closes: the writer writes it
  // off the frame, so the check waits for the writer, not for a closing.
  testing::require_tools({"jq"});
  a.app().finish_saves();
  // jq's compact output ends with a line break, which the expected text therefore has too.
  EXPECT_EQ(testing::sh("jq -c .mods.enabled " + testing::shell_quote(a.config().dirs.config_file().string())),
            "[\"alpha\",\"needy\"]\n");
  // Taken after the switch and before closing, so the comparison below ties the new set to the
  // closing of the manager.
  const GameMods* before = a.config().mods.get();

  a.escape();
  EXPECT_EQ(log.count("mod selection changed: loading the installed mods again"), 1u);
  ASSERT_NE(a.config().mods.get(), before);
  EXPECT_EQ(a.config().mods->choices(), a.app().settings().mods);
  // Exactly one entry, the new set: neither the start-up nor the toggle handed mods to the art,
  // and closing did so once.
  EXPECT_EQ(art.applied, std::vector<const GameMods*>{a.config().mods.get()});
  EXPECT_TRUE(GameAppAccess::art_dirty(a.app()));
  a.d.frame();
  EXPECT_FALSE(GameAppAccess::art_dirty(a.app())) << "the art is taken over with the next frame";

  ASSERT_TRUE(a.app().new_game(0));
  const Texts shown = a.take_notices();
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
  EXPECT_NE(shown[0].find("NEEDY"), std::string::npos) << shown[0];
}

TEST(GameAppModsManager, ExtrasEntryRunsAfterTheManagerClosed) {
  const testing::TempDir mods;
  game_kit::write_ui_mod(mods.path(), "tools", "vlk.ui.extras_entry('entry', function() vlk.ui.message('picked') end)",
                         R"({"entry": "RUN IT", "picked": "PICKED"})");
  ModApp a(mods.path());
  ASSERT_TRUE(a.app().new_game(0));
  // Throws away whatever the start of the game queued, so that the last check sees the entry's
  // message alone.
  a.take_notices();
  a.d.frame();
  const testing::LogSetting levels("app=info,mods=info", log::Level::info);
  const testing::LogCapture log;
  a.open_manager();
  ASSERT_EQ(a.app().window_name(), "mods");
  EXPECT_EQ(log.count("mod manager opened: 1 entries (running game: game-changing mods locked)"), 1u);
  ASSERT_EQ(GameAppAccess::mods_page(a.app())->extras().size(), 1u);
  // The id is copied now because the page is gone once the entry has been chosen.
  const int entry = GameAppAccess::mods_page(a.app())->extras()[0].id;
  a.click(kExtras);
  // On the Extras page the first row is the first entry, with the same id 1000 that the first mod
  // has on the list.
  a.click(kFirstRow);
  EXPECT_EQ(GameAppAccess::mods_page(a.app()), nullptr);
  EXPECT_FALSE(GameAppAccess::windows(a.app()).is_open());
  EXPECT_EQ(log.count("Extras entry " + std::to_string(entry) + " runs"), 1u);
  EXPECT_EQ(a.take_notices(), Texts{"PICKED"});
}

TEST(GameAppModsManager, ExtrasEntryWithoutAGameIsDropped) {
  const testing::TempDir mods;
  ModApp a(mods.path());
  const testing::LogSetting levels("mods=warn", log::Level::warn);
  const testing::LogCapture log;
  // Any id will do here: on the title screen no game runs that could take it. Calling
  // `window_closed` directly stands for a manager that closed with an entry chosen, and the id
  // ends in a warning.
  GameAppAccess::pending_extras(a.app()) = 7;
  GameAppAccess::window_closed(a.app());
  EXPECT_EQ(log.count("Extras entry 7 chosen without a ui context"), 1u);
  EXPECT_TRUE(GameAppAccess::notices(a.app()).empty());
}

TEST(GameAppModsManager, SupportBundleShowsItsWindowThenAFreshManager) {
  const testing::TempDir mods;
  game_kit::write_rules_mod(mods.path(), "alpha");
  ModApp a(mods.path());
  a.open_manager();
  const ModsPage* first = GameAppAccess::mods_page(a.app()).get();
  ASSERT_NE(first, nullptr);
  a.click(kSupport);
  ASSERT_EQ(a.app().window_name(), "support_bundle");
  EXPECT_EQ(GameAppAccess::mods_page(a.app()), nullptr);
  const ModalWindow& shown = a.window();
  EXPECT_EQ(shown.rect.x, 40);
  EXPECT_EQ(shown.rect.y, 99);
  std::vector<std::filesystem::path> bundles;
  for (const auto& e : std::filesystem::directory_iterator(support_dir(a.config().dirs))) bundles.push_back(e.path());
  // The temporary user folder starts without bundles, so one click must leave exactly one.
  ASSERT_EQ(bundles.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(bundles[0] / "manifest.txt"));

  // The first escape closes the bundle's window and brings the manager back; the second one closes
  // the manager and returns to the title menu.
  a.escape();
  ASSERT_EQ(a.app().window_name(), "mods");
  ASSERT_NE(GameAppAccess::mods_page(a.app()), nullptr);
  a.escape();
  EXPECT_FALSE(GameAppAccess::windows(a.app()).is_open());
  EXPECT_TRUE(GameAppAccess::flow(a.app()).menu_open());
}

TEST(GameAppModDialogs, OneAtATimeWithTheAnswerHandedBack) {
  const testing::TempDir mods;
  game_kit::write_ui_mod(mods.path(), "alpha", asking("first"), kAnswerTexts);
  game_kit::write_ui_mod(mods.path(), "beta", asking("second"), kAnswerTexts);
  ModApp a(mods.path());
  ASSERT_TRUE(a.app().new_game(0));
  // Both dialogs wait in the queue until a frame runs; that frame takes alpha's out to show it,
  // which leaves one waiting.
  ASSERT_EQ(GameAppAccess::mod_dialogs(a.app()).size(), 2u);
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  a.d.frame();
  ASSERT_EQ(a.app().window_name(), "mod_dialog");
  // Holding the shared state keeps the dialog's id readable for the log check after the window has
  // closed.
  const std::shared_ptr<ModDialogState> first = GameAppAccess::shown_mod_dialog(a.app());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->dialog.mod, "alpha");
  a.d.frames(2);
  EXPECT_EQ(GameAppAccess::shown_mod_dialog(a.app()), first) << "the second dialog waits";
  EXPECT_EQ(GameAppAccess::mod_dialogs(a.app()).size(), 1u);

  // The field's "+" and then the first button: the mod's handler answers at once.
  const std::vector<WindowButton> buttons = a.window().buttons;
  // The field's two buttons come first, then the dialog's own two: index 1 raises the value from 3
  // to 4, and index 2 is 'yes'.
  ASSERT_EQ(buttons.size(), 4u);
  a.click(buttons[1].id);
  a.click(buttons[2].id);
  EXPECT_EQ(GameAppAccess::shown_mod_dialog(a.app()), nullptr);
  EXPECT_EQ(log.count("dialog " + std::to_string(first->dialog.id) + " of mod 'alpha' closed with 'yes'"), 1u);
  EXPECT_EQ(log.count("(cancelled)"), 0u);
  EXPECT_EQ(a.take_notices(), Texts{"ANSWER YES 4"});

  a.d.frame();
  ASSERT_EQ(a.app().window_name(), "mod_dialog");
  const std::shared_ptr<ModDialogState> second = GameAppAccess::shown_mod_dialog(a.app());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->dialog.mod, "beta");
  // Escape counts as the 'cancel' button, and the handler still gets the field's value, here the
  // untouched 3.
  a.escape();
  EXPECT_EQ(log.count("dialog " + std::to_string(second->dialog.id) + " of mod 'beta' closed with 'cancel' (cancelled)"),
            1u);
  EXPECT_EQ(a.take_notices(), Texts{"ANSWER CANCEL 3"});
  EXPECT_TRUE(GameAppAccess::mod_dialogs(a.app()).empty());
}

TEST(GameAppModDialogs, StaleCallbackDoesNothingAndTitleDiscardsWaitingDialogs) {
  const testing::TempDir mods;
  game_kit::write_ui_mod(mods.path(), "alpha", asking("first"), kAnswerTexts);
  game_kit::write_ui_mod(mods.path(), "beta", asking("second"), kAnswerTexts);
  ModApp a(mods.path());
  ASSERT_TRUE(a.app().new_game(0));
  a.d.frame();
  const std::shared_ptr<ModDialogState> shown = GameAppAccess::shown_mod_dialog(a.app());
  ASSERT_NE(shown, nullptr);

  // A new desktop puts the shown dialog back in front; its old window's answer is stale.
  a.app().rebuild_desktop();
  EXPECT_EQ(GameAppAccess::shown_mod_dialog(a.app()), nullptr);
  // The shown dialog had left the queue, so one was waiting; putting it back makes two, with alpha
  // ahead of beta as before.
  ASSERT_EQ(GameAppAccess::mod_dialogs(a.app()).size(), 2u);
  EXPECT_EQ(GameAppAccess::mod_dialogs(a.app()).front().mod, "alpha");
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  // Imitates a late answer from the old window. The state is no longer the shown one, so the mod's
  // handler must not run and no message may be queued.
  shown->chosen = "yes";
  GameAppAccess::finish_mod_dialog(a.app(), *shown);
  EXPECT_EQ(log.count("closed with"), 0u);
  EXPECT_TRUE(GameAppAccess::notices(a.app()).empty());

  // The way back to the title drops the waiting dialogs unseen.
  GameAppAccess::return_to_title(a.app()) = true;
  a.d.frame();
  EXPECT_EQ(a.app().screen(), Screen::title);
  EXPECT_TRUE(GameAppAccess::mod_dialogs(a.app()).empty());
  EXPECT_EQ(GameAppAccess::shown_mod_dialog(a.app()), nullptr);
  // The capture began after alpha's first showing, so a count of zero means the dialog put back in
  // the queue was not opened again on the way out.
  EXPECT_EQ(log.count("of mod 'alpha' shown"), 0u);
}

}  // namespace
}  // namespace vlk::app
