// The speed, pause-program and quit windows of the System menu and the pause banner, opened
// through the window manager on a real desktop and driven by clicks, keys and the wheel.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/texts/texts.hpp>

#include <gtest/gtest.h>

#include "../session/session_kit.hpp"
#include "system_kit.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Size;

// Looks up a window's registry entry; an unknown name throws with that name, so a test does not go
// on to dereference null.
const WindowEntry& row(std::string_view name) {
  const WindowEntry* r = find_window(name);
  if (r == nullptr) throw std::logic_error("no registry row " + std::string(name));
  return *r;
}

std::vector<const ui::HitTable*> tables_of(const GameWindow& w) {
  std::vector<const ui::HitTable*> tables;
  for (const ui::HitTable& t : w.hit_tables()) tables.push_back(&t);
  return tables;
}

std::optional<std::int32_t> hit_at(const GameWindow& w, Point p) {
  const auto tables = tables_of(w);
  const auto hit = ui::hit_test(tables, p, w.hit_offset());
  if (!hit) return std::nullopt;
  return hit->id;
}

// ctx points at the desktop and the services, so both are declared before it; wm comes last and is
// destroyed first, while they still exist.
class SystemWindows : public ::testing::Test {
 protected:
  void SetUp() override { screen.desktop.input().mouse_move({5, 5}); }
  void open(std::string_view name) { ASSERT_TRUE(wm.open(ctx, row(name))) << name; }

  test::SystemScreen screen;
  test::AppServices services;
  test::SystemContext ctx{&screen.desktop, &services};
  WindowManager wm;
};

// ---- speed ----

constexpr Point kSpeedAt{200, 100};  // the kit's System-menu place

// Reads one pixel of the slider cell for a position from 0 to 40. A position is half the speed, so
// speed 80 is position 40 at x 38 + 160 = 198.
std::uint8_t speed_cell(const test::SystemScreen& s, int position) { return s.at(kSpeedAt.x + 38 + 4 * position, kSpeedAt.y + 30); }

TEST_F(SystemWindows, SpeedSliderShowsTheSpeedAndClampsTheStepButtons) {
  services.settings_record.extras.classic_canvas = true;
  services.settings_record.speed = 0;
  open("speed");
  EXPECT_EQ(services.covers, 1);
  EXPECT_EQ(speed_cell(screen, 0), 204);  // stopped
  EXPECT_EQ(speed_cell(screen, 1), 11);
  EXPECT_EQ(speed_cell(screen, 40), 11);
  // Ticks: three rows at the chosen position and every fifth, two elsewhere.
  EXPECT_EQ(screen.at(kSpeedAt.x + 39, kSpeedAt.y + 49), 204);
  // Position 1 has its tick at x 39 + 4 = 43, which ends above row 49; position 5 has it at 39 +
  // 20 = 59 and reaches that row.
  EXPECT_EQ(screen.at(kSpeedAt.x + 43, kSpeedAt.y + 48), 11);
  EXPECT_NE(screen.at(kSpeedAt.x + 43, kSpeedAt.y + 49), 11);
  EXPECT_EQ(screen.at(kSpeedAt.x + 59, kSpeedAt.y + 49), 11);

  // The slower button at 0 stays at 0.
  test::click_at(screen.desktop, wm, ctx, {kSpeedAt.x + 10, kSpeedAt.y + 52});
  // The request arrives unclamped as 0 - 2 = -2, while the stored speed ends at 0 and still counts
  // as one change.
  EXPECT_EQ(services.speeds, std::vector<int>{-2});
  EXPECT_EQ(services.settings_record.speed, 0);
  EXPECT_EQ(services.changes, 1);

  // A cell click chooses its speed; 80 shows position 40 in the normal colour.
  test::click_at(screen.desktop, wm, ctx, {kSpeedAt.x + 38 + 4 * 40 + 1, kSpeedAt.y + 35});
  EXPECT_EQ(services.settings_record.speed, 80);
  EXPECT_EQ(speed_cell(screen, 40), 187);
  EXPECT_EQ(speed_cell(screen, 0), 11);
  // The faster button at 80 stays at 80.
  test::click_at(screen.desktop, wm, ctx, {kSpeedAt.x + 210, kSpeedAt.y + 52});
  EXPECT_EQ(services.settings_record.speed, 80);
  EXPECT_EQ(services.speeds.back(), 82);
  EXPECT_EQ(speed_cell(screen, 40), 187);
}

