/*
 * These tests drive the map-option windows, the level peek, the fast-forward banner and the codes
 * window against a fake context, and judge them by screen pixels, hit tests, log lines and
 * recorded calls. A rig builds a screen with a small window table, and a window made from the
 * registry is then taken through open, events and close. The context hands out one set of view
 * settings and records what is applied to it, so a test can tell a choice applied at once from one
 * held back until close. Colour 203 stands for a marked entry or a filled level, 187 for ink and
 * outlines, 11 for the unfilled inside of the level column. The last part checks the number
 * functions behind the codes window first, then the window that shows and speaks their results.
 */
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/app/windows/level_peek.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/sim/city/city.hpp>

#include "../session/session_kit.hpp"
#include "test_context.hpp"

namespace vlk::app {
namespace {

using render::Point;
using Settings = WindowContext::MapViewSettings;

// Windows 20 (two zoom buttons), 21 (three turn buttons), 22 (the level window) and 27 (the
// fast-forward banner) at their places in the table; the others empty.
formats::T6Fmt options_fmt() {
  ui::fixtures::FmtText t;
  t.pad_to(20);
  // The buttons answer with event codes counted from 1000 in the order of their records, so "1:1"
  // sends 1000 and "1:2" sends 1001. Reordering them changes which setting a code selects. The
  // widths matter too, because the expected x positions are derived from them.
  t.window(20, 240, 64).record('B', {10, 30, 100, 18}, "1:1").record('B', {120, 30, 100, 18}, "1:2");
  t.window(21, 224, 64)
      .record('B', {10, 30, 60, 18}, "0")
      .record('B', {80, 30, 60, 18}, "180")
      .record('B', {150, 30, 60, 18}, "T");
  t.window(22, 96, 176).record('D', {4, 4, 88, 16}, "EBENE");
  t.pad_to(27);
  t.window(27, 220, 100).record('D', {8, 8, 120, 20}, "SCHNELLGANG");
  return t.read();
}

// Records spoken numbers in order and answers everything else with a stub, so a test can compare
// the whole sequence at once.
class SpeakingAudio : public audio::AudioService {
 public:
  bool play_clip(std::string_view) override { return true; }
  void play_music(int) override {}
  void interrupt_music(int) override {}
  void restore_music() override {}
  void speak_number(std::uint32_t value) override { spoken.push_back(value); }
  void stop_clips() override {}
  bool clip_playing() override { return false; }
  std::vector<std::uint32_t> spoken;
};

// Stands in for the application around a window. Its public fields are the inputs a test sets
// before open and the records it reads afterwards; with the defaults there is no game, no sound
// and an empty label.
class OptionsContext : public test::ScreenContext {
 public:
  using ScreenContext::ScreenContext;
  GameSession* session() override { return game.get(); }
  std::optional<MapViewSettings> map_view_settings(int view) override {
    // The view index starts at -1, so finding 1 here later proves that the window asked, and that
    // it asked for the view panel_window() names.
    asked_view = view;
    return settings;
  }
  void set_map_view_settings(int view, MapViewSettings s) override {
    applied.push_back(s);
    applied_view = view;
    // Applied settings are written back so that a window opened later starts from them; the level
    // test relies on this when it reopens its window. Settings that were reset stay absent, though
    // the call is still recorded.
    if (settings) settings = s;
  }
  int panel_window() override { return 1; }
  std::int32_t panel_right_edge(int) override { return edge; }
  std::string fast_forward_label() override { return label; }
  render::Point dialog_origin() override { return origin; }
  // Falls back to the base class's serial unless a test sets one, which lets the codes test pick a
  // serial with a known I.D.
  std::uint32_t drive_serial() override { return serial.value_or(WindowContext::drive_serial()); }
  audio::AudioService* audio() override { return speaker; }

