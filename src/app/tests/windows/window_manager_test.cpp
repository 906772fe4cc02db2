/*
 * Runs a WindowManager against fake windows and a fake context and checks the order of the calls
 * it makes. A test first fills the configuration map, then opens rows; each fake copies its
 * configuration when it is made and writes the calls it gets into a shared journal. Input goes
 * into the test desktop, and an update or a direct call on the manager makes it act on that input.
 * Tests usually empty the journal after the set-up steps, so that an expected list holds just the
 * calls of the step under test. Map and journal outlive a single test, which is why the fixture
 * clears both before each one.
 */
#include <vlk/app/windows/window_manager.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Rect;

// What the fake windows of a test do, keyed by their row's name.
struct Config {
  // The defaults describe a plain modal window: it keeps itself open after every call, closes on
  // Escape, has no hit tables and reports no rectangles. A test therefore sets only the fields in
  // which its window differs.
  bool modal = true;
  Step open = Step::keep;
  Step resume = Step::keep;
  Step retrigger = Step::keep;
  Step event = Step::keep;
  CloseRule rule = CloseRule::escape_only;
  bool report_on_press = true;
  bool passes_panels = false;
  bool passes_menus = false;
  bool right_panel = false;
  bool shrinks = false;
  bool captures_escape = false;
  bool throws = false;
  std::int32_t cut = 0;
  std::vector<ui::HitTable> tables;
  std::vector<Rect> rects;
};

// A function-local static, shared by all tests of the process. References into it do not survive
// the clear() in SetUp.
std::map<std::string, Config>& configs() {
  static std::map<std::string, Config> c;
  return c;
}
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// A window that writes every call into the journal and answers as its row's configuration says.
class FakeWindow : public GameWindow {
 public:
  // The subscript inserts a default Config for a row that no test has configured, so the lookup
  // cannot fail. The result is copied: a later change in configs() reaches windows made after it,
  // not those already open.
  explicit FakeWindow(const WindowEntry& row) : name_(row.name), c_(configs()[std::string(row.name)]) {}

  Step open(WindowContext&) override {
    note("open");
    // The tables are added during open, so a window's clicks can be reported only once the manager
    // has opened it.
    for (const ui::HitTable& t : c_.tables) add_hit_table(t);
    return c_.open;
  }
  Step on_event(WindowContext&, std::uint16_t code) override {
    // Noted before the throw, so the journal has the event even when the window fails on it.
    note(fmt::format("event {}", code));
    if (c_.throws) throw std::runtime_error("window failed");
    return c_.event;
  }
  Step retrigger(WindowContext&) override {
    note("retrigger");
    return c_.retrigger;
  }
  Step on_resume(WindowContext&) override {
    note("resume");
    return c_.resume;
  }
  void on_poll(WindowContext&) override { note("poll"); }
  void close(WindowContext& ctx) override {
    note("close");
    close_fmt_windows(ctx);
  }
  void on_day(WindowContext&) override { note("day"); }
  void on_command_done(WindowContext&) override { note("command"); }
  void on_map_redrawn(WindowContext&) override { note("map"); }
  void panel_event(WindowContext&, std::uint16_t code) override { note(fmt::format("panel {}", code)); }
  bool modal() const override { return c_.modal; }
  CloseRule close_rule() const override { return c_.rule; }
  bool captures_escape() const override { return c_.captures_escape; }
  bool report_on_press() const override { return c_.report_on_press; }
  bool passes_menu_clicks() const override { return c_.passes_menus; }
  bool passes_panel_events() const override { return c_.passes_panels; }
  bool on_right_panel() const override { return c_.right_panel; }
  bool shrinks_map_view() const override { return c_.shrinks; }
  std::int32_t map_view_cut() const override { return c_.cut; }
  std::vector<Rect> drawn_rects() const override { return c_.rects; }

 private:
  // The call comes first and the row name last, as in "event 1001 a"; the expected lists depend on
  // this exact form.
  void note(const std::string& what) { journal().push_back(what + " " + name_); }
  std::string name_;
  Config c_;
};

std::unique_ptr<GameWindow> make_fake(const WindowEntry& row) { return std::make_unique<FakeWindow>(row); }
std::unique_ptr<GameWindow> make_nothing(const WindowEntry&) { return nullptr; }