TEST_F(SystemWindows, SpeedOnTheClassicCanvasHasGappedCellsAndNoWheelOrDrag) {
  services.settings_record.extras.classic_canvas = true;
  services.settings_record.speed = 20;
  auto window = factory::speed(row("speed"));
  ASSERT_EQ(window->open(ctx), Step::keep);
  // Cell n reports 256 + n and covers x 38 + 4n to 40 + 4n, so x 41 belongs to no cell. Position
  // 40 starts at x 198 and gives 296.
  EXPECT_EQ(hit_at(*window, {kSpeedAt.x + 38, kSpeedAt.y + 30}), 256);
  EXPECT_EQ(hit_at(*window, {kSpeedAt.x + 40, kSpeedAt.y + 44}), 256);
  EXPECT_EQ(hit_at(*window, {kSpeedAt.x + 41, kSpeedAt.y + 30}), std::nullopt);  // the gap
  EXPECT_EQ(hit_at(*window, {kSpeedAt.x + 42, kSpeedAt.y + 30}), 257);
  EXPECT_EQ(hit_at(*window, {kSpeedAt.x + 198, kSpeedAt.y + 30}), 296);

  EXPECT_EQ(window->on_wheel(ctx, 3, {kSpeedAt.x + 50, kSpeedAt.y + 30}), Step::keep);
  EXPECT_EQ(services.settings_record.speed, 20);
  // A cell click starts no drag: the held button moving over the slider changes nothing.
  EXPECT_EQ(window->on_event(ctx, 256 + 5), Step::keep);
  EXPECT_EQ(services.settings_record.speed, 10);
  screen.desktop.input().mouse_button(ui::Button::left, true);
  // A drag would turn x 150 into position (150 - 38) / 4 = 28, which is speed 56.
  screen.desktop.input().mouse_move({kSpeedAt.x + 150, kSpeedAt.y + 30});
  window->on_poll(ctx);
  EXPECT_EQ(services.settings_record.speed, 10);
  EXPECT_EQ(speed_cell(screen, 5), 187);  // never the hover colour on the Classic canvas
}

TEST_F(SystemWindows, SpeedModernDragAndWheelFollowThePointer) {
  services.settings_record.speed = 40;
  open("speed");
  // Modern cells are 4 pixels wide without a gap, from x 37.
  screen.desktop.input().mouse_move({kSpeedAt.x + 37 + 4 * 10, kSpeedAt.y + 30});
  screen.desktop.input().mouse_button(ui::Button::left, true);
  wm.update(ctx);
  EXPECT_EQ(services.settings_record.speed, 20);
  // While held, the pointer drags the speed, clamped at both ends.
  for (const auto& [x, speed] : std::vector<std::pair<int, int>>{{234, 80}, {10, 0}, {37 + 4 * 7 + 3, 14}}) {
    // y 5 lies above the cells, so a running drag follows x alone: 234 gives (234 - 37) / 4 = 49,
    // held to 40 and speed 80; 68 gives 7 and speed 14.
    screen.desktop.input().mouse_move({kSpeedAt.x + x, kSpeedAt.y + 5});
    wm.update(ctx);
    EXPECT_EQ(services.settings_record.speed, speed) << x;
  }
  EXPECT_EQ(speed_cell(screen, 7), 183);  // dragging shows the hover colour
  screen.desktop.input().mouse_button(ui::Button::left, false);
  // The release gets its own update before the pointer moves; with a drag still running, x 220
  // would set the speed to 80.
  wm.update(ctx);
  screen.desktop.input().mouse_move({kSpeedAt.x + 220, kSpeedAt.y + 30});
  wm.update(ctx);
  EXPECT_EQ(services.settings_record.speed, 14);
  EXPECT_EQ(speed_cell(screen, 7), 187);  // off the slider, not dragging

  // The wheel steps by 2 per notch over the window only.
  EXPECT_TRUE(wm.wheel(ctx, 2, {kSpeedAt.x + 5, kSpeedAt.y + 5}));
  EXPECT_EQ(services.settings_record.speed, 18);
  EXPECT_TRUE(wm.wheel(ctx, -1, {kSpeedAt.x + 239, kSpeedAt.y + 63}));
  EXPECT_EQ(services.settings_record.speed, 16);
  // x 239 still counted as over the window and x 240 does not; wheel returns true here as well,
  // but the five notches leave the speed at 16.
  EXPECT_TRUE(wm.wheel(ctx, 5, {kSpeedAt.x + 240, kSpeedAt.y + 10}));
  EXPECT_EQ(services.settings_record.speed, 16);
}

