/*
 * Drives the placing tool for stations and bus stops from the chosen type to the issued command. A
 * test sets the answer of the context, or hands it a real network through `ctx.game`, opens a
 * window by name and feeds it button codes, cursor moves, polls and presses. Opening the tool
 * already has the command for the cursor cell checked, which shows in `ctx.checked`; a press then
 * adds to `ctx.issued`, or leaves it empty when the position is refused. The chosen types outlive
 * a window, so each test that opens one makes its `Fresh` before its `Rig`.
 */
#include <vlk/app/tools/station_tool.hpp>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/texts/keymap.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/message.hpp>
#include <vlk/ui/numbers.hpp>

#include "track_kit.hpp"

namespace vlk::app::tools {
namespace {

using sim::cmd::Reason;
using track_kit::Rig;
using track_kit::as_tool;
using track_kit::of_kind;

// Starts each test with both types at 0 and every tool building.
struct Fresh {
  Fresh() {
    reset_station_tool_memory();
    reset_tool_modes();
  }
  // Resets once more, so that a type or remove mode set by this test does not reach tests without
  // a `Fresh`. Declared before the rig, it is destroyed after it, when the windows are gone.
  ~Fresh() {
    reset_station_tool_memory();
    reset_tool_modes();
  }
};

// Leaves the refusal code and the message numbers at their defaults; tests that need them set them
// on the returned value.
sim::cmd::Result result(Reason reason, std::int32_t amount = 0) {
  sim::cmd::Result r;
  r.reason = reason;
  r.amount = amount;
  return r;
}

// The pixels of the price field rows (274 .. 287) across the whole screen.
std::vector<std::uint8_t> price_rows(const render::Framebuffer8& fb) {
  // Row by row, 14 * 640 = 8960 values. Taking the full width makes a comparison fail also when
  // something is drawn beside the field.
  std::vector<std::uint8_t> out;
  for (std::int32_t y = 274; y < 288; ++y) {
    for (std::int32_t x = 0; x < 640; ++x) out.push_back(fb.at({x, y}));
  }
  return out;
}

// The lower case key steps up and the upper case key down, both wrapping within 0 to 7: from 0
// down to 7, then up to 0 again. Buttons choose directly, with code 1002 + type.
TEST(StationTool, TypesCycleByKeyAndButtonsAndTheBusTypeSurvivesClosing) {
  const Fresh fresh;
  Rig rig;
  rig.ctx.modern = true;
  const auto key = static_cast<std::uint16_t>(key_char(KeyAction::tool_variant));
  const auto up = static_cast<std::uint16_t>(std::tolower(key));
  const auto down = static_cast<std::uint16_t>(std::toupper(key));
  auto station = rig.open("tool_station");
  ASSERT_TRUE(station);
  station->on_event(rig.ctx, down);
  EXPECT_EQ(station_tool_type(false), 7);
  station->on_event(rig.ctx, up);
  EXPECT_EQ(station_tool_type(false), 0);
  station->on_event(rig.ctx, 1004);
  EXPECT_EQ(station_tool_type(false), 2);
  // 1010 would be type 8, one past the last, so the chosen type has to stay at 2.
  station->on_event(rig.ctx, 1010);  // not a type button
  EXPECT_EQ(station_tool_type(false), 2);
  station->close(rig.ctx);

  auto bus = rig.open("tool_bus_stop");
  bus->on_event(rig.ctx, 1005);
  EXPECT_EQ(station_tool_type(true), 3);
  bus->close(rig.ctx);
  // Stations and bus stops each remember their own type: choosing 3 for the bus left the station
  // at 2.
  EXPECT_EQ(station_tool_type(false), 2);
  bus = rig.open("tool_bus_stop");
  EXPECT_EQ(station_tool_type(true), 3);
  // The chosen type's button shows marked: its grey background became 203.
  const ui::HitEntry& chosen = bus->hit_tables().front()[2 + 3];
  EXPECT_EQ(rig.screen.fb.at({chosen.x1, chosen.y1}), 203);
  const ui::HitEntry& other = bus->hit_tables().front()[2];
  EXPECT_NE(rig.screen.fb.at({other.x1, other.y1}), 203);
}

TEST(StationTool, OutlineCommandAndPriceByType) {
  struct Case {
    const char* row;
    std::int32_t type;
    std::int32_t dir;  // -1: the cell alone
  };
  // Types 0, 3, 4 and 7 extend from the cursor in direction 3, types 1, 2, 5 and 6 in direction 5.
  // The bus row covers its one cell whatever the type.
  const Case cases[] = {
      {"tool_station", 0, 3}, {"tool_station", 1, 5}, {"tool_station", 2, 5}, {"tool_station", 3, 3},
      {"tool_station", 4, 3}, {"tool_station", 5, 5}, {"tool_station", 6, 5}, {"tool_station", 7, 3},
      {"tool_bus_stop", 6, -1},
  };
  for (const Case& c : cases) {
    // Made anew for each case: a type left over from the case before would otherwise be the
    // starting type of the next.
    const Fresh fresh;
    Rig rig;
    rig.ctx.rails = true;
    rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::none, 480); };
    auto w = rig.open(c.row);
    ASSERT_TRUE(w);
    MapToolWindow& tool = as_tool(w);
    w->on_event(rig.ctx, static_cast<std::uint16_t>(1002 + c.type));
    const ScreenCell cell = *tool.cursor_cell();
    // A station covers five cells in a line, the cursor cell and steps 1 to 4 from it.
    std::vector<ScreenCell> want{cell};
    if (c.dir >= 0) {
      for (int n = 1; n < 5; ++n) want.push_back(step(cell, c.dir, n));
    }
    // The expected pixels come from the tool's own `cell_pixels`, so this tests which cells are
    // outlined, not how a cell is traced.
    EXPECT_EQ(tool.outline(), tool.cell_pixels(rig.ctx, want, false, std::nullopt)) << c.row << " " << c.type;
    const auto checked = of_kind<sim::cmd::StationTool>(rig.ctx.checked);
    ASSERT_FALSE(checked.empty());
    const bool bus = c.dir < 0;
    // Fields in order: bus, type, remove, the cell, 15, rails. The rails setting is on in all
    // cases, yet the bus stop has to carry 0.
    const sim::cmd::StationTool want_command{bus ? 1 : 0, c.type, 0, cell.x, cell.ys, 15, bus ? 0 : 1};
    EXPECT_EQ(checked.back(), want_command) << c.row << " " << c.type;
    ASSERT_FALSE(rig.ctx.ghosted.empty());
    // The ghost has to show the same command that was checked, or the preview and the price could
    // belong to different placements.
    EXPECT_EQ(rig.ctx.ghosted.back(), sim::cmd::Command{want_command});
  }
}