WindowEntry fake_row(std::string_view name, Trigger trigger = Trigger::child, std::uint16_t event = 0) {
  return WindowEntry{name, trigger, event, -1, "FAKE", std::nullopt, &make_fake};
}

const WindowEntry kA = fake_row("a");
const WindowEntry kB = fake_row("b");
const WindowEntry kC = fake_row("c");
const WindowEntry kD = fake_row("d");
const WindowEntry kPanel = fake_row("panel");
// The tool test expects tool 9 from this row, which is its event 265 less 256.
const WindowEntry kTool = fake_row("tool", Trigger::tool, 265);
const WindowEntry kMenu = fake_row("menu", Trigger::left_panel, 130);

// A context that also answers the manager's questions about menus and panels.
class ManagerContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  void tool_chosen(int tool) override { tools.push_back(tool); }
  bool tool_panel_accepts(std::uint16_t code) override { return code == accepted_panel_code; }
  void panel_tables(TableList& tables) override { tables.push_back(&panel_table); }
  void menu_tables(TableList& tables) override { tables.push_back(&menu_table); }
  void menu_click(std::uint16_t code) override { menu_clicks.push_back(code); }
  bool better_menus() override { return menus; }

  std::vector<int> tools;
  std::uint16_t accepted_panel_code = 0;
  // Both tables start with nothing but the empty entry that ends a table, so no click hits a panel
  // or menu until a test assigns a box.
  ui::HitTable panel_table{ui::HitEntry{}};
  ui::HitTable menu_table{ui::HitEntry{}};
  bool menus = false;
  std::vector<std::uint16_t> menu_clicks;
};

// A box over the whole screen that reports `id`; `hold` reports it every poll while the button is held.
ui::HitTable screen_box(std::int32_t id, bool hold = false) {
  // The box spans 0 to 639 by 0 to 479, so it contains the point (100, 100) where SetUp leaves the
  // pointer. The empty entry ends the table.
  return {ui::make_box(1, id, 0, 0, 639, 479, hold ? ui::kFlagInvertMode : 0), ui::HitEntry{}};
}

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    configs().clear();
    journal().clear();
    screen.desktop.input().mouse_move({100, 100});
  }
  // Press and release are both entered before the next update, so one update has to recognise the
  // whole click.
  void click() {
    screen.desktop.input().mouse_button(ui::Button::left, true);
    screen.desktop.input().mouse_button(ui::Button::left, false);
  }
  void escape() { screen.desktop.input().key(ui::KeyInput{ui::Key::escape}); }
  // Returns the lines so far and leaves the journal empty, so two checks in a row never see the
  // same call twice.
  std::vector<std::string> take_journal() { return std::exchange(journal(), {}); }

  test::Screen screen;
  // Takes a pointer to the desktop inside `screen`, so it must stay declared after it: members are
  // built in this order and destroyed in reverse.
  ManagerContext ctx{&screen.desktop};
  WindowManager wm;
};

using Lines = std::vector<std::string>;
using Names = std::vector<std::string_view>;

// Closing b out of a, b, c, d takes everything above it along, from the top down, and then resumes
// a as the new top. In the second round a answers the resume with close, so it goes too and
// nothing is left to resume. Either way the screen is redrawn once, not once per window.
TEST_F(WindowManagerTest, CloseSecondOfFourClosesFromTheTopAndResumesTheFirst) {
  for (const Step first_resumes : {Step::keep, Step::close}) {
    configs().clear();
    configs()["a"].resume = first_resumes;
    for (const WindowEntry* row : {&kA, &kB, &kC, &kD}) ASSERT_TRUE(wm.open(ctx, *row));
    take_journal();
    ctx.redraws = 0;
    EXPECT_TRUE(wm.close(ctx, "b"));
    Lines expected{"close d", "close c", "close b", "resume a"};
    if (first_resumes == Step::close) expected.push_back("close a");
    EXPECT_EQ(take_journal(), expected);
    EXPECT_EQ(ctx.redraws, 1);
    EXPECT_EQ(wm.names(), first_resumes == Step::keep ? Names{"a"} : Names{});
    // Removes the a that the first round leaves open; otherwise the second round would start with
    // five windows.
    wm.close_all(ctx);
  }
  EXPECT_FALSE(wm.close(ctx, "nobody"));
}