TEST_F(SystemWindows, SpeedPauseAndQuitCloseWithoutSystemServices) {
  ctx.services = nullptr;
  const std::vector<std::uint8_t> before = screen.pixels();
  for (const char* name : {"speed", "pause_program", "quit"}) {
    auto window = row(name).make(row(name));
    EXPECT_EQ(window->open(ctx), Step::close) << name;
  }
  EXPECT_EQ(screen.pixels(), before);
}

// ---- pause program ----

TEST(PauseProgram, DueComparesYearThenMonthThenDay) {
  // The values are on, set, year, month and day; the date is the first day on which the pause is
  // due.
  PauseProgram p{true, true, 5, 3, 10};
  struct Case {
    int year, month, day;
    bool due;
  };
  // The year decides first: 6-1-1 is due although its month and day are below 3 and 10, and
  // 4-12-31 is not although both are above.
  for (const Case c : std::vector<Case>{{5, 3, 9, false},
                                        {5, 3, 10, true},
                                        {5, 3, 31, true},
                                        {5, 4, 1, true},
                                        {6, 1, 1, true},
                                        {5, 2, 28, false},
                                        {4, 12, 31, false}}) {
    EXPECT_EQ(p.due(c.year, c.month, c.day), c.due) << c.year << "-" << c.month << "-" << c.day;
  }
  p.on = false;
  EXPECT_FALSE(p.due(6, 1, 1));
  EXPECT_FALSE(p.due(999, 12, 31));
}

TEST(PauseProgram, ClampDayKeepsTheMonthsLength) {
  struct Case {
    int year, month, day, clamped;
  };
  // Year 4 is a leap year, so February keeps 29 days there and 28 in year 5; day 0 is raised to 1.
  for (const Case c : std::vector<Case>{{5, 2, 31, 28}, {4, 2, 31, 29}, {4, 4, 31, 30}, {4, 4, 0, 1}, {4, 1, 17, 17}}) {
    PauseProgram p{true, true, c.year, c.month, c.day};
    EXPECT_EQ(p.clamp_day(), c.clamped) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(p.day, c.clamped);
  }
}

constexpr Point kPauseAt{200, 100};
constexpr std::uint16_t kPauseOn = 1001;
constexpr std::uint16_t kPauseLeft = 1002;
constexpr std::uint16_t kPauseUp = 1004;
constexpr std::uint16_t kPauseDown = 1005;

// Adds a running game, without which the pause window closes on opening. The fixture owns the
// session and ctx gets a plain pointer to it.
class PauseWindowTest : public SystemWindows {
 protected:
  void SetUp() override {
    SystemWindows::SetUp();
    game = session_kit::new_game();
    ctx.game = game.get();
  }
  // The language and the program are set first because opening depends on both: the language
  // decides the order of the fields, the program the date shown.
  std::unique_ptr<GameWindow> open_pause(Language language, PauseProgram program) {
    ctx.window_lang = language;
    services.state.pause = program;
    auto w = factory::pause_program(row("pause_program"));
    EXPECT_EQ(w->open(ctx), Step::keep);
    return w;
  }
  const PauseProgram& program() const { return services.state.pause; }
  // Recognises the marking bar of a date field by two of its pixels. d is 8 times the index of the
  // field's last character: in "Y 005 MAR 10" the year ends at index 4, the month at 8 and the day
  // at 11, giving 32, 64 and 88.
  bool bar_at(std::int32_t d) const {
    return screen.at(kPauseAt.x + 24 + d, kPauseAt.y + 90) == 183 && screen.at(kPauseAt.x + 30 + d, kPauseAt.y + 106) == 183;
  }
  std::unique_ptr<GameSession> game;
};