TEST(StationTool, StationCommandInBuildModeCarriesTheRailsSettingAndBusStopsNever) {
  for (const bool rails : {false, true}) {
    for (const char* row : {"tool_station", "tool_bus_stop"}) {
      const Fresh fresh;
      Rig rig;
      rig.ctx.rails = rails;
      auto w = rig.open(row);
      ASSERT_TRUE(w);
      // No event is sent after opening; the check made on opening is enough to see the flags. Of
      // the four combinations only the station with the setting on gives rails 1.
      const auto checked = of_kind<sim::cmd::StationTool>(rig.ctx.checked);
      ASSERT_FALSE(checked.empty());
      const bool bus = std::string_view(row) == "tool_bus_stop";
      EXPECT_EQ(checked.back().rails, rails && !bus ? 1 : 0) << row << " " << rails;
      EXPECT_EQ(checked.back().bus, bus ? 1 : 0) << row;
    }
  }
}

TEST(StationTool, RemoveModeAndTheRemoveKeyLayNoRails) {
  const Fresh fresh;
  Rig rig;
  rig.ctx.rails = true;
  auto w = rig.open("tool_station");
  // 1001 switches to removing and 1000 back to building. The rails setting stays on throughout, so
  // the 0 below is due to removing alone.
  w->on_event(rig.ctx, 1001);
  auto checked = of_kind<sim::cmd::StationTool>(rig.ctx.checked);
  ASSERT_FALSE(checked.empty());
  EXPECT_EQ(checked.back().remove, 1);
  EXPECT_EQ(checked.back().rails, 0);
  // Back to building first, so that the held key, noticed on the poll, is what turns the command
  // into a removal.
  w->on_event(rig.ctx, 1000);
  rig.ctx.remove_key = true;
  w->on_poll(rig.ctx);
  checked = of_kind<sim::cmd::StationTool>(rig.ctx.checked);
  EXPECT_EQ(checked.back().remove, 1);
  EXPECT_EQ(checked.back().rails, 0);
}

