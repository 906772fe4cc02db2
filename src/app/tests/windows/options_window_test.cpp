// The options window: placing and scrolling the Modern page, the volume sliders, every kind of
// option, the display-mode lists and the question that keeps or undoes a new display mode; and
// the player's road from a click on the desktop to the settings file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/windows/options.hpp>
#include <vlk/testing/support.hpp>

#include <gtest/gtest.h>

#include "system_kit.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Rect;
using render::Size;

// Throwing on a failed lookup ends the test with a message instead of dereferencing a null
// pointer.
const WindowEntry& options_row() {
  const WindowEntry* r = find_window(Trigger::system_menu, 163);
  if (r == nullptr) throw std::logic_error("no options row");
  return *r;
}

// The hit box with that id in the window's tables, relative to its hit offset.
std::optional<Rect> box_of(const GameWindow& w, std::int32_t id) {
  for (const ui::HitTable& t : w.hit_tables()) {
    for (const ui::HitEntry& e : t) {
      // An entry of kind 0 ends its table, and whatever follows it is not read. The break leaves
      // this table only; the search goes on in the next one.
      if (e.kind == 0) break;
      // The corners x2 and y2 belong to the box, hence the + 1: x1 = 8 and x2 = 103 make a width
      // of 96.
      if (e.kind == 2 && e.id == id) return Rect{e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1};
    }
  }
  return std::nullopt;
}

// Collects the ids in table order, duplicates included. Tests compare the whole list, so it also
// shows that no other box can be hit.
std::vector<std::int32_t> box_ids(const GameWindow& w) {
  std::vector<std::int32_t> ids;
  for (const ui::HitTable& t : w.hit_tables()) {
    for (const ui::HitEntry& e : t) {
      if (e.kind == 0) break;
      if (e.kind == 2) ids.push_back(e.id);
    }
  }
  return ids;
}

// Everything a window needs to run without the application: a 640-wide screen holding the built-in
// records, the services and a context over both. The context keeps pointers to its sibling
// members, so a rig must stay where it was built.
struct OptionsRig {
  // At the default height of 785 the whole page fits and there are no scroll arrows; tests about
  // scrolling pass a smaller height.
  explicit OptionsRig(std::int32_t height = 785)
      : screen({640, height}, options_builtin_records()), ctx(&screen.desktop, &services) {
    services.area = {0, 0, 640, height};
    // The mouse is parked in the corner, outside the window, so that no slider is marked as
    // hovered before a test moves it.
    screen.desktop.input().mouse_move({2, 2});
  }
  // Opens the window directly, without a window manager. The test itself then has to pass on
  // events, polls and the closing call.
  std::unique_ptr<GameWindow> open() {
    auto w = factory::options(options_row());
    EXPECT_EQ(w->open(ctx), Step::keep);
    return w;
  }
  // The canvas point in the middle of a hit box of the open window.
  Point centre(const GameWindow& w, std::int32_t id) const {
    const std::optional<Rect> b = box_of(w, id);
    EXPECT_TRUE(b.has_value()) << id;
    // EXPECT_TRUE does not end the function, and ASSERT_TRUE cannot be used in one that returns a
    // value, so a missing box has to be handled here before b is read.
    if (!b) return {};
    return {w.hit_offset().x + b->x + b->w / 2, w.hit_offset().y + b->y + b->h / 2};
  }

  // The order matters: ctx is constructed last from the addresses of the other two and is
  // destroyed first.
  test::SystemScreen screen;
  test::AppServices services;
  test::SystemContext ctx;
};

// Raises the app log level to debug for the whole test, since these tests read the window's
// placing and scrolling from its log lines. The leading colons on the base class are needed:
// inside vlk::app a plain testing means vlk::testing.
class OptionsDebugLog : public ::testing::Test {
 protected:
  const testing::LogSetting levels{"app=debug", log::Level::debug};
};

// ---- placing and scrolling ----