TEST_F(PauseWindowTest, OpensOnTheRightmostFieldAndShowsTheDate) {
  auto de = open_pause(Language::de, {false, true, 5, 3, 10});
  EXPECT_TRUE(test::shows_text(screen.fb, screen.kit.fonts.asc16l, "10 MAR J 005", {kPauseAt.x + 24, kPauseAt.y + 92}, 144, 12, 14));
  EXPECT_TRUE(bar_at(88));
  EXPECT_FALSE(bar_at(8));
  de->on_event(ctx, kPauseUp);
  EXPECT_EQ(program(), (PauseProgram{false, true, 6, 3, 10}));

  auto en = open_pause(Language::en, {false, true, 5, 3, 10});
  EXPECT_TRUE(test::shows_text(screen.fb, screen.kit.fonts.asc16l, "Y 005 MAR 10", {kPauseAt.x + 24, kPauseAt.y + 92}, 144, 12, 14));
  EXPECT_TRUE(bar_at(88));
  en->on_event(ctx, kPauseUp);
  EXPECT_EQ(program(), (PauseProgram{false, true, 5, 3, 11}));
  // Left moves to the month, then the year; the left end stays.
  en->on_event(ctx, kPauseLeft);
  EXPECT_TRUE(bar_at(64));
  en->on_event(ctx, kPauseLeft);
  // Already on the year, this step must not wrap round to the day; the Down after it lowers the
  // year from 5 to 4.
  en->on_event(ctx, kPauseLeft);
  EXPECT_TRUE(bar_at(32));
  en->on_event(ctx, kPauseDown);
  EXPECT_EQ(program().year, 4);
  EXPECT_TRUE(test::shows_text(screen.fb, screen.kit.fonts.asc16l, "Y 004 MAR 11", {kPauseAt.x + 24, kPauseAt.y + 92}, 144, 12, 14));
}

TEST_F(PauseWindowTest, StepsWrapMonthsAndDaysAndKeepTheYearInRange) {
  auto w = open_pause(Language::de, {false, true, 999, 3, 31});
  w->on_event(ctx, kPauseUp);
  EXPECT_EQ(program().year, 999);
  // Changed while the window is open: the next step works from the shared record, not from a copy
  // taken on opening, which would give 998.
  services.state.pause.year = 1;
  w->on_event(ctx, kPauseDown);
  EXPECT_EQ(program().year, 1);

  struct Case {
    PauseProgram start;
    int lefts;  // 1: month, 2: day
    std::uint16_t code;
    PauseProgram end;
  };
  // From the year on the right, one Left reaches the month and two the day. A month step cuts the
  // day to the new month's length, so 31 March becomes 28 or 29 February. Wrapping carries nothing
  // over: December goes to January of the same year, and 30 April to 1 April.
  const std::vector<Case> cases{
      {{false, false, 5, 3, 31}, 1, kPauseDown, {false, true, 5, 2, 28}},
      {{false, false, 4, 3, 31}, 1, kPauseDown, {false, true, 4, 2, 29}},
      {{false, false, 5, 12, 5}, 1, kPauseUp, {false, true, 5, 1, 5}},
      {{false, false, 5, 1, 5}, 1, kPauseDown, {false, true, 5, 12, 5}},
      {{false, true, 5, 4, 30}, 2, kPauseUp, {false, true, 5, 4, 1}},
      {{false, true, 4, 2, 1}, 2, kPauseDown, {false, true, 4, 2, 29}},
      {{false, true, 4, 2, 29}, 2, kPauseUp, {false, true, 4, 2, 1}},
  };
  for (const Case& c : cases) {
    services.state.pause = c.start;
    services.state.pause.set = true;  // keeps the date on opening
    auto win = open_pause(Language::de, services.state.pause);
    // Restores the case's own flag after opening, so the cases that start unset prove that a step
    // sets it.
    services.state.pause.set = c.start.set;
    for (int i = 0; i < c.lefts; ++i) win->on_event(ctx, kPauseLeft);
    win->on_event(ctx, c.code);
    EXPECT_EQ(program(), c.end) << c.start.year << "-" << c.start.month << "-" << c.start.day;
  }
}