  std::unique_ptr<GameSession> game;
  std::optional<MapViewSettings> settings = MapViewSettings{1, false, 9};
  std::vector<MapViewSettings> applied;
  int asked_view = -1;
  int applied_view = -1;
  std::int32_t edge = 640;
  std::string label;
  render::Point origin{};
  std::optional<std::uint32_t> serial;
  // Not owned: whoever sets it keeps the audio object alive while windows use the context.
  audio::AudioService* speaker = nullptr;
};

// Bundles the screen and the context for one test. The screen is declared before the context
// because the context is constructed with the address of the screen's desktop.
struct Rig {
  test::Screen screen;
  OptionsContext ctx{&screen.desktop};
  Rig() { screen.kit.fmt = options_fmt(); }
  // The row name must exist in the registry, since the result of the lookup is dereferenced
  // directly.
  std::unique_ptr<GameWindow> make(std::string_view row) { return find_window(row)->make(*find_window(row)); }
  std::uint8_t at(std::int32_t x, std::int32_t y) const { return screen.fb.at({x, y}); }
};

// The pixels of colour `ink` in rows y1..y2 (inclusive) and columns x1..x2, as "x,y" texts.
std::vector<std::string> inked(const render::Framebuffer8& fb, std::int32_t x1, std::int32_t x2, std::int32_t y1,
                               std::int32_t y2, std::uint8_t ink) {
  std::vector<std::string> out;
  for (std::int32_t y = y1; y <= y2; ++y) {
    for (std::int32_t x = x1; x <= x2; ++x) {
      // Positions are stored relative to the area's top-left corner, and as texts so that a failed
      // comparison prints readable coordinates.
      if (fb.at({x, y}) == ink) out.push_back(fmt::format("{},{}", x - x1, y - y1));
    }
  }
  return out;
}

// ---- level column ----

TEST(MapWindowOptions, LevelLabelsReadFromMinusThreeToTwelve) {
  // The label is the level minus 3, written with at least two characters: level 3 gives "00",
  // level 4 "01" and level 15 "12".
  const std::vector<std::pair<int, std::string>> cases{{0, "-3"}, {1, "-2"}, {2, "-1"}, {3, "00"}, {4, "01"},
                                                       {15, "12"}};
  for (const auto& [level, text] : cases) EXPECT_EQ(level_label(level), text) << level;
}

TEST(MapWindowOptions, LevelColumnLabelsHeightsAndLevels) {
  test::Screen screen;
  screen.fb.fill(0);  // the kit's screen pattern holds the ink colour too
  ui::Canvas& canvas = screen.desktop.canvas();
  const formats::BitmapFont& small = screen.kit.fonts.asc08s;
  constexpr std::int32_t cx = 100;
  constexpr std::int32_t cy = 100;
  draw_level_column(canvas, &small, cx, cy);
  // Each label, drawn alone on a plain screen, inks the same pixels above the row's mark line.
  const std::vector<std::tuple<int, std::string, std::string>> rows{
      {0, "+48", "L12"}, {1, "+44", "L11"}, {11, "+ 4", "L01"}, {12, "0", "L00"}, {13, "- 4", "L-1"}, {15, "-12", "L-3"}};
  for (const auto& [i, left, right] : rows) {
    const std::int32_t y = cy + 8 + 8 * i;
    render::Framebuffer8 plain({640, 480}, 0);
    ui::Canvas reference(plain);
    ui::draw_text8(reference, small, left, cx - 24, y - 6, 187, false);
    ui::draw_text8(reference, small, right, cx + 32, y - 6, 187, false);
    // The compared rows stop at y - 1 because the mark line at y is itself drawn in colour 187 and
    // is missing from the reference screen.
    EXPECT_EQ(inked(screen.fb, cx - 24, cx - 5, y - 6, y - 1, 187), inked(plain, cx - 24, cx - 5, y - 6, y - 1, 187))
        << i;
    EXPECT_EQ(inked(screen.fb, cx + 32, cx + 60, y - 6, y - 1, 187), inked(plain, cx + 32, cx + 60, y - 6, y - 1, 187))
        << i;
    // The screen was cleared to 0, so the colours at these three points can only come from the
    // drawn column: 11 at both outer ends and 187 where the line crosses the column.
    EXPECT_EQ(screen.fb.at({cx - 28, y}), 11) << i;
    EXPECT_EQ(screen.fb.at({cx + 12, y}), 187) << i;
    EXPECT_EQ(screen.fb.at({cx + 52, y}), 11) << i;
  }
  EXPECT_EQ(screen.fb.at({cx + 5, cy + 4}), 11);  // the column's inside
  EXPECT_EQ(screen.fb.at({cx, cy + 4}), 187);     // its outline
}

TEST(MapWindowOptions, LevelIndicatorFillsTheColumnFromEightAboveTheMarkLineDown) {
  test::Screen screen;
  ui::Canvas& canvas = screen.desktop.canvas();
  constexpr Point column{100, 100};
  draw_level_column(canvas, nullptr, column.x, column.y);
  // The levels go down and then up again on the same canvas, so each drawing must also replace the
  // previous one. After 15, level 7 passes only if the fill above its split is turned back to 11.
  for (const int level : {15, 7, 0, 9}) {
    draw_level_indicator(canvas, &screen.kit.fonts.asc16l, {200, 50}, column, level);
    // The fill begins 8 pixels above the level's mark line: level 7 splits at 100 + 120 - 56 = 164
    // and has its mark at 172.
    const std::int32_t split = column.y + 120 - 8 * level;
    // At level 15 the split is the column's own top, 100, so there is no unfilled inside above it
    // to look at.
    if (split > column.y + 1) {
      EXPECT_EQ(screen.fb.at({column.x + 5, split - 1}), 11) << level;
    }
    EXPECT_EQ(screen.fb.at({column.x + 5, split + 1}), 203) << level;
    EXPECT_EQ(screen.fb.at({column.x + 5, column.y + 127}), 203) << level;
    EXPECT_EQ(screen.fb.at({column.x + 5, column.y + 128}), 187) << level;  // outline and mark lines stay
    EXPECT_EQ(screen.fb.at({column.x + 5, column.y + 128 - 8 * level}), 187) << level;
    // With the label at x = 200 and cells 8 pixels wide, 207 and 215 are the last columns of its
    // two characters. Finding 12 there shows that the cells paint their background and so cover an
    // older label.
    EXPECT_EQ(screen.fb.at({207, 50}), 12) << level;  // the label's opaque cell (its blank column)
    EXPECT_EQ(screen.fb.at({215, 63}), 12) << level;
  }
}

TEST(MapWindowOptions, PanelWindowXNeverGoesLeftOfTheScreen) {
  Rig rig;
  // The window's right side keeps 48 pixels from the panel edge: 640 - 48 - 240 = 352. With the
  // edge at 200, a width of 96 gives 56, while 240 would give -88 and is held at 0.
  EXPECT_EQ(panel_window_x(rig.ctx, 240), 352);
  rig.ctx.edge = 200;
  EXPECT_EQ(panel_window_x(rig.ctx, 96), 56);
  EXPECT_EQ(panel_window_x(rig.ctx, 240), 0);
}

// ---- ANZEIGE ----

TEST(MapWindowOptions, DisplayMarksTheZoomAndAppliesTheChoiceWhenItCloses) {
  for (const std::uint16_t code : {std::uint16_t{1000}, std::uint16_t{1001}}) {
    Rig rig;
    // Zoom 2 makes "1:2" the marked entry, so code 1001 repeats the current choice and code 1000
    // changes it.
    rig.ctx.settings->zoom = 2;
    auto w = rig.make("display_mode");
    ASSERT_EQ(w->open(rig.ctx), Step::keep);
    EXPECT_EQ(rig.ctx.asked_view, 1);
    EXPECT_EQ(w->drawn().at(0).at, (Point{352, 320}));
    EXPECT_EQ(rig.at(352 + 120, 320 + 30), 203);  // 1:2 marked
    EXPECT_NE(rig.at(352 + 10, 320 + 30), 203);
    // A code that belongs to neither button leaves the window open, and the later checks show that
    // it applies nothing.
    EXPECT_EQ(w->on_event(rig.ctx, 999), Step::keep);
    EXPECT_EQ(w->on_event(rig.ctx, code), Step::close);
    // Choosing an entry only asks for the window to close; the settings are passed on by close()
    // itself, so a caller that skips close() loses the choice.
    EXPECT_TRUE(rig.ctx.applied.empty());
    w->close(rig.ctx);
    // The chosen entry is applied, also when it was the one marked already.
    ASSERT_EQ(rig.ctx.applied.size(), 1U) << code;
    // Just the zoom may change. The rotation and level 9 must come back as they were read at open.
    EXPECT_EQ(rig.ctx.applied[0], (Settings{code == 1000 ? 1 : 2, false, 9}));
    EXPECT_EQ(rig.ctx.applied_view, 1);
  }
}

TEST(MapWindowOptions, WithoutViewSettingsTheWindowsCloseAtOnce) {
  for (const std::string_view row : {"display_mode", "view_rotate", "view_level"}) {
    Rig rig;
    rig.ctx.settings.reset();
    // Comparing the whole screen shows that the windows give up before they draw anything, not
    // just that they return close.
    const std::vector<std::uint8_t> before = rig.screen.pixels();
    EXPECT_EQ(rig.make(row)->open(rig.ctx), Step::close) << row;
    EXPECT_EQ(rig.screen.pixels(), before) << row;
  }
}

// ---- 180 GRAD ----

TEST(MapWindowOptions, RotateAppliesAtOnceAndIsUndoneWhenItCloses) {
  Rig rig;
  auto w = rig.make("view_rotate");
  ASSERT_EQ(w->open(rig.ctx), Step::keep);
  const Point at = w->drawn().at(0).at;
  EXPECT_EQ(at, (Point{368, 320}));
  EXPECT_EQ(rig.at(at.x + 10, at.y + 30), 203);
  EXPECT_EQ(w->on_event(rig.ctx, 1000), Step::keep);  // already unturned: nothing applied
  EXPECT_TRUE(rig.ctx.applied.empty());
  // Code 1002 flips the current state, whereas 1000 and 1001 ask for a fixed one. The first press
  // turns the map and moves the mark to "180"; the second one turns it back.
  EXPECT_EQ(w->on_event(rig.ctx, 1002), Step::keep);
  ASSERT_EQ(rig.ctx.applied.size(), 1U);
  EXPECT_TRUE(rig.ctx.applied.back().rotated);
  EXPECT_EQ(rig.at(at.x + 80, at.y + 30), 203);
  EXPECT_NE(rig.at(at.x + 10, at.y + 30), 203);
  EXPECT_EQ(w->on_event(rig.ctx, 1002), Step::keep);
  ASSERT_EQ(rig.ctx.applied.size(), 2U);
  EXPECT_FALSE(rig.ctx.applied.back().rotated);
  // Leaves the map turned, so that the close below has something to undo. That undo is the fourth
  // recorded call.
  EXPECT_EQ(w->on_event(rig.ctx, 1001), Step::keep);
  ASSERT_EQ(rig.ctx.applied.size(), 3U);
  EXPECT_EQ(w->drawn().size(), 1U);  // drawn again, not stacked
  w->close(rig.ctx);
  ASSERT_EQ(rig.ctx.applied.size(), 4U);
  EXPECT_FALSE(rig.ctx.applied.back().rotated);

  // The counterpart: a map that was never turned needs no undo, so closing must not apply settings
  // at all.
  Rig plain;
  auto unturned = plain.make("view_rotate");
  ASSERT_EQ(unturned->open(plain.ctx), Step::keep);
  unturned->close(plain.ctx);
  EXPECT_TRUE(plain.ctx.applied.empty());
}

// ---- EBENE ----

TEST(MapWindowOptions, LevelWindowPicksOnTheColumnAndAppliesAChangeWhenItCloses) {
  Rig rig;
  auto w = rig.make("view_level");
  ASSERT_EQ(w->open(rig.ctx), Step::keep);
  const Point at = w->drawn().at(0).at;
  EXPECT_EQ(at, (Point{496, 272}));
  EXPECT_EQ(w->hit_offset(), (Point{0, 0}));
  // The grid's top cell answers 556 (level 15), its bottom one 571 (level 0).
  const auto code_at = [&](Point p) {
    const std::optional<ui::HitResult> hit = test::window_hit(*w, p);
    return hit ? hit->id : -1;
  };
  EXPECT_EQ(code_at({at.x + 40, at.y + 37}), 556);
  // Cells are 8 pixels high and start at at.y + 36, so the sixteenth one starts 120 pixels lower.
  // A cell's code is 571 minus its level.
  EXPECT_EQ(code_at({at.x + 40, at.y + 36 + 8 * 15 + 3}), 571);
  const std::int32_t column_top = at.y + 35;
  // The context starts at level 9, which puts the split 48 pixels below the column's top: one
  // pixel under it is filled and one pixel above it is not.
  EXPECT_EQ(rig.at(at.x + 40, column_top + 120 - 8 * 9 + 1), 203);
  EXPECT_EQ(rig.at(at.x + 40, column_top + 120 - 8 * 9 - 1), 11);

  EXPECT_EQ(w->on_event(rig.ctx, 556), Step::keep);
  EXPECT_EQ(rig.at(at.x + 40, column_top + 1), 203);
  EXPECT_EQ(w->on_event(rig.ctx, 571), Step::keep);
  EXPECT_EQ(rig.at(at.x + 40, column_top + 119), 11);
  EXPECT_TRUE(rig.ctx.applied.empty());
  // The wheel call returns the resulting level, held between 0 and 15. From level 0, three steps
  // down stay at 0, a step of 20 stops at 15, one more stays there, and -4 gives 11.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->on_level_wheel(rig.ctx, -1), 0);
  EXPECT_EQ(w->on_level_wheel(rig.ctx, 20), 15);
  EXPECT_EQ(w->on_level_wheel(rig.ctx, 1), 15);
  EXPECT_EQ(w->on_level_wheel(rig.ctx, -4), 11);
  w->close(rig.ctx);
  ASSERT_EQ(rig.ctx.applied.size(), 1U);
  EXPECT_EQ(rig.ctx.applied[0].level, 11);

  // Reopened, it shows the applied level; back at the same level nothing is applied.
  auto again = rig.make("view_level");
  ASSERT_EQ(again->open(rig.ctx), Step::keep);
  EXPECT_EQ(rig.at(at.x + 40, column_top + 120 - 8 * 11 + 1), 203);
  EXPECT_EQ(rig.at(at.x + 40, column_top + 120 - 8 * 11 - 1), 11);
  // Goes to level 0 and back to 11 through code 560. Close compares the final level with the one
  // at open, so a detour that ends where it began is not applied.
  again->on_event(rig.ctx, 571);
  again->on_event(rig.ctx, 571 - 11);
  again->close(rig.ctx);
  EXPECT_EQ(rig.ctx.applied.size(), 1U);
}

TEST(MapWindowOptions, LevelPeekSitsBesideThePanelAndRedrawsAfterTheMap) {
  // At this log level the empty capture further down means that redrawing the peek raised no
  // warning.
  const test::AppLogLevel level("warn");
  Rig rig;
  LevelPeek peek;
  ASSERT_EQ(peek.open(rig.ctx), Step::keep);
  EXPECT_FALSE(peek.modal());
  EXPECT_EQ(peek.at(), (Point{496, 272}));
  EXPECT_TRUE(peek.hit_tables().size() == 1 && peek.hit_tables()[0].size() == 1);  // no level grid
  peek.set_level(rig.ctx, 40);
  // Levels out of range are clamped, not refused: 40 becomes 15 here, and -5 becomes 0 in the
  // narrow case below.
  EXPECT_EQ(peek.level(), 15);
  EXPECT_EQ(rig.at(496 + 40, 272 + 36), 203);
  // The map is redrawn under the peek: the peek comes back with its level, no stale background.
  const testing::LogCapture log;
  // Overwrites the peek along with everything else, as a map redraw would. Refresh has to take
  // this new picture as its background, which is why lift must afterwards uncover 77 and not the
  // pixels from before.
  rig.screen.fb.fill(77);
  peek.refresh(rig.ctx);
  EXPECT_EQ(rig.at(496 + 40, 272 + 36), 203);
  EXPECT_EQ(log.lines().size(), 0U);
  peek.lift(rig.ctx);
  EXPECT_EQ(rig.at(496 + 40, 272 + 36), 77);

  Rig narrow;
  // A 96-pixel window needs an edge of at least 144 to fit with its 48-pixel gap. At 143 the
  // position would be -1, so it is held at 0.
  narrow.ctx.edge = 143;
  LevelPeek left;
  left.open(narrow.ctx);
  EXPECT_EQ(left.at(), (Point{0, 272}));
  left.set_level(narrow.ctx, -5);
  EXPECT_EQ(left.level(), 0);
}

// ---- SCHNELLGANG ----

TEST(MapWindowOptions, BannerShowsTheStepLabelAndRetriggerRefreshesIt) {
  Rig rig;
  rig.ctx.origin = {10, 20};
  rig.ctx.label = "x4";
  auto banner = rig.make("fast_forward_banner");
  ASSERT_EQ(banner->open(rig.ctx), Step::keep);
  EXPECT_FALSE(banner->modal());
  ASSERT_EQ(banner->drawn().size(), 2U);
  // Both parts move with the dialog origin: the banner's place is (152, 208) without one, and (10,
  // 20) is added here.
  EXPECT_EQ(banner->drawn()[0].at, (Point{162, 228}));
  EXPECT_EQ(banner->drawn()[1].at, (Point{310, 272}));
  EXPECT_EQ(banner->drawn()[1].rect.w, 56);
  const std::vector<std::uint8_t> with_x4 = rig.screen.pixels();
  rig.ctx.label = "x8";
  // Triggering the banner again repaints the label with the current text, but the list of drawn
  // parts must stay at two, or it would grow with each step.
  EXPECT_EQ(banner->retrigger(rig.ctx), Step::keep);
  EXPECT_NE(rig.screen.pixels(), with_x4);
  EXPECT_EQ(banner->drawn().size(), 2U);  // nothing recorded
  // A redrawn map under it: the banner paints itself again.
  const std::vector<std::uint8_t> shown = rig.screen.pixels();
  // The rectangle covers the banner and the label box inside it, so the comparison below passes
  // only if both are painted again.
  rig.screen.fb.fill_rect({162, 228, 220, 100}, 5);
  banner->on_map_redrawn(rig.ctx);
  EXPECT_EQ(rig.screen.pixels(), shown);
}

TEST(MapWindowOptions, BannerWithAnEmptyLabelHasNoLabelBox) {
  Rig rig;
  auto banner = rig.make("fast_forward_banner");
  ASSERT_EQ(banner->open(rig.ctx), Step::keep);
  EXPECT_EQ(banner->drawn().size(), 1U);
  EXPECT_EQ(banner->drawn()[0].at, (Point{152, 208}));
  // Whether there is a label box is settled at open, so this picture must survive a later label
  // unchanged.
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  rig.ctx.label = "x2";  // a label that appears later draws nothing either
  banner->retrigger(rig.ctx);
  EXPECT_EQ(rig.screen.pixels(), before);
  banner->close(rig.ctx);
}

// ---- CODES ----

TEST(MapWindowOptions, OnlineIdIsTheDifferenceOfTheSerialHalves) {
  // The I.D. is the upper 16 bits minus the lower 16 bits, wrapped to 16 bits. Equal halves give
  // 0, 5 - 3 gives 2, and 0 - 1 wraps to 65535.
  EXPECT_EQ(online_id(0xABCDABCDu), 0);
  EXPECT_EQ(online_id(0x00050003u), 2);
  EXPECT_EQ(online_id(0x00000001u), 65535);
  EXPECT_EQ(online_id(WindowContext::kDriveSerial), (0x1C3A - 0x5E7D) & 0xFFFF);
}

TEST(MapWindowOptions, EndCodeHasEightDigitsAndEncodesTheResult) {
  const std::vector<std::int64_t> assets{0, 1, 3'999'999, 4'000'000, 500'000'000,
                                         std::numeric_limits<std::int32_t>::max()};
  for (const sim::Currency c : {sim::Currency::dm, sim::Currency::usd, sim::Currency::gbp, sim::Currency::dm_floppy}) {
    for (const int year : {1, 49, 50, 249, 250, 849, 850, 999}) {
      for (const int maj : {0, 1, 2, 31}) {
        for (const std::int64_t a : assets) {
          for (const bool lost : {false, true}) {
            // Staying below 100,000,000 is what makes the zero-padded text exactly eight digits,
            // because the width in the format is a minimum and would not cut a longer number.
            const std::uint32_t code = end_code(0xFFFF, lost, year, maj, a, c);
            EXPECT_LT(code, 100'000'000U);
            EXPECT_EQ(fmt::format("{:08}", code).size(), 8U);
          }
        }
      }
    }
  }
  // A lost game carries no year; assets below the first threshold share the lowest class.
  EXPECT_EQ(end_code(3, true, 12, 2, 0, sim::Currency::dm), end_code(3, true, 40, 2, 0, sim::Currency::dm));
  // Assets are encoded as a class and not as an amount, so 0 and 1000 give the same code while
  // 400,000,000 gives another.
  EXPECT_EQ(end_code(3, false, 12, 2, 0, sim::Currency::dm), end_code(3, false, 12, 2, 1000, sim::Currency::dm));
  EXPECT_NE(end_code(3, false, 12, 2, 0, sim::Currency::dm), end_code(3, false, 13, 2, 0, sim::Currency::dm));
  EXPECT_NE(end_code(3, false, 12, 2, 0, sim::Currency::dm), end_code(3, false, 12, 1, 0, sim::Currency::dm));
  EXPECT_NE(end_code(3, false, 12, 2, 0, sim::Currency::dm), end_code(4, false, 12, 2, 0, sim::Currency::dm));
  EXPECT_NE(end_code(3, false, 12, 2, 0, sim::Currency::dm),
            end_code(3, false, 12, 2, 400'000'000, sim::Currency::dm));
  // Only the low byte of the end-code word counts, modulo 10.
  EXPECT_EQ(end_code(0x0103, false, 12, 2, 0, sim::Currency::dm), end_code(13, false, 12, 2, 0, sim::Currency::dm));
}

// Adds the two pictures and a recording audio service. The base rig is constructed first, so the
// screen and the context already exist when they are filled in here.
struct CodesRig : Rig {
  SpeakingAudio audio;
  CodesRig() {
    screen.kit.pictures.add("ONLINE.256", ui::fixtures::pattern_image(300, 240, 9));
    screen.kit.pictures.add("SELECT.256", ui::fixtures::pattern_image(120, 30, 50));
    ctx.speaker = &audio;
  }
};

TEST(MapWindowOptions, CodesShowsTheIdAndCodeAndSpeaksThem) {
  const test::AppLogLevel level("info");
  CodesRig rig;
  // Both halves of this serial are equal, so the I.D. is 0 and is shown as 00000.
  rig.ctx.serial = 0x12341234u;
  const std::vector<std::uint8_t> before = rig.screen.pixels();
  auto w = rig.make("online_codes");
  // The capture has to start before open, because the line with both numbers is logged while the
  // window opens.
  const testing::LogCapture log;
  ASSERT_EQ(w->open(rig.ctx), Step::keep);
  // Without a running game the code is built from fixed values: word 0, not lost, year 1, no
  // majorities and no assets, in DM.
  const std::uint32_t code = end_code(0, false, 1, 0, 0, sim::Currency::dm);
  EXPECT_EQ(log.count(fmt::format("CODES: I.D. 00000, code {:08}", code)), 1U);
  EXPECT_NE(rig.screen.pixels(), before);
  // Five digits of the I.D. from (337, 227) and eight of the code from (330, 299): the kit's glyphs
  // have their top-left pixel set; the pictures show behind the cells after them.
  EXPECT_EQ(rig.at(337, 227), 187);
  EXPECT_EQ(rig.at(337 + 8 * 4, 227), 187);
  // The picture's pixel is 9 + x + 3 * y modulo 256, counted from its corner at (170, 150). Here
  // that is 9 + 207 + 231 = 447, so 191, which differs from the ink 187 and proves that no sixth
  // digit was drawn.
  EXPECT_EQ(rig.at(337 + 8 * 5, 227), (9 + 207 + 3 * 77) % 256);
  EXPECT_EQ(rig.at(330 + 8 * 7, 299), 187);
  EXPECT_EQ(rig.at(330 + 8 * 8, 299), (9 + 224 + 3 * 149) % 256);
  const auto hit = [&](Point p) { return test::window_hit(*w, p); };
  // The first hit is asserted before its result is dereferenced in the checks that follow.
  ASSERT_TRUE(hit({470, 230}));
  EXPECT_EQ(hit({470, 230})->id, 7);
  EXPECT_EQ(hit({470, 300})->id, 8);
  EXPECT_EQ(hit({350, 370})->id, 9);
  EXPECT_EQ(w->on_event(rig.ctx, 7), Step::keep);
  EXPECT_EQ(w->on_event(rig.ctx, 8), Step::keep);
  EXPECT_EQ(w->on_event(rig.ctx, 1000), Step::keep);
  // Button 7 speaks the I.D. and button 8 the code, both as plain numbers; code 1000 adds nothing
  // to the list.
  EXPECT_EQ(rig.audio.spoken, (std::vector<std::uint32_t>{0, code}));
  EXPECT_EQ(w->on_event(rig.ctx, 9), Step::close);
  w->close(rig.ctx);
  EXPECT_EQ(rig.screen.pixels(), before);
}

TEST(MapWindowOptions, CodesReadsTheRunningGame) {
  const test::AppLogLevel level("info");
  CodesRig rig;
  rig.ctx.origin = {8, 16};
  rig.ctx.game = session_kit::new_game();
  GameSession& game = *rig.ctx.game;
  ASSERT_NE(game.city(), nullptr);
  sim::GameState& state = game.state();
  state.year = 37;
  state.month = 6;  // slot 11 - (14 mod 12) = 9
  // Clearing the other slots makes the result depend on the right month: slot 9 gives 900,000,000
  // - 100,000,000 = 800,000,000, the assets expected in the code.
  state.aktiva.fill(0);
  state.aktiva[9] = 900'000'000;
  state.liabilities[9] = 100'000'000;
  game.city()->state.market.majority_a = 0x0003;  // bit 0 does not count
  // The expected count is 3: one from bit 1 of majority_a, whose bit 0 is skipped, and two from
  // bits 0 and 15 here.
  game.city()->state.market.majority_b = 0x8001;
  const sim::Currency currency = sim::currency_rules(game.rules().params.currency).id;
  const std::uint32_t code = end_code(game.end_code_word(), false, 37, 3, 800'000'000, currency);
  auto w = rig.make("online_codes");
  const testing::LogCapture log;
  ASSERT_EQ(w->open(rig.ctx), Step::keep);
  EXPECT_EQ(log.count(fmt::format("code {:08}", code)), 1U) << code;
  // The hit boxes follow the dialog origin.
  EXPECT_EQ(test::window_hit(*w, {8 + 462, 16 + 224})->id, 7);
  w->close(rig.ctx);

  // The state changes after the first window has closed, and a new window is made so that the code
  // is worked out again at its open.
  state.takeover = true;  // a lost game
  auto lost = rig.make("online_codes");
  const testing::LogCapture log2;
  ASSERT_EQ(lost->open(rig.ctx), Step::keep);
  EXPECT_EQ(log2.count(fmt::format("code {:08}", end_code(game.end_code_word(), true, 37, 3, 800'000'000,
                                                             currency))), 1U);
  lost->close(rig.ctx);
}

TEST(MapWindowOptions, CodesWithoutItsPictureClosesAtOnce) {
  Rig rig;  // no ONLINE.256
  auto w = rig.make("online_codes");
  EXPECT_EQ(w->open(rig.ctx), Step::close);
  w->close(rig.ctx);
}

}  // namespace
}  // namespace vlk::app