TEST_F(OptionsDebugLog, OptionsWindowFitsTheCanvasHeight) {
  struct Case {
    std::int32_t height;
    const char* line;
  };
  // The page is 408x737 and centred across: (640 - 408) / 2 = 116. With room to spare it is
  // centred in height too, as (900 - 737) / 2 = 81. At 600 rows it is cut to 600 - 48 = 552 and
  // gets 20 columns wider; at 240 the height stays at 200 although 240 - 48 is less.
  const std::vector<Case> cases{
      {785, "options: remake window 408x737 at (116, 16), 1 scroll stops"},
      {900, "options: remake window 408x737 at (116, 81), 1 scroll stops"},
      {1200, "options: remake window 408x737 at (116, 231), 1 scroll stops"},
      {600, "options: remake window 428x552 at (106, 16), 5 scroll stops"},
      {240, "options: remake window 428x200 at (106, 16), "},
  };
  for (const Case& c : cases) {
    OptionsRig rig(c.height);
    // The capture starts before the window opens, because the line is written while opening.
    const testing::LogCapture log;
    auto w = rig.open();
    EXPECT_EQ(log.count(c.line), 1U) << c.height;
    // The up arrow, id 1100, exists only when the page does not fit: 785 is the first height
    // without it.
    EXPECT_EQ(box_of(*w, 1100).has_value(), c.height < 785) << c.height;
  }
}

TEST_F(OptionsDebugLog, OptionsScrollStopsAtSectionRows) {
  OptionsRig rig(600);
  auto w = rig.open();
  // Starting the capture after opening leaves the lines written by open out of the counts.
  const testing::LogCapture log;
  // Five stops allow four moves from stop 0, so the fifth press meets the end.
  for (int i = 0; i < 5; ++i) w->on_event(rig.ctx, 1101);
  for (const char* line : {"scrolled to content row 48 (stop 1)", "scrolled to content row 96 (stop 2)",
                           "scrolled to content row 144 (stop 3)", "scrolled to content row 185 (stop 4)"}) {
    EXPECT_EQ(log.count(line), 1U) << line;
  }
  EXPECT_EQ(log.count("scrolled to content row"), 4U);  // the down arrow at the last stop does nothing
  // The view moved: the graphics button shows 185 rows higher than on the page.
  EXPECT_EQ(box_of(*w, 1047), (Rect{8, 523 - 185, 96, 18}));
  // The music slider at page row 168 is scrolled out of reach.
  const auto tables = [&] {
    // hit_test takes pointers to the tables, so they are collected from the list that the window
    // owns and stay usable only as long as that list does.
    std::vector<const ui::HitTable*> t;
    for (const ui::HitTable& h : w->hit_tables()) t.push_back(&h);
    return t;
  }();
  // With the view starting at page row 185, row 168 lies 17 rows above the window's top edge. A
  // point one row inside the window must therefore hit nothing.
  EXPECT_FALSE(ui::hit_test(tables, {w->hit_offset().x + 40, w->hit_offset().y + 1}, w->hit_offset()).has_value());
  // One step back from stop 4 reaches stop 3 again, hence the second line for row 144.
  w->on_event(rig.ctx, 1100);
  EXPECT_EQ(log.count("scrolled to content row 144 (stop 3)"), 2U);
}

TEST_F(OptionsDebugLog, OptionsOpensOnTheLastStopWhileAQuestionIsPending) {
  OptionsRig rig(600);
  // A stored previous display marks a change that is still waiting for its answer. It has to be
  // there before the window opens.
  rig.services.previous_display = DisplaySettings{};
  // The time is in microseconds, so four seconds are left.
  rig.services.remaining = 4'000'000;
  const testing::LogCapture log;
  auto w = rig.open();
  EXPECT_EQ(log.count("scrolled to content row 185 (stop 4)"), 1U);
  EXPECT_TRUE(w->captures_escape());
  // Only the two answer buttons can be hit; the page's own boxes are gone while the question is
  // shown.
  EXPECT_EQ(box_ids(*w), (std::vector<std::int32_t>{1400, 1401}));
}