// Unlike close, close_one takes b from the middle: c and d stay open and a is not resumed. As b
// shrinks the map view, its going also causes one change of the bounds. The second call finds no b
// and returns false.
TEST_F(WindowManagerTest, CloseOneLeavesTheOthersAndResumesNobody) {
  configs()["b"].shrinks = true;
  for (const WindowEntry* row : {&kA, &kB, &kC, &kD}) wm.open(ctx, *row);
  take_journal();
  ctx.redraws = 0;
  ctx.bounds_changes = 0;
  EXPECT_TRUE(wm.close_one(ctx, "b"));
  EXPECT_EQ(take_journal(), Lines{"close b"});
  EXPECT_EQ(wm.names(), (Names{"a", "c", "d"}));
  EXPECT_EQ(ctx.redraws, 1);
  EXPECT_EQ(ctx.bounds_changes, 1);
  EXPECT_FALSE(wm.close_one(ctx, "b"));
}

// Opening the panel twice gives one window and one retrigger, while the modal a stands twice on
// the stack.
TEST_F(WindowManagerTest, NonModalRowIsRetriggeredModalRowOpensAgain) {
  configs()["panel"].modal = false;
  EXPECT_TRUE(wm.open(ctx, kPanel));
  EXPECT_TRUE(wm.open(ctx, kPanel));
  EXPECT_EQ(wm.names(), Names{"panel"});
  EXPECT_EQ(take_journal(), (Lines{"open panel", "retrigger panel"}));
  EXPECT_TRUE(wm.open(ctx, kA));
  EXPECT_TRUE(wm.open(ctx, kA));
  EXPECT_EQ(wm.names(), (Names{"panel", "a", "a"}));
  EXPECT_TRUE(wm.modal_open());

  configs()["panel"].retrigger = Step::close;  // read by the next window made
  // The open panel still holds its old copy of the configuration, so it must go before the new
  // retrigger answer can take effect.
  wm.close_all(ctx);
  wm.open(ctx, kPanel);
  wm.open(ctx, kA);
  take_journal();
  // The panel lies below a when it is retriggered and answers close. So a is closed first, then
  // the panel, and open returns false because the requested window is no longer there.
  EXPECT_FALSE(wm.open(ctx, kPanel));
  EXPECT_EQ(take_journal(), (Lines{"retrigger panel", "close a", "close panel"}));
  EXPECT_TRUE(wm.empty());
}

// The second open only retriggers the non-modal tool, yet the context hears of the tool both
// times.
TEST_F(WindowManagerTest, ToolRowTellsTheToolChosenEachTime) {
  configs()["tool"].modal = false;
  EXPECT_TRUE(wm.open(ctx, kTool));
  EXPECT_TRUE(wm.open(ctx, kTool));
  EXPECT_EQ(ctx.tools, (std::vector<int>{9, 9}));
  // A window that answers its own open with close does not stay on the stack: open returns false
  // and the tool remains the only window.
  configs()["a"].open = Step::close;
  EXPECT_FALSE(wm.open(ctx, kA));
  EXPECT_EQ(wm.names(), Names{"tool"});
}

TEST_F(WindowManagerTest, OpeningPressIsNotAClickButEscapeCloses) {
  configs()["a"].report_on_press = false;  // reports while the button is held and on release
  configs()["a"].tables = {screen_box(1001)};
  auto& input = screen.desktop.input();
  input.mouse_button(ui::Button::left, true);
  (void)screen.desktop.poll({});  // the press that opened the window was taken by the map screen
  ASSERT_TRUE(wm.open(ctx, kA));
  take_journal();
  for (int i = 0; i < 3; ++i) wm.update(ctx);
  EXPECT_TRUE(take_journal().empty());  // no poll, no event while the opening press lasts
  // The release ends the wait but still belongs to the opening press, so the window is polled and
  // gets no event, although it reports on release.
  input.mouse_button(ui::Button::left, false);
  wm.update(ctx);
  EXPECT_EQ(take_journal(), Lines{"poll a"});
  input.mouse_button(ui::Button::left, true);  // a press of its own is one
  wm.update(ctx);
  EXPECT_EQ(take_journal(), (Lines{"poll a", "event 1001 a"}));
  input.mouse_button(ui::Button::left, false);

  // Escape acts during the wait.
  input.mouse_button(ui::Button::left, true);
  (void)screen.desktop.poll({});
  // Here b opens with the button down and would have to wait as a did. The journal shows its close
  // without a poll before it.
  ASSERT_TRUE(wm.open(ctx, kB));
  take_journal();
  escape();
  wm.update(ctx);
  EXPECT_EQ(take_journal(), (Lines{"close b", "resume a"}));
  EXPECT_EQ(wm.names(), Names{"a"});
}