TEST_F(PauseWindowTest, OnOffMarksTheChoiceAndFollowsTheGameDateUntilSet) {
  const sim::GameState& state = game->state();
  // With set false, opening replaces the stored 1-4-1 by the game's date and leaves both flags
  // false.
  auto w = open_pause(Language::de, {false, false, 1, 4, 1});
  EXPECT_EQ(program(), (PauseProgram{false, false, state.year, state.month, state.day}));
  const Point on_button{kPauseAt.x + 104 + 2, kPauseAt.y + 24 + 2};
  const Point off_button{kPauseAt.x + 8 + 2, kPauseAt.y + 24 + 2};
  EXPECT_EQ(screen.at(off_button.x, off_button.y), 203);
  EXPECT_NE(screen.at(on_button.x, on_button.y), 203);
  EXPECT_EQ(w->on_event(ctx, kPauseOn), Step::keep);
  EXPECT_TRUE(program().on);
  // Switching on also sets the flag that keeps the date, so a later opening no longer takes the
  // game's.
  EXPECT_TRUE(program().set);
  EXPECT_EQ(screen.at(on_button.x, on_button.y), 203);
  EXPECT_NE(screen.at(off_button.x, off_button.y), 203);
  // Unknown codes change nothing and draw nothing.
  const std::vector<std::uint8_t> before = screen.pixels();
  const PauseProgram kept = program();
  EXPECT_EQ(w->on_event(ctx, 1006), Step::keep);
  EXPECT_EQ(program(), kept);
  EXPECT_EQ(screen.pixels(), before);
}

// The services are there but the game is not; the window must give up before it covers the System
// menu.
TEST_F(SystemWindows, PauseProgramNeedsARunningGame) {
  auto w = factory::pause_program(row("pause_program"));
  EXPECT_EQ(w->open(ctx), Step::close);
  EXPECT_EQ(services.covers, 0);
}

TEST_F(SystemWindows, PauseBannerIsCentredAndClosesOnAKey) {
  const std::vector<std::uint8_t> before = screen.pixels();
  open("pause_banner");
  ASSERT_EQ(wm.size(), 1U);
  EXPECT_NE(screen.pixels(), before);
  // A left edge at 96 and a top at 220 mean a centred banner of 640 - 192 = 448 by 480 - 440 = 40
  // pixels.
  EXPECT_EQ(screen.at(96, 220), 187);  // the frame's corner, centred in 640 x 480
  wm.update(ctx);
  EXPECT_EQ(wm.size(), 1U);
  test::key_in(screen.desktop, wm, ctx, test::char_key('x'));
  EXPECT_TRUE(wm.empty());
  EXPECT_EQ(screen.pixels(), before);
  // Any click closes it as well, wherever it lands.
  open("pause_banner");
  test::click_at(screen.desktop, wm, ctx, {5, 470});
  EXPECT_TRUE(wm.empty());
}

// ---- quit ----

constexpr Point kQuitAt{200, 100};
constexpr Point kStrip{kQuitAt.x + 60, kQuitAt.y + 50};

// Supplies the running game that the main-menu strip needs in order to appear.
class QuitWindowTest : public SystemWindows {
 protected:
  void SetUp() override {
    SystemWindows::SetUp();
    game = session_kit::new_game();
    ctx.game = game.get();
  }
  ::testing::AssertionResult label_shown(std::string_view label, std::uint8_t ground) const {
    // Letters are 8 pixels wide: "<MAIN MENU>" takes 88, so it starts (175 - 88) / 2 = 43 pixels
    // into the 175 available. A label of 22 characters or more would start at 1.
    const auto w = static_cast<std::int32_t>(8 * label.size());
    const Point at{kQuitAt.x + 8 + std::max(1, (175 - w) / 2), kQuitAt.y + 48};
    return test::shows_text(screen.fb, screen.kit.fonts.asc16l, label, at, 187, ground);
  }
  std::unique_ptr<GameSession> game;
};