TEST(OptionsWindow, ClassicShowsWindow93UnderTheMenuEntry) {
  OptionsRig rig(480);
  // The window chooses its layout when it opens, so the flag must be set first.
  rig.services.settings_record.extras.classic_canvas = true;
  // With the grid off, button 1007 is the chosen one of its pair and 1008 the other.
  rig.services.state.grid = false;
  auto w = rig.open();
  EXPECT_EQ(w->hit_offset(), (Point{136, 100}));
  EXPECT_EQ(box_ids(*w).size(), 15U);
  // A pixel in the top-left corner of a button, clear of its text.
  const auto corner = [&](std::int32_t id) {
    // A missing box turns into an empty one, so the sample is taken near the window's corner and
    // the colour check fails instead of the program.
    const Rect b = box_of(*w, id).value_or(Rect{});
    return rig.screen.at(w->hit_offset().x + b.x + 1, w->hit_offset().y + b.y + 1);
  };
  // Colour 203 is the face of a chosen button. It has to move from 1007 to 1008 when the grid is
  // switched on.
  EXPECT_EQ(corner(1007), 203);
  EXPECT_NE(corner(1008), 203);
  w->on_event(rig.ctx, 1008);
  EXPECT_TRUE(rig.services.state.grid);
  EXPECT_EQ(corner(1008), 203);
  EXPECT_NE(corner(1007), 203);
  // Closing puts the canvas back.
  OptionsRig fresh(480);
  fresh.services.settings_record.extras.classic_canvas = true;
  // The pixels are saved before opening, on a second rig whose canvas no earlier click has
  // changed.
  const std::vector<std::uint8_t> before = fresh.screen.pixels();
  auto again = fresh.open();
  again->close(fresh.ctx);
  EXPECT_EQ(fresh.screen.pixels(), before);
}

TEST(OptionsWindow, ClosesWithoutSystemServices) {
  OptionsRig rig;
  rig.ctx.services = nullptr;
  // The window is made by hand here because the rig's open expects Step::keep.
  auto w = factory::options(options_row());
  EXPECT_EQ(w->open(rig.ctx), Step::close);
}

// ---- sliders ----

TEST(OptionsWindow, MusicSliderFollowsTheDragAndMarksItsValue) {
  OptionsRig rig;
  // Starting from 0 puts the marker in the first cell, away from the cells used later.
  rig.services.settings_record.music_volume = 0;
  auto w = rig.open();
  const Point at = w->hit_offset();
  // The scale has cells 4 pixels wide from column 36, each worth 2 percent: cell 0 is volume 0,
  // cell 20 is 40 and cell 50 is 100.
  const auto marker = [&](int cell) { return rig.screen.at(at.x + 36 + 4 * cell, at.y + 168 + 8); };
  EXPECT_EQ(marker(0), 204);
  EXPECT_EQ(marker(1), 11);

  ui::InputRouter& input = rig.screen.desktop.input();
  // Column 34 + 40 + 1 falls into cell 10, matching the event code sent below.
  input.mouse_move({at.x + 34 + 4 * 10 + 1, at.y + 170});
  // The button must be down before the event arrives, as the drag goes on only while it is held.
  input.mouse_button(ui::Button::left, true);
  // Music cells send 256 plus the cell number, so this asks for cell 10, volume 20.
  w->on_event(rig.ctx, 256 + 10);
  EXPECT_EQ(rig.services.settings_record.music_volume, 20);
  // Positions past either end are clamped: 300 gives 100 and -20 gives 0. Column 34 + 82 lies
  // inside cell 20 and gives 40, the value that the later checks build on.
  for (const auto& [x, volume] : std::vector<std::pair<int, int>>{{234, 100}, {300, 100}, {34, 0}, {-20, 0}, {34 + 4 * 20 + 2, 40}}) {
    // The mouse is far below the slider here. Once a drag has begun, only the column counts.
    input.mouse_move({at.x + x, at.y + 400});
    w->on_poll(rig.ctx);
    EXPECT_EQ(rig.services.settings_record.music_volume, volume) << x;
  }
  EXPECT_EQ(marker(20), 183);  // the dragged slider's marker
  input.mouse_button(ui::Button::left, false);
  // This poll notices the release and ends the drag. Without it the next move would still set the
  // volume.
  w->on_poll(rig.ctx);
  input.mouse_move({at.x + 300, at.y + 400});
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.services.settings_record.music_volume, 40);
  // The marker goes from 183 back to 187 once the slider is neither dragged nor hovered.
  EXPECT_EQ(marker(20), 187);
  // Hovering marks the slider; the effects slider answers its own cells.
  input.mouse_move({at.x + 100, at.y + 220});
  w->on_poll(rig.ctx);
  // The effects volume is 100 here, so its marker sits in cell 50; 183 shows that hovering is
  // marked like dragging.
  EXPECT_EQ(rig.screen.at(at.x + 36 + 4 * 50, at.y + 216 + 8), 183);
  // The effects cells follow the 51 music cells: 256 + 51 = 307. Cell 5 is volume 10.
  w->on_event(rig.ctx, 307 + 5);
  EXPECT_EQ(rig.services.settings_record.effects_volume, 10);
}