// The default rule closes on Escape, but capturing takes precedence: the key arrives as event 27
// after the poll, and the window stays open.
TEST_F(WindowManagerTest, EscapeIsAnEventForAWindowThatCapturesIt) {
  configs()["a"].captures_escape = true;
  wm.open(ctx, kA);
  take_journal();
  escape();
  wm.update(ctx);
  EXPECT_EQ(take_journal(), (Lines{"poll a", "event 27 a"}));
  EXPECT_EQ(wm.size(), 1U);
}

// The click on box 1005 closes the window, and the journal has no "event 1005 a" because the
// window is not asked.
TEST_F(WindowManagerTest, AnyEventRuleClosesWithoutHandling) {
  configs()["a"].rule = CloseRule::any_event;
  configs()["a"].tables = {screen_box(1005)};
  wm.open(ctx, kA);
  wm.update(ctx);  // nothing reported: stays open
  EXPECT_EQ(wm.size(), 1U);
  take_journal();
  click();
  wm.update(ctx);
  EXPECT_EQ(take_journal(), (Lines{"poll a", "close a"}));
  EXPECT_TRUE(wm.empty());
}

// Only the top window b is polled and gets the click; a appears first when b has closed and a is
// resumed.
TEST_F(WindowManagerTest, EventAnsweredCloseClosesTheWindow) {
  configs()["b"].event = Step::close;
  configs()["b"].tables = {screen_box(1001)};
  wm.open(ctx, kA);
  wm.open(ctx, kB);
  take_journal();
  click();
  wm.update(ctx);
  EXPECT_EQ(take_journal(), (Lines{"poll b", "event 1001 b", "close b", "resume a"}));
}

// The hold box reports 502 on each of the four updates of the first press, yet only one panel
// event may come through. The update after the release makes the next press count again, so two
// presses give two events over seven updates.
TEST_F(WindowManagerTest, OnePanelEventPerPress) {
  configs()["a"].passes_panels = true;
  ctx.panel_table = screen_box(502, true);  // reported on every poll while the button is held
  ctx.accepted_panel_code = 502;
  wm.open(ctx, kA);
  take_journal();
  auto& input = screen.desktop.input();
  input.mouse_button(ui::Button::left, true);
  for (int i = 0; i < 4; ++i) wm.update(ctx);
  input.mouse_button(ui::Button::left, false);
  wm.update(ctx);
  input.mouse_button(ui::Button::left, true);
  wm.update(ctx);
  wm.update(ctx);
  Lines panels;
  // The updates also write poll lines, which are left out here because only the number of panel
  // events matters.
  for (const std::string& line : take_journal()) {
    if (line.starts_with("panel")) panels.push_back(line);
  }
  EXPECT_EQ(panels, (Lines{"panel 502 a", "panel 502 a"}));
  EXPECT_EQ(wm.size(), 1U);
}

// The click reports 503 while the tool accepts only 502, so the code arrives through on_event
// instead of panel_event.
TEST_F(WindowManagerTest, PanelCodeTheToolRefusesGoesToTheWindow) {
  configs()["a"].passes_panels = true;
  ctx.panel_table = screen_box(503);
  ctx.accepted_panel_code = 502;
  wm.open(ctx, kA);
  take_journal();
  click();
  wm.update(ctx);
  EXPECT_EQ(take_journal(), (Lines{"poll a", "event 503 a"}));
}

