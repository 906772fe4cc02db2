/*
 * Drives the rules window of a GameApp by click ids and keys, and checks where each change lands:
 * in the rules of the running game, in the rules kept for the next new game, or in the
 * application's own options in the settings. A test opens a page with open_page, picks a row with
 * find_row, turns it into an id with flip_id and sends that with click. The page and window are
 * then read back through GameAppAccess and compared with the session, the settings and the stored
 * file. The saved tick count and the settings file are reset before a click, so that what follows
 * can only come from it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/testing/tools.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using A = GameAppAccess;

// The index of the first row the predicate accepts; -1 for none.
template <typename Pred>
int find_row(const RuleWindow& window, Pred pred) {
  const std::vector<RuleRow>& rows = window.rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (pred(rows[r])) return static_cast<int>(r);
  }
  // Callers must assert a row of at least 0 before they use it: flip_id casts the row to an
  // unsigned index, and -1 would read far outside the rows.
  return -1;
}

// The click that flips a switch row (its "on" part when off, else its "off" part).
std::int32_t flip_id(const RulePage& page, const RuleWindow& window, int row) {
  // A row's ids start at kRowFirst + 3 * row, with "on" at offset 1 and "off" at offset 2. Row 4
  // thus gives kRowFirst + 13 while it is off and kRowFirst + 14 while it is on.
  const bool on = page.on(window.rows()[static_cast<std::size_t>(row)]);
  return RuleWindow::kRowFirst + 3 * row + (on ? 2 : 1);
}

// Goes straight to the window's handler without pointer coordinates, so the rules window must be
// the current one.
WindowAction click(GameApp& app, std::int32_t id) { return A::windows(app).window().on_click(id); }

// Opens a rule page the way the information window's buttons do: scheduled, then opened when the
// asking window closes. True when the rules window shows that page.
bool open_page(GameApp& app, RuleMode mode) {
  app.open_legacy_window(mode == RuleMode::tweaks ? LegacyWindow::rules_tweaks : LegacyWindow::rules_fixes);
  A::window_closed(app);
  // The name and the null check come first because the page is dereferenced for its mode, which
  // tells the two pages apart.
  return app.window_name() == "rules" && A::rules_page(app) != nullptr && A::rules_page(app)->mode() == mode;
}

TEST(RulesWindow, ClassicRulesLockEveryOptionOnBothPages) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.session().simulation().set_modern_construction(false);
  for (const RuleMode mode : {RuleMode::fixes, RuleMode::tweaks}) {
    ASSERT_TRUE(open_page(g.app(), mode));
    const RulePage& page = *A::rules_page(g.app());
    EXPECT_TRUE(page.read_only());
    // The whole catalogue is asked on each page, not just the rows that page lists.
    for (const sim::OptionInfo& info : sim::option_catalogue()) {
      EXPECT_EQ(page.lock_reason(info), std::optional<Text>(Text::rule_lock_classic)) << info.id;
    }
  }
}

TEST(RulesWindow, AcceptedChangeMarksTheGameUnsavedAndSavesNoSettings) {
  GameDriver g(game_kit::quiet_settings(), game_kit::persisting());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  ASSERT_TRUE(open_page(app, RuleMode::fixes));
  EXPECT_EQ(app.window_name(), "rules");
  RulePage& page = *A::rules_page(app);
  const RuleWindow& window = *A::rules_window(app);
  // Rows without catalogue info are passed over, and so are locked ones, whose click would change
  // nothing.
  const int row = find_row(window, [&](const RuleRow& r) {
    return r.kind == RowKind::option && r.info != nullptr && !page.locked(*r.info);
  });
  ASSERT_GE(row, 0);
  const sim::OptionInfo& info = *window.rows()[static_cast<std::size_t>(row)].info;
  const bool before = sim::option_flag(g.session().rules(), info);
  const bool next_game = sim::option_flag(A::new_rules(app), info);
  // With the file gone beforehand, finding none at the end proves that no click wrote it.
  std::filesystem::remove(A::config(app).dirs.config_file());
  // Equal tick counts mean a saved game. No tick is played in this test, so only the rule change
  // can make it unsaved.
  A::saved_ticks(app) = g.session().ticks();
  ASSERT_FALSE(app.game_unsaved());

  EXPECT_EQ(click(app, flip_id(page, window, row)), WindowAction::redraw);
  EXPECT_EQ(sim::option_flag(g.session().rules(), info), !before);
  // The largest value is one the game's tick count does not reach, so the game counts as unsaved
  // although no tick has passed since the save.
  EXPECT_EQ(A::saved_ticks(app), std::numeric_limits<std::uint64_t>::max());
  // Switching back is a change again.
  A::saved_ticks(app) = g.session().ticks();
  // The row now shows the opposite state, so flip_id yields the other id of the same row.
  EXPECT_EQ(click(app, flip_id(page, *A::rules_window(app), row)), WindowAction::redraw);
  EXPECT_EQ(sim::option_flag(g.session().rules(), info), before);
  EXPECT_EQ(A::saved_ticks(app), std::numeric_limits<std::uint64_t>::max());
  // Rules of a running game live in the game, not in the settings: no settings file is written,
  // and the rules of the next new game stay as they were.
  EXPECT_EQ(game_kit::stored_settings(app), std::nullopt);
  EXPECT_EQ(sim::option_flag(A::new_rules(app), info), next_game);
}

TEST(RulesWindow, RefusedChangeSpringsBack) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  ASSERT_TRUE(open_page(app, RuleMode::fixes));
  RulePage& page = *A::rules_page(app);
  // The page is told nothing is locked; the simulation still refuses.
  page.set_lock_check([](const sim::OptionInfo&) { return std::optional<Text>{}; });
  const RuleWindow& window = *A::rules_window(app);
  sim::Simulation& simulation = g.session().simulation();
  const int row = find_row(window, [&](const RuleRow& r) {
    if (r.kind != RowKind::option || r.info == nullptr) return false;
    const bool on = sim::option_flag(g.session().rules(), *r.info);
    // The simulation is asked about the opposite of the current value, the same change the click
    // will request.
    return simulation.rule_lock(sim::cmd::make_set_rule(r.info->id, on ? 0 : 1)) != sim::cmd::RuleLock::none;
  });
  ASSERT_GE(row, 0) << "the fixture game has a fix that cannot change mid-game";
  // Copied, not referenced, so that the later checks do not depend on rows the click may rebuild.
  const RuleRow shown = window.rows()[static_cast<std::size_t>(row)];
  const bool before = page.on(shown);
  A::saved_ticks(app) = g.session().ticks();

  click(app, flip_id(page, window, row));
  EXPECT_EQ(page.on(A::rules_window(app)->rows()[static_cast<std::size_t>(row)]), before);
  EXPECT_EQ(sim::option_flag(g.session().rules(), *shown.info), before);
  EXPECT_FALSE(app.game_unsaved());
}

TEST(RulesWindow, EscapeEndsANumberEditAndASecondEscapeCloses) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  GameApp& app = d.app();
  // No game is started here, so the page edits the rules of the next new game, which the loop
  // below prepares.
  A::flow(app).close(*A::desktop(app));
  // A tweak with a number, switched on so that its number shows.
  for (const sim::OptionInfo& number : sim::option_catalogue()) {
    // Only numbers that hang on a parent switch matter; the inner loop finds that switch by its
    // id.
    if (number.is_switch() || number.parent.empty()) continue;
    for (const sim::OptionInfo& parent : sim::option_catalogue()) {
      if (parent.id == number.parent && parent.kind == sim::OptionKind::tweak) parent.flag(A::new_rules(app)) = true;
    }
  }
  ASSERT_TRUE(open_page(app, RuleMode::tweaks));
  RulePage& page = *A::rules_page(app);
  const int row = find_row(*A::rules_window(app), [](const RuleRow& r) { return r.kind == RowKind::number; });
  ASSERT_GE(row, 0);
  // On a number row the first id of the row starts the edit.
  click(app, RuleWindow::kRowFirst + 3 * row + 1);
  ASSERT_TRUE(page.editing());
  const testing::LogCapture log;
  d.key({ui::Key::escape});
  d.frame();
  EXPECT_FALSE(page.editing());
  // The log line shows that the edit was dropped, not accepted as a value.
  EXPECT_EQ(log.count("rule value edit cancelled"), 1u);
  EXPECT_EQ(app.window_name(), "rules");
  d.key({ui::Key::escape});
  d.frame();
  EXPECT_NE(app.window_name(), "rules");
}

TEST(RulesWindow, ApplicationOptionOfARunningModernGameSavesTheSettings) {
  GameDriver g(game_kit::quiet_settings(), game_kit::persisting());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  ASSERT_TRUE(open_page(app, RuleMode::tweaks));
  const RulePage& page = *A::rules_page(app);
  const RuleWindow& window = *A::rules_window(app);
  // Rows with an extra are options of the application, held in the settings and not in the game's
  // rules.
  const int row = find_row(window, [](const RuleRow& r) { return r.extra != nullptr; });
  ASSERT_GE(row, 0);
  const std::string_view id = window.rows()[static_cast<std::size_t>(row)].id;
  // Points into the live settings, so reading it again after the click shows the new value.
  bool* extra = rule_extra(A::settings(app).extras, id);
  ASSERT_NE(extra, nullptr);
  const bool before = *extra;
  std::filesystem::remove(A::config(app).dirs.config_file());
  click(app, flip_id(page, window, row));
  EXPECT_EQ(*extra, !before);
  std::optional<Settings> stored = game_kit::stored_settings(app);
  ASSERT_TRUE(stored.has_value()) << "the option saves the settings";
  const bool* saved = rule_extra(stored->extras, id);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(*saved, !before);
}

TEST(RulesWindow, NewGamePageStoresRulesAndProfileAtEveryClick) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::persisting());
  d.frame();
  GameApp& app = d.app();
  A::flow(app).close(*A::desktop(app));
  ASSERT_TRUE(open_page(app, RuleMode::fixes));
  RulePage& page = *A::rules_page(app);
  EXPECT_FALSE(page.read_only());
  const RuleWindow& window = *A::rules_window(app);
  const int row = find_row(window, [](const RuleRow& r) { return r.kind == RowKind::option && r.info != nullptr; });
  ASSERT_GE(row, 0);
  const sim::OptionInfo& info = *window.rows()[static_cast<std::size_t>(row)].info;
  // Two rounds cover both directions, since the second click undoes the first.
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const bool before = sim::option_flag(A::new_rules(app), info);
    click(app, flip_id(page, *A::rules_window(app), row));
    EXPECT_EQ(sim::option_flag(A::new_rules(app), info), !before);
    EXPECT_EQ(app.settings().rules, A::new_rules(app));
    const std::optional<Settings> stored = game_kit::stored_settings(app);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(sim::option_flag(stored->rules, info), !before) << "each click is in the settings file";
    // The file as an outside reader sees it: a switch that is on is written, one that is off left out.
    testing::require_tools({"jq"});
    // jq's "//" gives false for a missing key, so an option left out of the file prints "false"
    // like one stored as false.
    EXPECT_EQ(testing::sh("jq -c '.rules[\"" + std::string(info.id) + "\"] // false' " +
                          testing::shell_quote(A::config(app).dirs.config_file().string())),
              !before ? "true\n" : "false\n");
  }
  // The bulk operation sets the profile's rules and the profile is stored with them.
  click(app, RuleWindow::kAllOff);
  EXPECT_EQ(app.settings().rules, A::new_rules(app));
  EXPECT_EQ(app.settings().fixes_profile, *page.profile());
  const std::optional<Settings> stored = game_kit::stored_settings(app);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->rules, A::new_rules(app));
  EXPECT_EQ(stored->fixes_profile, *page.profile());
  // With -r jq prints the bare name without JSON quotes, followed by a newline.
  EXPECT_EQ(testing::sh("jq -r .fixes_profile " + testing::shell_quote(A::config(app).dirs.config_file().string())),
            std::string(fixes_profile_name(*page.profile())) + "\n");
}

TEST(RulesWindow, PositionKeepsClearOfTheTopAndTheCanvasBottom) {
  struct Case {
    render::Rect area;
    render::Size size;
    std::int32_t canvas_h;
    render::Point want;
  };
  // The window is centred in the area, then lifted to leave 32 below it, but never above y 16. In
  // the last case centring gives y 30 and the limit is 480 - 420 - 32 = 28, so 28 wins; in the
  // second the limit is 8, so 16 does.
  const std::vector<Case> cases = {
      {{0, 0, 640, 480}, {408, 340}, 480, {116, 70}},
      {{0, 0, 640, 480}, {408, 440}, 480, {116, 16}},   // too tall: y 16 wins over the bottom gap
      {{32, 16, 700, 600}, {408, 500}, 560, {178, 28}},  // centred at 66, lifted to 560 - 500 - 32
      {{0, 0, 640, 480}, {428, 420}, 480, {106, 28}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules_window_position(c.area, c.size, c.canvas_h), c.want);
  }
  GameDriver g;
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(open_page(g.app(), RuleMode::tweaks));
  const render::Rect r = A::windows(g.app()).window().rect;
  // Both bounds together hold only while the tweaks window is at most 480 - 32 - 16 = 432 high.
  EXPECT_GE(r.y, 16);
  EXPECT_LE(r.y + r.h, 480 - 32);
}

TEST(RulesWindow, PinAndReopenKeepTheLastPage) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  // The rules key opens the fixes page with its first rule pinned.
  app.press(498);
  ASSERT_EQ(app.window_name(), "rules");
  EXPECT_EQ(A::rules_page(app)->mode(), RuleMode::fixes);
  EXPECT_EQ(A::rules_window(app)->pinned(), 1);
  A::windows(app).close(*A::desktop(app));
  EXPECT_NE(app.window_name(), "rules");
  // Read after the close: the page outlives its window, and reopening must show this same object,
  // not a new one.
  const RulePage* page = A::rules_page(app);
  GameAppAccess::reopen_rules(app);
  EXPECT_EQ(app.window_name(), "rules");
  EXPECT_EQ(A::rules_page(app), page);
}

}  // namespace
}  // namespace vlk::app