// ---- events ----

TEST(OptionsWindow, VolumeKeysAndButtonsClampAndSkipUnchangedValues) {
  OptionsRig rig;
  auto w = rig.open();
  Settings& s = rig.services.settings_record;
  const testing::LogCapture log;
  // The music volume is already 100, so the key changes nothing: no change is counted and no
  // button is logged.
  w->on_event(rig.ctx, '+');
  EXPECT_EQ(s.music_volume, 100);
  EXPECT_EQ(rig.services.changes, 0);
  EXPECT_EQ(log.count("option button"), 0U);
  w->on_event(rig.ctx, '-');
  EXPECT_EQ(s.music_volume, 90);
  // Keys are logged by character code, and 45 is the minus sign.
  EXPECT_EQ(log.count("option button 45 pressed"), 1U);
  // Set directly, past the window, so that the arrow's step of 2 would reach 101 and has to be
  // clamped to 100.
  s.music_volume = 99;
  w->on_event(rig.ctx, 1016);
  EXPECT_EQ(s.music_volume, 100);
  w->on_event(rig.ctx, '<');
  // Both '<' and ',' lower the effects volume by 10, so the pair takes it from 100 to 80.
  w->on_event(rig.ctx, ',');
  EXPECT_EQ(s.effects_volume, 80);
  w->on_event(rig.ctx, 1017);
  EXPECT_EQ(s.effects_volume, 78);
  w->on_event(rig.ctx, '>');
  EXPECT_EQ(s.effects_volume, 88);
  // Seven of the key and button presses above less the plus key without effect: six changes in
  // all.
  EXPECT_EQ(rig.services.changes, 6);
}

TEST(OptionsWindow, ButtonsChangeTheirSettings) {
  OptionsRig rig;
  test::FakeAudio audio;
  rig.ctx.sound = &audio;
  auto w = rig.open();
  Settings& s = rig.services.settings_record;
  // Each code picks a value that differs from the current one, so each has to count as one change.
  // The display-mode buttons are left out because they bring up the question, which would hold
  // back the codes after them.
  const std::vector<std::uint16_t> codes{1000, 1004, 1008, 1010, 1011, 1013, 1020, 1021, 1024, 1026, 1027,
                                         1030, 1032, 1034, 1036, 1038, 1040, 1041, 1045, 1053, 1054, 1055, 1057};
  for (const std::uint16_t code : codes) w->on_event(rig.ctx, code);
  EXPECT_TRUE(s.hour12);
  EXPECT_EQ(rig.services.state.music_mode, 2);
  // The new music mode must reach the audio service, and just once.
  EXPECT_EQ(audio.music, std::vector<int>{2});
  EXPECT_TRUE(rig.services.state.grid);
  EXPECT_TRUE(s.quick_menu);
  EXPECT_FALSE(s.messages);
  EXPECT_FALSE(s.day_night);
  EXPECT_EQ(s.language, Language::en);
  EXPECT_TRUE(s.extras.smooth_scrolling);
  EXPECT_FALSE(s.extras.edge_scrolling);
  EXPECT_EQ(s.extras.wheel, WheelMode::scroll);
  EXPECT_TRUE(s.extras.drag_scrolling);
  EXPECT_FALSE(s.extras.ghost_preview);
  EXPECT_FALSE(s.extras.one_click_messages);
  EXPECT_FALSE(s.extras.right_click_closes_menu);
  EXPECT_FALSE(s.mux_videos);
  EXPECT_FALSE(s.news_videos);
  EXPECT_FALSE(s.extras.better_menus);
  EXPECT_TRUE(s.mouse_confine);
  EXPECT_EQ(picture_mode(s.extras), PictureMode::png);
  EXPECT_TRUE(s.extras.auto_pause_messages);
  EXPECT_TRUE(s.extras.colour_blind);
  EXPECT_TRUE(s.extras.larger_text);
  EXPECT_FALSE(s.record_replays);
  EXPECT_EQ(rig.services.changes, static_cast<int>(codes.size()));
  // The chosen marks follow: "12 ST." is now chosen, "24 ST." is not.
  const Point at = w->hit_offset();
  // The sample lies two pixels inside the buttons' corners, clear of the text; 203 marks the
  // chosen one.
  EXPECT_EQ(rig.screen.at(at.x + 336 + 2, at.y + 27 + 2), 203);
  EXPECT_NE(rig.screen.at(at.x + 272 + 2, at.y + 27 + 2), 203);
}