// The window lets menu clicks through, so code 131 closes it and goes to the context's menu_click.
// The window itself gets no event for it.
TEST_F(WindowManagerTest, MenuClickClosesTheWindowAndRunsTheCode) {
  configs()["a"].passes_menus = true;
  ctx.menus = true;
  ctx.menu_table = screen_box(131);
  wm.open(ctx, kA);
  take_journal();
  click();
  wm.update(ctx);
  EXPECT_EQ(take_journal(), (Lines{"poll a", "close a"}));
  EXPECT_EQ(ctx.menu_clicks, std::vector<std::uint16_t>{131});
  // Without better menus the menu's table is not polled.
  ctx.menus = false;
  // Emptied so that the check below sees only clicks made with the menus off. The box for 131 is
  // still in the table, so an empty list shows that the table was left out.
  ctx.menu_clicks.clear();
  wm.open(ctx, kA);
  click();
  wm.update(ctx);
  EXPECT_TRUE(ctx.menu_clicks.empty());
  EXPECT_EQ(wm.size(), 1U);
}

// A left-bar tool that keeps the bar's presses (it stands over the bar: too wide to stand beside
// it, or no better menus) takes none of them; a press on a bar button says so in the log, a press
// on the window itself or under another kind of window does not.
TEST_F(WindowManagerTest, BarPressUnderAToolThatKeepsTheBarIsLoggedAndDoesNothing) {
  const test::AppLogLevel levels("info");
  // The button covers x 0 to 15 and y 60 to 120 and reports 257, which is the 0x101 in the log
  // text. The tool's rectangle starts at x 16, so (8, 100) hits the button, (20, 100) the window,
  // and (8, 130) lies below the button.
  ctx.menu_table = {ui::make_box(1, 257, 0, 60, 15, 120, 0), ui::HitEntry{}};
  configs()["tool"].rects = {{16, 16, 200, 300}};
  struct Case {
    bool menus;
    const WindowEntry* row;
    render::Point at;
    std::string_view logged;  // empty: nothing
  };
  const std::vector<Case> cases{
      {true, &kTool, {8, 100}, "too wide to stand beside the bar on this screen"},
      {false, &kTool, {8, 100}, "better menus off"},
      {true, &kTool, {20, 100}, ""},  // on the window
      {true, &kTool, {8, 130}, ""},   // beside the buttons
      {true, &kA, {8, 100}, ""},      // not a left-bar window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row->name << " at " << c.at.x << "," << c.at.y << " menus " << c.menus);
    ctx.menus = c.menus;
    ctx.menu_clicks.clear();
    ASSERT_TRUE(wm.open(ctx, *c.row));
    screen.desktop.input().mouse_move(c.at);
    // Made anew for each case, so the counts below cover one click and not the cases before it.
    const testing::LogCapture log;
    click();
    wm.update(ctx);
    EXPECT_TRUE(ctx.menu_clicks.empty());
    EXPECT_EQ(wm.size(), 1U);
    const std::size_t lines = log.count("the left-bar button 0x101 does nothing while the window stands over the bar");
    EXPECT_EQ(lines, c.logged.empty() ? 0U : 1U);
    if (!c.logged.empty()) {
      EXPECT_EQ(log.count(c.logged), 1U);
    }
    wm.close_all(ctx);
  }
}

// After a command every window hears of it but one that a later window covers in part, which
// would draw over that window.
TEST_F(WindowManagerTest, CommandDoneReachesEveryWindowThatNoLaterOneCovers) {
  configs()["panel"].modal = false;
  configs()["panel"].rects = {{0, 400, 640, 48}};
  configs()["a"].rects = {{16, 16, 200, 400}};  // reaches into the panel
  configs()["b"].rects = {{300, 16, 100, 100}};
  wm.open(ctx, kPanel);
  wm.open(ctx, kA);
  wm.open(ctx, kB);
  take_journal();
  wm.command_done(ctx);
  EXPECT_EQ(take_journal(), (Lines{"command a", "command b"}));
  // Closing a also closes b above it. The panel is then alone and uncovered, and hears of the next
  // command.
  wm.close(ctx, "a");
  take_journal();
  wm.command_done(ctx);
  EXPECT_EQ(take_journal(), (Lines{"command panel"}));
}