TEST(StationTool, PriceFieldShowsAmountsOfBuildableAndUnaffordableCellsAndTheDashOtherwise) {
  const Fresh fresh;
  Rig rig;
  rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::cannot_afford, 12000); };
  auto w = rig.open("tool_station");
  // What the field should hold: 12000 in the boxed signed format at (104, 274).
  render::Framebuffer8 want = rig.screen.fb;
  ui::Canvas canvas(want);
  // Drawn over a copy of the finished screen: where the field already holds this number nothing
  // changes, and any other content makes the rows differ.
  ui::draw_number(canvas, rig.screen.kit.fonts.asc16l, 12000, 104, 274, 10, ui::number_format::box_signed, 14);
  EXPECT_EQ(price_rows(rig.screen.fb), price_rows(want));
  // Nothing else of the price row at 254 + 2 + 16 belongs to this tool.
  rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::position_refused); };
  MapToolWindow& tool = as_tool(w);
  // The same cell is passed again so that the tool asks for the new answer and redraws the field.
  tool.on_cursor(rig.ctx, tool.cursor_cell());
  render::Framebuffer8 dash = rig.screen.fb;
  ui::Canvas dash_canvas(dash);
  ui::draw_number(dash_canvas, rig.screen.kit.fonts.asc16l, 0, 104, 274, 10, ui::number_format::box_signed, 14);
  // The dash is drawn on top of a boxed 0, which supplies the background of the field; the glyph
  // alone would leave the old amount around it.
  dash_canvas.glyph_inverse(rig.screen.kit.fonts.asc16l, '-', 104, 274, 191, 14, 0);
  EXPECT_EQ(price_rows(rig.screen.fb), price_rows(dash));
  // Guards the two comparisons above: if both pictures were equal, they could not tell an amount
  // from the dash.
  EXPECT_NE(price_rows(dash), price_rows(want));
  // Leaving the map clears the outline and shows the dash.
  tool.on_cursor(rig.ctx, std::nullopt);
  EXPECT_TRUE(tool.outline().empty());
}

// Only `position_refused` holds a press back here. Lacking money does not: that command is still
// issued, and its result brings the message.
TEST(StationTool, PressOnARefusedPositionDoesNothingElseItBuilds) {
  const Fresh fresh;
  Rig rig;
  const test::AppLogLevel level("debug");
  const testing::LogCapture log;
  rig.ctx.answer = [](const sim::cmd::Command&) {
    sim::cmd::Result r = result(Reason::position_refused);
    // The code is what the log line reports. 7 has no reason text, so Modern shows the plain
    // refusal without an addition.
    r.code = 7;
    return r;
  };
  auto w = rig.open("tool_bus_stop");
  MapToolWindow& tool = as_tool(w);
  const ScreenCell cell = *tool.cursor_cell();
  tool.on_press(rig.ctx, cell);
  EXPECT_TRUE(rig.ctx.issued.empty());
  EXPECT_EQ(log.count(fmt::format("station tool 8: click at ({}, {}) with status code 7; nothing done", cell.x, cell.ys)),
            1u);
  EXPECT_TRUE(rig.ctx.own_messages.empty()) << "Classic stays silent";
  // The Modern interface says why nothing happens.
  rig.ctx.modern = true;
  tool.on_press(rig.ctx, cell);
  EXPECT_TRUE(rig.ctx.issued.empty());
  EXPECT_EQ(rig.ctx.own_messages, (std::vector<std::string>{text(Text::ghost_refused, rig.ctx.language())}));
  rig.ctx.modern = false;
  // Any other answer builds, and a message of the result is noted at its site first.
  rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::cannot_afford, 200); };
  rig.ctx.issue_result = result(Reason::cannot_afford, 200);
  // The message numbers are set on the result of the issued command, not on the answer to the
  // check, so the pair {20, 12} shows that the tool passes on what issuing returned.
  rig.ctx.issue_result.message_a = 20;
  rig.ctx.issue_result.message_b = 12;
  tool.on_press(rig.ctx, cell);
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], (sim::cmd::Command{sim::cmd::StationTool{1, 0, 0, cell.x, cell.ys, 15, 0}}));
  EXPECT_EQ(rig.ctx.sites.size(), 1u);
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{20, 12}}));
}