TEST(OptionsWindow, CyclingButtonsWalkTheirChoices) {
  OptionsRig rig;
  test::FakeAudio audio;
  // The fake offers two sources. The automatic one is added to them, which makes the 3 to choose
  // from in the log.
  audio.sources = {audio::MusicSource::cd, audio::MusicSource::adlib};
  rig.ctx.sound = &audio;
  rig.services.packs = {{"aa", "PACK A"}, {"bb", "PACK B"}};
  auto w = rig.open();
  Settings& s = rig.services.settings_record;
  const testing::LogCapture log;

  std::vector<AutosaveMode> autosaves;
  std::vector<std::string> packs;
  std::vector<audio::MusicSource> sources;
  // Each of the three lists has three choices here, so three presses go round once and end at the
  // starting value.
  for (int i = 0; i < 3; ++i) {
    w->on_event(rig.ctx, 1052);
    autosaves.push_back(s.autosave);
    w->on_event(rig.ctx, 1056);
    packs.push_back(s.language_pack);
    w->on_event(rig.ctx, 1058);
    sources.push_back(s.music_source);
  }
  EXPECT_EQ(autosaves, (std::vector<AutosaveMode>{AutosaveMode::monthly, AutosaveMode::quarterly, AutosaveMode::off}));
  EXPECT_EQ(packs, (std::vector<std::string>{"aa", "bb", ""}));
  EXPECT_EQ(sources, (std::vector<audio::MusicSource>{audio::MusicSource::cd, audio::MusicSource::adlib,
                                                      audio::MusicSource::automatic}));
  for (const char* line : {"option AUTOSAVE: monthly", "option AUTOSAVE: quarterly", "option AUTOSAVE: off",
                           "option LANGUAGE PACK: 'aa' (2 found)", "option MUSIKQUELLE: cd (3 to choose from)",
                           "option MUSIKQUELLE: auto (3 to choose from)"}) {
    EXPECT_EQ(log.count(line), 1U) << line;
  }
  // A stored pack that is not among those found does not block the button; the next press starts
  // the cycle afresh.
  s.language_pack = "zz";
  w->on_event(rig.ctx, 1056);
  EXPECT_EQ(s.language_pack, "");
  // This source is not offered by the fake audio service, so the next press falls back to the
  // automatic one.
  s.music_source = audio::MusicSource::mod;
  w->on_event(rig.ctx, 1058);
  EXPECT_EQ(s.music_source, audio::MusicSource::automatic);
  // Without an audio service only the automatic source is offered.
  rig.ctx.sound = nullptr;
  w->on_event(rig.ctx, 1058);
  EXPECT_EQ(s.music_source, audio::MusicSource::automatic);
}