TEST_F(WindowManagerTest, OfferGoesToTheTopmostNonModalWindowThatReportsTheCode) {
  configs()["panel"].modal = false;
  configs()["panel"].right_panel = true;
  configs()["panel"].tables = {screen_box(600)};
  configs()["b"].modal = false;
  configs()["b"].tables = {screen_box(600)};
  configs()["c"].tables = {screen_box(600)};  // modal: never offered
  wm.open(ctx, kPanel);
  wm.open(ctx, kB);
  wm.open(ctx, kC);
  take_journal();
  // All three windows report 600. The topmost, c, is modal and is passed over, so b gets the code;
  // offer_panel looks for a right-panel window and reaches the panel although b lies above it.
  EXPECT_TRUE(wm.offer(ctx, 600));
  EXPECT_TRUE(wm.offer_panel(ctx, 600));
  EXPECT_FALSE(wm.offer(ctx, 601));
  EXPECT_EQ(take_journal(), (Lines{"event 600 b", "event 600 panel"}));
  EXPECT_TRUE(wm.panel_reports(600));
  EXPECT_FALSE(wm.panel_reports(601));
  WindowManager::TableList tables;
  wm.collect_tables(tables);
  // One table each from the panel and b; the modal c adds none. The panel list below holds just
  // the table of the right-panel window.
  EXPECT_EQ(tables.size(), 2U);
  tables.clear();
  wm.collect_panel_tables(tables);
  EXPECT_EQ(tables.size(), 1U);
}

// Boxes of kind 1 and 2 report their id, a box of kind 5 does not. The grid of 2 rows and 3
// columns reports six codes from 256 on, so 261 is the last and 262 is outside. Code 1004 stands
// behind the empty entry that ends the table and is not found, and 0 must not match that entry.
TEST(WindowManagerTables, TableReportsTable) {
  ui::HitEntry grid{};
  grid.kind = 10;
  grid.rows = 2;
  grid.columns = 3;
  const ui::HitTable table{ui::make_box(1, 1001, 0, 0, 5, 5, 0), ui::make_box(2, 1002, 0, 0, 5, 5, 0),
                           ui::make_box(5, 1003, 0, 0, 5, 5, 0), grid, ui::HitEntry{},
                           ui::make_box(1, 1004, 0, 0, 5, 5, 0)};
  for (const int code : {1001, 1002, 256, 257, 261}) {
    EXPECT_TRUE(table_reports(table, static_cast<std::uint16_t>(code))) << code;
  }
  for (const int code : {1003, 1004, 255, 262, 0}) {
    EXPECT_FALSE(table_reports(table, static_cast<std::uint16_t>(code))) << code;
  }
  // A table without even an end entry must report nothing.
  EXPECT_FALSE(table_reports({}, 1001));
}

// The context refuses the opening command as unavailable. The command is issued once and the
// refusal logged, but open still returns true and the window stays.
TEST_F(WindowManagerTest, OpeningCommandFailureOnlyWarns) {
  const WindowEntry row{"with_command", Trigger::child, 0, 73, "X", sim::cmd::ReportOpen{}, &make_fake};
  ctx.issue_result.reason = sim::cmd::Reason::unavailable;
  const testing::LogCapture log;
  EXPECT_TRUE(wm.open(ctx, row));
  EXPECT_EQ(ctx.issued.size(), 1U);
  EXPECT_EQ(log.count("window 'with_command': opening command report_open -> unavailable"), 1U);
  EXPECT_EQ(wm.names(), Names{"with_command"});
}

// A row may lack a factory or have one that returns null. Both leave the stack empty and make open
// return false, each with its own log text.
TEST_F(WindowManagerTest, MissingOrEmptyFactoryLogsItsError) {
  const WindowEntry none{"no_factory", Trigger::child, 0, -1, "X", std::nullopt, nullptr};
  const WindowEntry nothing{"makes_nothing", Trigger::child, 0, -1, "X", std::nullopt, &make_nothing};
  const testing::LogCapture log;
  EXPECT_FALSE(wm.open(ctx, none));
  EXPECT_FALSE(wm.open(ctx, nothing));
  EXPECT_TRUE(wm.empty());
  EXPECT_EQ(log.count("window 'no_factory' has no factory; not opened"), 1U);
  EXPECT_EQ(log.count("window 'makes_nothing': the factory returned nothing; not opened"), 1U);
}