TEST_F(QuitWindowTest, QuitButtonRequestsTheQuitOnce) {
  open("quit");
  test::click_at(screen.desktop, wm, ctx, {kQuitAt.x + test::kQuitButton.x + 5, kQuitAt.y + test::kQuitButton.y + 5});
  EXPECT_EQ(services.quits, 1);
  EXPECT_EQ(services.main_menus, 0);
  EXPECT_TRUE(wm.empty());
}

TEST_F(QuitWindowTest, UnsavedGameAsksOnceMoreBeforeTheMainMenu) {
  services.unsaved = true;
  ctx.lang = Language::en;
  const std::vector<std::uint8_t> before = screen.pixels();
  open("quit");
  EXPECT_TRUE(label_shown("<MAIN MENU>", 11));
  EXPECT_EQ(screen.at(kQuitAt.x, kQuitAt.y + 72), 187);  // the strip's frame below the window
  // The first click on the strip changes the label and its ground colour and keeps the window; the
  // second goes to the main menu.
  test::click_at(screen.desktop, wm, ctx, kStrip);
  EXPECT_EQ(services.main_menus, 0);
  EXPECT_EQ(wm.size(), 1U);
  EXPECT_TRUE(label_shown("UNSAVED! CLICK AGAIN", 183));
  test::click_at(screen.desktop, wm, ctx, kStrip);
  EXPECT_EQ(services.main_menus, 1);
  EXPECT_EQ(services.quits, 0);
  EXPECT_TRUE(wm.empty());
  EXPECT_EQ(screen.pixels(), before);  // window and strip gone
}

TEST_F(QuitWindowTest, SavedGameReturnsAtTheFirstClick) {
  ctx.lang = Language::de;
  open("quit");
  EXPECT_TRUE(label_shown("<" + text(Text::main_menu, Language::de) + ">", 11));
  test::click_at(screen.desktop, wm, ctx, kStrip);
  EXPECT_EQ(services.main_menus, 1);
  EXPECT_TRUE(wm.empty());
}

TEST_F(QuitWindowTest, NoStripOnTheClassicCanvasOrWithoutAGame) {
  // Either condition alone hides the strip: the first pass has a game on the Classic canvas, the
  // second has no game and the canvas setting off.
  for (const bool classic : {true, false}) {
    services.settings_record.extras.classic_canvas = classic;
    ctx.game = classic ? game.get() : nullptr;
    services.unsaved = false;
    const std::vector<std::uint8_t> before = screen.pixels();
    open("quit");
    // The buffer holds rows of 640, so the point (205, 170) is index 170 * 640 + 205 = 109005;
    // without a strip, opening must leave it unchanged.
    EXPECT_EQ(screen.at(kQuitAt.x + 5, kQuitAt.y + 70), before[static_cast<std::size_t>((kQuitAt.y + 70) * 640 + kQuitAt.x + 5)]);
    test::click_at(screen.desktop, wm, ctx, {kQuitAt.x + 100, kQuitAt.y + 55});
    EXPECT_EQ(services.main_menus, 0) << classic;
    EXPECT_EQ(wm.size(), 1U);
    wm.close_all(ctx);
    EXPECT_EQ(screen.pixels(), before);
  }
}

TEST_F(QuitWindowTest, StripStaysOnTheCanvas) {
  // With its strip the window is 73 rows tall and would reach 450 + 73 = 523, so it is moved up
  // until its last row is 479.
  services.subwindow = {200, 450};
  open("quit");
  EXPECT_EQ(screen.at(200, 407), 187);  // 480 - 73: the window's top-left corner
  EXPECT_EQ(screen.at(200, 407 + 72), 187);
}

}  // namespace
}  // namespace vlk::app