TEST(OptionsWindow, KeyBindingsButtonOnlyAsksTheApplication) {
  OptionsRig rig;
  auto w = rig.open();
  const testing::LogCapture log;
  w->on_event(rig.ctx, 1051);
  // The press is passed on as a request. No setting changes, so nothing is counted as a change.
  EXPECT_EQ(rig.services.keybindings, 1);
  EXPECT_EQ(rig.services.changes, 0);
  EXPECT_EQ(log.count("option TASTENBELEGUNG pressed"), 1U);
}

// ---- display mode ----

TEST(OptionsWindow, WindowedFromAnUnlistedFullscreenSizeTakesTheAutomaticResolution) {
  OptionsRig rig;
  Settings& s = rig.services.settings_record;
  s.fullscreen = true;
  // A size that is not among the offered ones, set together with fullscreen before the window
  // opens.
  s.resolution = {1234, 777};
  auto w = rig.open();
  w->on_event(rig.ctx, 1048);
  EXPECT_FALSE(s.fullscreen);
  // A size of 0 by 0 stands for the automatic resolution.
  EXPECT_EQ(s.resolution, (Size{0, 0}));
  // Leaving fullscreen is a display change as well, so the question starts with its ten seconds.
  EXPECT_EQ(rig.services.display_confirm_seconds(), 10);
  EXPECT_TRUE(w->captures_escape());
  EXPECT_EQ(box_ids(*w), (std::vector<std::int32_t>{1400, 1401}));
  // A listed size is kept.
  OptionsRig other;
  other.services.settings_record.resolution = {1920, 1080};
  auto v = other.open();
  v->on_event(other.ctx, 1047);
  EXPECT_TRUE(other.services.settings_record.fullscreen);
  EXPECT_EQ(other.services.settings_record.resolution, (Size{1920, 1080}));
}

TEST(OptionsWindow, FormatListPicksByKeysAndClosesOnEscape) {
  OptionsRig rig;
  ui::Desktop& desktop = rig.screen.desktop;
  auto w = rig.open();
  w->on_event(rig.ctx, 1049);
  // While the list is open, escape belongs to it and closes the list, not the whole window.
  EXPECT_TRUE(w->captures_escape());
  std::vector<std::int32_t> rows;
  for (std::int32_t id = 1200; id < 1206; ++id) rows.push_back(id);
  EXPECT_EQ(box_ids(*w), rows);  // six rows, no scroll column
  w->on_event(rig.ctx, 27);
  EXPECT_FALSE(w->captures_escape());
  EXPECT_EQ(rig.services.settings_record.display_format, DisplayFormat::automatic);

  w->on_event(rig.ctx, 1049);
  // The two keys wait in the input queue until on_poll reads them: End goes to the last of the six
  // rows, Enter picks it.
  desktop.input().key(ui::KeyInput{ui::Key::end});
  desktop.input().key(ui::KeyInput{ui::Key::enter});
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.services.settings_record.display_format, DisplayFormat::r32_9);
  // One poll has to use up both keys.
  EXPECT_EQ(desktop.input().queued_keys(), 0U);
}

TEST(OptionsWindow, FormatListWheelMovesTheCursor) {
  OptionsRig rig;
  auto w = rig.open();
  w->on_event(rig.ctx, 1049);
  // One wheel step of -1 moves the cursor one row down, from the automatic format to 4:3.
  w->on_wheel(rig.ctx, -1, {w->hit_offset().x + 10, w->hit_offset().y + 10});
  rig.screen.desktop.input().key(ui::KeyInput{ui::Key::enter});
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.services.settings_record.display_format, DisplayFormat::r4_3);
}

TEST(OptionsWindow, FormatListWithAnUnknownStoredFormatPicksNothing) {
  OptionsRig rig;
  // The value 9 matches none of the six formats, so the list opens without a row for the stored
  // one.
  rig.services.settings_record.display_format = static_cast<DisplayFormat>(9);
  auto w = rig.open();
  w->on_event(rig.ctx, 1049);
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  // Enter is pressed without moving the cursor first. The entry is then 6, one past the last index
  // 5, and must be refused: no change is stored and no question appears.
  rig.screen.desktop.input().key(ui::KeyInput{ui::Key::enter});
  w->on_poll(rig.ctx);
  EXPECT_EQ(rig.services.settings_record.display_format, static_cast<DisplayFormat>(9));
  EXPECT_EQ(rig.services.changes, 0);
  EXPECT_FALSE(rig.services.display_confirm_seconds().has_value());
  EXPECT_EQ(log.count("options: list entry 6 is outside the list; nothing changes"), 1U);
}