TEST_F(WindowManagerTest, StubRowLeavesOneNoticeAndNothingOpen) {
  const testing::LogCapture log;
  // Uses a row of the real window table. The result of find_window is dereferenced unchecked, so
  // the test needs that row to exist under this name.
  EXPECT_FALSE(wm.open(ctx, *find_window("info_name_bar")));
  EXPECT_TRUE(wm.empty());
  EXPECT_EQ(ctx.own_messages, std::vector<std::string>{"STADT / BAHN-NAME: NOT IMPLEMENTED YET"});
  EXPECT_EQ(log.count("(STADT / BAHN-NAME, T6.FMT 9) is not implemented yet"), 1U);
}

TEST_F(WindowManagerTest, PointerIsShownAgainAfterAWindowCallThrows) {
  configs()["b"].modal = false;
  configs()["b"].throws = true;
  configs()["b"].tables = {screen_box(700)};
  configs()["a"].throws = true;
  configs()["a"].tables = {screen_box(1001)};
  wm.open(ctx, kA);
  wm.open(ctx, kB);
  // The pointer is made visible first, so that the checks after each exception show it has not
  // been left hidden.
  screen.desktop.show_cursor();
  EXPECT_THROW(wm.offer(ctx, 700), std::runtime_error);
  EXPECT_TRUE(screen.desktop.cursor().visible());
  click();
  // The click goes to the modal a although the non-modal b lies above it. The exception reaches
  // the caller, and neither window is closed by it.
  EXPECT_THROW(wm.update(ctx), std::runtime_error);
  EXPECT_TRUE(screen.desktop.cursor().visible());
  EXPECT_EQ(wm.size(), 2U);
}

// With no window open the wheel is not taken and the level query has no answer. A modal window
// takes the wheel even if it has no use for it.
TEST_F(WindowManagerTest, WheelGoesToTheTopModalWindow) {
  EXPECT_FALSE(wm.wheel(ctx, 1, {0, 0}));
  EXPECT_FALSE(wm.level_wheel(ctx, 1).has_value());
  wm.open(ctx, kA);
  EXPECT_TRUE(wm.wheel(ctx, 1, {0, 0}));  // no wheel codes: kept
  EXPECT_EQ(wm.size(), 1U);
  EXPECT_FALSE(wm.build_height(ctx, 1).has_value());
}

TEST_F(WindowManagerTest, QueriesAndNotifications) {
  EXPECT_EQ(wm.map_view_cut(), 0);
  EXPECT_EQ(wm.top_name(), "");
  configs()["a"].cut = -5;
  configs()["a"].rects = {Rect{1, 1, 2, 2}};
  configs()["panel"].modal = false;
  configs()["panel"].cut = 30;
  configs()["panel"].rects = {Rect{3, 3, 4, 4}, Rect{5, 5, 6, 6}};
  wm.open(ctx, kA);
  wm.open(ctx, kPanel);
  // Of the cuts -5 and 30 the larger counts. The rectangles come window by window from the bottom
  // of the stack up, with each window's own order kept.
  EXPECT_EQ(wm.map_view_cut(), 30);
  EXPECT_EQ(wm.rects(), (std::vector<Rect>{{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}}));
  EXPECT_EQ(wm.top_name(), "panel");
  EXPECT_TRUE(wm.contains("a"));
  EXPECT_FALSE(wm.contains("b"));
  take_journal();
  wm.day(ctx);
  wm.map_redrawn(ctx);
  // Both windows hear of the new day, but only the non-modal panel is told that the map was
  // redrawn.
  EXPECT_EQ(take_journal(), (Lines{"day a", "day panel", "map panel"}));
  wm.close(ctx, "panel");
  EXPECT_EQ(wm.map_view_cut(), 0);  // negative cuts count as none
  wm.drop();
  EXPECT_TRUE(wm.empty());
  EXPECT_EQ(take_journal(), (Lines{"close panel", "resume a"}));  // drop closes nothing
}

}  // namespace
}  // namespace vlk::app