// A refused place in Modern says why after "NOT POSSIBLE HERE.", from the refusal code of the
// real command on the network, and logs it; the reasons fit the message box with that text.
TEST(StationTool, RefusedPlaceInModernSaysTheReasonAfterNotPossibleHere) {
  namespace fx = sim::fixtures;
  // `spoil` damages the network of a prepared site in one way, and `code` and `why` are the
  // refusal expected from it. The bus stop case changes nothing, since the site offers rails and
  // no road.
  const struct {
    const char* what;
    const char* row;
    void (*spoil)(track_kit::Game&, const fx::StationSite&);
    std::int32_t code;
    Text why;
  } cases[] = {
      {"no track at all", "tool_station",
       [](track_kit::Game& g, const fx::StationSite&) { g.net = track_kit::Game{}.net; }, -1,
       Text::station_no_track},
      {"rails where the stop needs a road", "tool_bus_stop", [](track_kit::Game&, const fx::StationSite&) {}, -4,
       Text::stop_no_road},
      {"a crossing piece in the track row", "tool_station",
       [](track_kit::Game& g, const fx::StationSite& s) {
         g.net.map.set_track_sprite(s.track[2].x, s.track[2].y, 0, fx::station::kRail[1]);
       },
       -5, Text::station_wrong_track},
      {"a house on the station's cells", "tool_station",
       [](track_kit::Game& g, const fx::StationSite& s) {
         g.net.map.set_cell_sprite(s.building[3].x, s.building[3].y, 0, fx::cell::kHouse);
       },
       -6, Text::station_cells_taken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Fresh fresh;
    // Laid out for type 0, which is also the tool's type after `Fresh`, so no type button is
    // needed.
    const fx::StationSite site(0, {12, 24});
    track_kit::Game game;
    game.net = site.network();
    // Has to follow the assignment of the network, which would overwrite the damage, and precede
    // opening the tool, which already checks the cell.
    c.spoil(game, site);
    Rig rig;
    // The context keeps a pointer, so the game is declared before the rig and outlives it.
    rig.ctx.game = &game;
    rig.ctx.modern = true;
    const test::AppLogLevel level("debug");
    const testing::LogCapture log;
    auto w = rig.open(c.row);
    ASSERT_TRUE(w);
    as_tool(w).on_press(rig.ctx, {site.cursor.x, site.cursor.y});
    EXPECT_TRUE(rig.ctx.issued.empty());
    std::string why = text(c.why, rig.ctx.language());
    // Among these cases only the missing track names a side; for type 0 that is direction 1.
    if (c.why == Text::station_no_track) why = fill_text(why, {station_side_words(1, rig.ctx.language())});
    const std::string told = text(Text::ghost_refused, rig.ctx.language()) + " " + why;
    EXPECT_EQ(rig.ctx.own_messages, (std::vector<std::string>{told}));
    EXPECT_EQ(log.count(fmt::format("refused (position_refused, code {}) here; the player is told {}", c.code,
                                    text_id_name(c.why))),
              1u);
  }
  // Every reason, station or stop, fits the box behind the text in both languages, the longest
  // side named.
  for (const std::int32_t code : {-1, -2, -3, -4, -5, -6, -11, -12, -13, -30}) {
    for (const bool bus : {false, true}) {
      const std::optional<Text> why = station_refusal_text(code, bus);
      ASSERT_TRUE(why.has_value()) << code;
      for (const Language language : {Language::de, Language::en}) {
        const std::string reason = fill_text(text(*why, language), {station_side_words(5, language)});
        EXPECT_TRUE(ui::message_text_fits(text(Text::ghost_refused, language) + " " + reason))
            << text_id_name(*why) << " " << language_code(language);
      }
    }
  }
  // Codes without a reason text give no value, and the caller then has only the general refusal to
  // show.
  EXPECT_EQ(station_refusal_text(0, false), std::nullopt);
  EXPECT_EQ(station_refusal_text(7, true), std::nullopt);
}

// Without its track row a station's refusal names the side where its type needs the rails: the
// side on which the rails of a station of that type lie.
TEST(StationTool, MissingTrackRowRefusalNamesTheSideOfTheType) {
  namespace fx = sim::fixtures;
  for (int v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    const Fresh fresh;
    const fx::StationSite site(v, {12, 24});
    // Tries the eight neighbours of the cursor for the first track cell. The expected side thus
    // comes from the site's geometry and not from the tool; -1 means no neighbour matched.
    std::int32_t side = -1;
    for (std::int32_t d = 0; d < 8; ++d) {
      if (tools::step({site.cursor.x, site.cursor.y}, d, 1) == tools::ScreenCell{site.track[0].x, site.track[0].y}) {
        side = d;
      }
    }
    ASSERT_GE(side, 0) << "the site's track row starts beside its cursor";
    track_kit::Game game;
    // The site lends only its coordinates. The game gets a network without that track row, which
    // brings about the refusal.
    game.net = track_kit::Game{}.net;
    Rig rig;
    rig.ctx.game = &game;
    rig.ctx.modern = true;
    auto w = rig.open("tool_station");
    ASSERT_TRUE(w);
    while (station_tool_type(false) != v) as_tool(w).on_button(rig.ctx, static_cast<std::uint16_t>(1002 + v));
    as_tool(w).on_press(rig.ctx, {site.cursor.x, site.cursor.y});
    ASSERT_EQ(rig.ctx.own_messages.size(), 1u);
    const Language language = rig.ctx.language();
    const std::string why = fill_text(text(Text::station_no_track, language), {station_side_words(side, language)});
    EXPECT_EQ(rig.ctx.own_messages[0], text(Text::ghost_refused, language) + " " + why);
  }
  // Directions 3 and 7 are opposite sides, four steps apart of eight, and so are their words:
  // lower left and upper right.
  EXPECT_EQ(station_side_words(3, Language::de), "UNTEREN LINKEN");
  EXPECT_EQ(station_side_words(7, Language::en), "UPPER RIGHT");
}

TEST(StationTool, RemoveModeOverAnOwnStationRemovesItWhateverTheChosenType) {
  const Fresh fresh;
  sim::fixtures::StationSite site(2, {12, 24});
  // Adds the station before `network()` is taken below, so that the game's network contains it.
  // Its type 6 differs on purpose from the type 2 chosen in the tool.
  site.station(0, 6);
  track_kit::Game game;
  game.net = site.network();
  Rig rig;
  rig.ctx.game = &game;
  rig.ctx.hover = true;
  auto w = rig.open("tool_station");
  MapToolWindow& tool = as_tool(w);
  w->on_event(rig.ctx, 1004);  // type 2
  w->on_event(rig.ctx, 1001);
  // The cursor goes on the first building cell, while the station's record holds the position of
  // the third: pointing at another of its cells has to find it too.
  const ScreenCell cell{site.building[0].x, site.building[0].y};
  ASSERT_EQ(game.net.stations.byte(0, 0), site.building[2].x);
  tool.on_cursor(rig.ctx, cell);
  const auto checked = of_kind<sim::cmd::StationTool>(rig.ctx.checked);
  ASSERT_FALSE(checked.empty());
  // The type comes from the station under the cursor, 6, and not from the chosen 2.
  EXPECT_EQ(checked.back().type, 6);
  EXPECT_EQ(checked.back().remove, 1);
  // More pixels than a single cell has: the outline takes in further cells of the station, not
  // just the one pointed at.
  EXPECT_GT(tool.outline().size(), tool.cell_pixels(rig.ctx, {cell}, false, std::nullopt).size());
  tool.on_press(rig.ctx, cell);
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], sim::cmd::Command{checked.back()});
  // The first byte of the record held the x of the station; 0 shows that the removal really ran on
  // the network.
  EXPECT_EQ(game.net.stations.byte(0, 0), 0);
}

TEST(StationToolFactory, OtherRowsGoToTheGenericTools) {
  // A copy, so that changing the event leaves the registered row as it is. The event number
  // decides which tool the factory makes.
  WindowEntry other = *find_window("tool_station");
  other.event = 300;
  EXPECT_EQ(dynamic_cast<MapToolWindow*>(factory::station_tools(other).get()), nullptr);
  EXPECT_NE(dynamic_cast<MapToolWindow*>(factory::station_tools(*find_window("tool_station")).get()), nullptr);
}

}  // namespace
}  // namespace vlk::app::tools