TEST(OptionsWindow, LongResolutionListScrollsInTwelveRows) {
  OptionsRig rig(600);
  std::vector<Size> offered;
  // Nineteen sizes from 3000x2000 down to 1200x1100, all different, so the picked one can be told
  // from its neighbours.
  for (int i = 0; i < 19; ++i) offered.push_back({3000 - 100 * i, 2000 - 50 * i});
  rig.services.offered = offered;
  auto w = rig.open();
  for (int i = 0; i < 4; ++i) w->on_event(rig.ctx, 1101);  // the resolution button in view
  w->on_event(rig.ctx, 1050);
  const std::vector<std::int32_t> ids = box_ids(*w);
  // Twelve visible rows and the two arrows, 1300 and 1301, however many sizes are offered.
  ASSERT_EQ(ids.size(), 14U);
  EXPECT_EQ(ids.front(), 1200);
  EXPECT_EQ(ids[11], 1211);
  EXPECT_EQ(ids[12], 1300);
  EXPECT_EQ(ids[13], 1301);
  EXPECT_EQ(box_of(*w, 1200)->w, 158);
  // The list lies below or above the resolution button, inside the window.
  const Rect button = options_button_box(options_modern_records(options_builtin_records(), Language::en, {}, {}, {}), 1050);
  const Rect first = *box_of(*w, 1200);
  EXPECT_EQ(first.x, button.x + 8);
  const std::int32_t list_top = first.y - 27;
  // The list is 19 * 12 + 35 = 263 rows high, and the button sits at 560 - 185 = 375. Below it the
  // list would run from 394 to 657, past the 552 rows of this window; above it, it starts at 374 -
  // 263 = 111.
  EXPECT_TRUE(list_top == button.y - 185 + button.h + 1 || list_top + 19 * 12 + 35 == button.y - 185 - 1) << list_top;
  // The arrows move the list; a row picks its entry.
  w->on_event(rig.ctx, 1301);
  // Row ids number the visible rows, not the entries, so after the arrow the same id stands for
  // another entry.
  w->on_event(rig.ctx, 1200 + 3);
  EXPECT_EQ(rig.services.settings_record.resolution, offered[3]);
}

TEST(OptionsWindow, QuestionKeepsOrUndoesTheNewMode) {
  struct Case {
    std::uint16_t code;
    bool keep;
    const char* line;
  };
  // Both the English and the German letter for yes keep the mode; escape, n and button 1401 undo
  // it. The log shows the code in hexadecimal, so 1401 appears as 0x579.
  for (const Case& c : std::vector<Case>{{'y', true, "options: graphics kept (event 0x79)"},
                                         {'j', true, "options: graphics kept (event 0x6a)"},
                                         {27, false, "options: graphics undone (event 0x1b)"},
                                         {'n', false, "options: graphics undone (event 0x6e)"},
                                         {1401, false, "options: graphics undone (event 0x579)"}}) {
    OptionsRig rig;
    auto w = rig.open();
    w->on_event(rig.ctx, 1047);
    ASSERT_TRUE(rig.services.display_confirm_seconds().has_value());
    w->on_event(rig.ctx, 1016);  // other buttons do nothing while the question is shown
    EXPECT_EQ(rig.services.settings_record.music_volume, 100);
    const testing::LogCapture log;
    w->on_event(rig.ctx, c.code);
    EXPECT_EQ(log.count(c.line), 1U) << c.line;
    EXPECT_EQ(rig.services.answers, std::vector<bool>{c.keep});
    // The rig starts windowed and 1047 switches to fullscreen, so keeping leaves true and undoing
    // brings back false.
    EXPECT_EQ(rig.services.settings_record.fullscreen, c.keep);
    EXPECT_FALSE(w->captures_escape());
  }
}

TEST(OptionsWindow, UnansweredQuestionIsUndoneAfterTenSeconds) {
  OptionsRig rig;
  auto w = rig.open();
  w->on_event(rig.ctx, 1047);
  const Point at = w->hit_offset();
  const std::string ten = fill_text(text(Text::keep_display, Language::en), {"10"});
  // The question is a 208x64 box in the middle of the 408x737 window, with its text centred at 8
  // pixels a character. The place depends on the text length: going from 10 to 9 drops one
  // character and moves the start 4 pixels right.
  const auto question_at = [&](const std::string& q) {
    return Point{at.x + (408 - 208) / 2 + ((208 - 8 * static_cast<std::int32_t>(q.size())) >> 1),
                 at.y + (737 - 64) / 2 + 11};
  };
  EXPECT_TRUE(test::shows_text(rig.screen.fb, rig.screen.kit.fonts.asc16l, ten, question_at(ten), 187, 15));
  // After 1.5 of the 10 seconds 8.5 are left; the display rounds up and shows 9.
  rig.services.tick_display_confirm(1'500'000);
  w->on_poll(rig.ctx);
  const std::string nine = fill_text(text(Text::keep_display, Language::en), {"9"});
  EXPECT_TRUE(test::shows_text(rig.screen.fb, rig.screen.kit.fonts.asc16l, nine, question_at(nine), 187, 15));
  const testing::LogCapture log;
  // Ten more seconds run past the end. The ticks after the time is up must not answer again, which
  // the single entry in answers checks.
  for (int i = 0; i < 10; ++i) rig.services.tick_display_confirm(1'000'000);
  w->on_poll(rig.ctx);
  EXPECT_EQ(log.count("graphics: no answer to BEHALTEN? within 10 s, the change is undone"), 1U);
  EXPECT_EQ(rig.services.answers, std::vector<bool>{false});
  EXPECT_FALSE(rig.services.settings_record.fullscreen);
  EXPECT_FALSE(w->captures_escape());
  // The page's own buttons can be hit again and the answer buttons are gone.
  EXPECT_TRUE(box_of(*w, 1047).has_value());
  EXPECT_FALSE(box_of(*w, 1400).has_value());
}

// ---- the player's road ----

TEST(OptionsWindow, ClickThroughTheDesktopReachesTheSettingsFile) {
  // The saved file is checked with the jq program, so the test is skipped on machines without it.
  if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  const testing::TempDir dir;
  OptionsRig rig;
  rig.services.settings_file = dir.path() / "velkor.json";
  WindowManager wm;
  ASSERT_TRUE(wm.open(rig.ctx, options_row()));
  // The same window, opened again outside the manager, tells where the buttons lie.
  auto probe = rig.open();
  // The points are taken as canvas positions, since the clicks below enter through the desktop and
  // have to find the buttons by themselves.
  const Point clock12 = rig.centre(*probe, 1000);
  const Point colour_blind = rig.centre(*probe, 1054);
  probe.reset();
  test::click_at(rig.screen.desktop, wm, rig.ctx, clock12);
  test::click_at(rig.screen.desktop, wm, rig.ctx, colour_blind);
  test::key_in(rig.screen.desktop, wm, rig.ctx, test::char_key('-'));
  ASSERT_TRUE(std::filesystem::exists(rig.services.settings_file));
  const std::string file = rig.services.settings_file.string();
  // With -e, jq reports a false or null result through its exit status, so 0 means that all three
  // settings are in the file.
  const std::string check = "jq -e '.hour12 == true and .extras.colour_blind == true and .music_volume == 90' '" +
                            file + "' >/dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  // A display change waits: the file keeps the old mode until it is kept.
  rig.services.settings_record.resolution = {};
  auto w = rig.open();
  w->on_event(rig.ctx, 1047);
  // The new mode is already in use while the question is open, but the file must not hold it yet.
  EXPECT_EQ(std::system(("jq -e '.fullscreen == false' '" + file + "' >/dev/null").c_str()), 0);
  w->on_event(rig.ctx, 'y');
  EXPECT_EQ(std::system(("jq -e '.fullscreen == true' '" + file + "' >/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace vlk::app
