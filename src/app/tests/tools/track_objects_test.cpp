/*
 * Checks how the track tools lay slopes, remove whole tunnels and portals, and offer a portal when
 * a rail drag ends at the map edge. A test opens a tool window on a Rig, feeds it event numbers or
 * cells, and reads back the outline, the pixels and the commands the context recorded. Where a
 * test sets the answer function, it decides how a checked command fares and at what price. The
 * portal offer runs through a question kept outside the tool: the drag leaves it pending, the
 * question window takes the answer, and the tool acts on it in on_resume.
 */
#include <vlk/app/tools/track_tools.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/question.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/track_drag.hpp>

#include "track_kit.hpp"

namespace vlk::app::tools {
namespace {

using sim::cmd::PortalBuild;
using sim::cmd::Reason;
using sim::cmd::TrackDrag;
using sim::cmd::TrackSlope;
using track_kit::of_kind;
using track_kit::result;
using track_kit::Rig;

// Clears the state that outlives a window, before and after a test. Tests declare it ahead of the
// game and the rig, so its destructor runs last, once the tool windows are gone.
struct Fresh {
  Fresh() { reset(); }
  ~Fresh() { reset(); }
  static void reset() {
    reset_track_tool_memory();
    reset_tool_modes();
    // A question left pending by a test is taken away.
    if (pending_question() != nullptr) factory::question(*find_window("question"));
  }
};

// The window must not be null, and Rig::open does return null when a tool fails to open. A window
// of another class makes the reference cast throw std::bad_cast.
TrackToolWindow& as_track(const std::unique_ptr<GameWindow>& w) { return dynamic_cast<TrackToolWindow&>(*w); }

// A game whose rules let the player build portals.
void allow_portals(track_kit::Game& game) {
  // Tests that want portals off again clear player_portals alone; that is enough to stop both the
  // offer and the removal.
  game.net.rules.modern_construction = true;
  game.net.rules.tweak.player_portals = true;
}

// The wanted lists run from the first cell of a slope to its last. Variants 2 and 3 start at the
// cursor cell, while 1 and 4 end there, so their lists begin three steps away.
TEST(TrackSlopeTool, FootprintsRunDownTheScreenFromTheCursor) {
  for (const char* row : {"tool_rail", "tool_road"}) {
    for (std::int32_t v = 1; v <= 4; ++v) {
      const Fresh fresh;
      Rig rig;
      rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::none, 0, 0, 450); };
      auto w = rig.open(row);
      TrackToolWindow& tool = as_track(w);
      w->on_event(rig.ctx, static_cast<std::uint16_t>(1002 + v));
      const ScreenCell c = *tool.cursor_cell();
      const std::vector<std::vector<ScreenCell>> want{
          {step(c, 5, 3), step(c, 5, 2), step(c, 5, 1), c},
          {c, step(c, 3, 1), step(c, 3, 2), step(c, 3, 3)},
          {c, step(c, 5, 1), step(c, 5, 2), step(c, 5, 3)},
          {step(c, 3, 3), step(c, 3, 2), step(c, 3, 1), c},
      };
      const std::vector<ScreenCell>& cells = want[static_cast<std::size_t>(v - 1)];
      EXPECT_EQ(tool.slope_cells(c), cells) << row << " " << v;
      EXPECT_EQ(tool.outline(), tool.cell_pixels(rig.ctx, cells, false, std::nullopt)) << row << " " << v;
      const std::vector<TrackSlope> checked = of_kind<TrackSlope>(rig.ctx.checked);
      ASSERT_FALSE(checked.empty());
      const bool road = std::string(row) == "tool_road";
      // The last slope checked must carry the chosen variant, the cursor cell and the kit's view
      // level 15. The final 0 is the connect field, as auto-connect is not switched on here.
      EXPECT_EQ(checked.back(), (TrackSlope{road ? 1 : 0, v, 0, c.x, c.ys, 15, 0})) << row << " " << v;
    }
  }
}

TEST(TrackSlopeTool, AutoConnectOutlinesTheEndsTheGameWouldOpen) {
  for (const bool connect : {true, false}) {
    const Fresh fresh;
    Rig rig;
    rig.services.settings_record.extras.auto_connect = connect;
    // The answer names index 3 with the setting on and off alike, so the outline has to depend on
    // the setting as well as on the answer.
    rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::none, 3, 0, 450); };
    auto w = rig.open("tool_rail");
    TrackToolWindow& tool = as_track(w);
    w->on_event(rig.ctx, 1004);  // variant 2: direction 3
    const ScreenCell c = *tool.cursor_cell();
    std::vector<ScreenCell> cells = tool.slope_cells(c);
    // Variant 2 runs from the cursor in direction 3. The extra cells are one step back from its
    // first cell, in the opposite direction 7, and one step on from its last, which makes 4 + 2 =
    // 6.
    if (connect) {
      cells.insert(cells.begin(), step(cells.front(), 7, 1));
      cells.push_back(step(cells.back(), 3, 1));
    }
    EXPECT_EQ(cells.size(), connect ? 6u : 4u);
    EXPECT_EQ(tool.outline(), tool.cell_pixels(rig.ctx, cells, false, std::nullopt)) << connect;
    EXPECT_EQ(of_kind<TrackSlope>(rig.ctx.checked).back().connect, connect ? 1 : 0);
    // The price of the slope fills 10 cells ending at x 104.
    const std::vector<std::uint8_t> shown = rig.screen.pixels();
    // Drawing the expected price over the screen must change no pixel, which shows that the same
    // number already stood in the same place. The 450 comes from the amount of the answer; its
    // price is 0.
    tool.show_price(rig.ctx, 450, 10, 104);
    EXPECT_EQ(rig.screen.pixels(), shown);
  }
}

TEST(TrackSlopeTool, RefusedSlopeShowsTheDashAndAPressBuildsWithoutStartingADrag) {
  const Fresh fresh;
  Rig rig;
  // Index 1 comes with a refusal here. Although auto-connect is on, the outline must stay at the
  // slope's own four cells.
  rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::position_refused, 1, 0, 450); };
  rig.services.settings_record.extras.auto_connect = true;
  auto w = rig.open("tool_road");
  TrackToolWindow& tool = as_track(w);
  w->on_event(rig.ctx, 1006);  // variant 4
  const ScreenCell c = *tool.cursor_cell();
  EXPECT_EQ(tool.outline(), tool.cell_pixels(rig.ctx, tool.slope_cells(c), false, std::nullopt));
  const std::vector<std::uint8_t> shown = rig.screen.pixels();
  tool.show_price_dash(rig.ctx, 104, 10);
  EXPECT_EQ(rig.screen.pixels(), shown);
  ASSERT_FALSE(rig.ctx.ghosted.empty());
  EXPECT_EQ(rig.ctx.ghosted.back(), sim::cmd::Command{tool.slope_command(c)});

  // Event 160 is the press on the map. A slope is complete with one press, so it is issued at
  // once, even after a refused check, and leaves no drag start behind.
  w->on_event(rig.ctx, 160);
  EXPECT_FALSE(tool.drag_start());
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.issued[0], (sim::cmd::Command{TrackSlope{1, 4, 0, c.x, c.ys, 15, 1}}));
}

// Variants 0 and 1 of the tunnel tool build rail and road tunnels. Removal must follow the piece
// found under the cursor instead, so both runs expect kind 2, the rail tunnel.
TEST(TrackObjectRemoval, TunnelToolRemovesTheWholeTunnelWhicheverVariantIsChosen) {
  for (const std::int32_t variant : {0, 1}) {
    const Fresh fresh;
    // A rail tunnel at level 1 through terrain four levels high.
    track_kit::Game game;
    for (int y = 30; y <= 60; ++y) {
      for (int x = 30; x <= 39; ++x) game.net.map.mh[sim::transport::MapLayers::index(x, y)] = 16;
    }
    sim::transport::DragRequest req;
    req.tool = sim::transport::TrackTool::tunnel_rail;
    req.x = 34;
    req.ys = 44;
    req.tunnel_level = 1;
    req.dir = 3;
    req.steps = 2;
    // The tunnel is really dug, and the start, direction and length are then read from the result,
    // because they need not equal those of the request.
    const sim::transport::DragResult dug = sim::transport::track_drag(game.net, game.state, req, true, true);
    ASSERT_TRUE(dug.ok());
    // A cell in the middle of the tunnel, under the terrain.
    sim::transport::Cell middle{dug.start_x, dug.start_y};
    for (int k = 0; k < dug.steps / 2; ++k)
      middle = sim::transport::neighbour(game.net.tables, middle.x, middle.y, dug.dir);
    // Makes sure that the chosen cell still has its terrain of height 16 above it and is not a
    // mouth of the tunnel.
    ASSERT_EQ(game.net.map.mh[sim::transport::MapLayers::index(middle.x, middle.y)], 16);
    // The tables of the kit give the dug pieces no class; the game's class of rail tunnels is 5.
    const std::uint8_t piece = game.net.map.track_sprite(middle.x, middle.y, 1);
    game.net.tables.set_u8(sim::transport::kTrackKinds + piece, 5);
    // A piece at level L is seen 2 * L rows higher on the screen than its map row, so level 1
    // takes 2 off the row.
    const ScreenCell c{middle.x, middle.y - 2};
    Rig rig;
    rig.ctx.game = &game;
    rig.ctx.hover = true;
    // Issued commands are recorded but not run. The tunnel therefore still stands for the second
    // half of the test, where only the hover setting changes.
    rig.ctx.run_issued = false;
    rig.ctx.settings->level = 1;
    rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::none, 1, 1234); };
    auto w = rig.open("tool_tunnel");
    TrackToolWindow& tool = as_track(w);
    w->on_event(rig.ctx, static_cast<std::uint16_t>(1002 + variant));
    w->on_event(rig.ctx, 1001);
    const std::optional<sim::cmd::DemolishPlan> plan = tool.object_removal(rig.ctx, c);
    ASSERT_TRUE(plan) << variant;
    const TrackDrag& removal = std::get<TrackDrag>(*plan->command);
    EXPECT_EQ(removal.tool, 2) << variant;
    EXPECT_EQ(removal.remove, 1) << variant;
    tool.on_cursor(rig.ctx, c);
    EXPECT_EQ(tool.outline(), tool.cell_pixels(rig.ctx, plan_cells(*plan), false, std::nullopt));
    EXPECT_EQ(rig.ctx.ghosted.back(), *plan->command);
    // With hover removal on, the press issues the planned command for the whole tunnel and starts
    // no drag.
    tool.on_press(rig.ctx, c);
    EXPECT_FALSE(tool.drag_start());
    ASSERT_EQ(rig.ctx.issued.size(), 1u) << variant;
    EXPECT_EQ(rig.ctx.issued[0], *plan->command) << variant;
    // Without the hover-removal setting the tool drags as usual.
    rig.ctx.hover = false;
    EXPECT_FALSE(tool.object_removal(rig.ctx, c));
    tool.on_press(rig.ctx, c);
    EXPECT_TRUE(tool.drag_start());
  }
}

// The search looks at one screen cell level by level, from the view level towards 0. At each level
// it reads another map row, and a piece with a kind other than 0 ends it. In the last case level
// 11 would lie at row 120 + 2 * 11 = 142, off the map, and such levels must be passed over to
// reach the portal at level 2.
TEST(TrackPortalRemoval, SearchRunsFromTheViewLevelDownAndStopsUnderHidingPieces) {
  constexpr std::uint8_t kHiding = 0x41;  // a piece whose kind byte is not 0
  constexpr std::uint8_t kOpen = 0x30;    // a piece whose kind byte is 0
  struct Case {
    const char* what;
    std::int32_t view;
    ScreenCell cell;
    std::int32_t portal_level;
    std::int32_t upper_level;  // -1: none
    std::uint8_t upper_piece;
    bool found;
  };
  const Case cases[] = {
      {"portal below the full view", 15, {60, 40}, 5, -1, 0, true},
      {"portal above the view level", 4, {60, 40}, 5, -1, 0, false},
      {"portal at the view level", 4, {60, 40}, 4, -1, 0, true},
      {"hiding piece above", 15, {60, 40}, 5, 7, kHiding, false},
      {"open piece above", 15, {60, 40}, 5, 7, kOpen, true},
      {"hiding piece below", 15, {60, 40}, 5, 3, kHiding, true},
      {"upper levels off the map", 11, {60, 120}, 2, -1, 0, true},
  };
  for (const Case& c : cases) {
    const Fresh fresh;
    track_kit::Game game;
    allow_portals(game);
    game.net.tables.set_u8(sim::transport::kTrackKinds + kHiding, 1);
    game.net.tables.set_u8(sim::transport::kTrackKinds + kOpen, 0);
    // Turns the screen row into the map row of the portal's level: row 40 at level 5 gives 40 + 10
    // = 50. The removal command below must name this map row, not the screen row.
    const std::int32_t y = c.cell.ys + 2 * c.portal_level;
    ASSERT_TRUE(game.net.map.set_track_sprite(c.cell.x, y, c.portal_level, sim::transport::kPortalPiece)) << c.what;
    if (c.upper_level >= 0) {
      ASSERT_TRUE(game.net.map.set_track_sprite(c.cell.x, c.cell.ys + 2 * c.upper_level, c.upper_level, c.upper_piece));
    }
    Rig rig;
    rig.ctx.game = &game;
    auto w = rig.open("tool_rail");
    TrackToolWindow& tool = as_track(w);
    w->on_event(rig.ctx, 1001);
    rig.ctx.settings->level = c.view;
    tool.read_extras(rig.ctx);
    const std::optional<PortalBuild> p = tool.portal_removal(rig.ctx, c.cell);
    if (!c.found) {
      EXPECT_FALSE(p) << c.what;
      continue;
    }
    ASSERT_TRUE(p) << c.what;
    EXPECT_EQ(*p, (PortalBuild{c.cell.x, y, c.portal_level, 1})) << c.what;
    // Only the rail tool while removing, and only where the rules allow portals.
    w->on_event(rig.ctx, 1000);
    EXPECT_FALSE(tool.portal_removal(rig.ctx, c.cell)) << c.what;
    w->on_event(rig.ctx, 1001);
    // The rule is cleared with no further read_extras, so the search must look at the network's
    // rules when it is called.
    game.net.rules.tweak.player_portals = false;
    EXPECT_FALSE(tool.portal_removal(rig.ctx, c.cell)) << c.what;
  }
}

// The portal at level 3 lies at map row 40 + 6 = 46. The release is two cells away, yet the list
// of issued commands must hold the portal's removal alone, without a track drag beside it.
TEST(TrackPortalRemoval, DragStartingOnAPortalRemovesIt) {
  const Fresh fresh;
  track_kit::Game game;
  allow_portals(game);
  const ScreenCell c{60, 40};
  ASSERT_TRUE(game.net.map.set_track_sprite(c.x, c.ys + 6, 3, sim::transport::kPortalPiece));
  Rig rig;
  rig.ctx.game = &game;
  rig.ctx.run_issued = false;
  rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::none, 3, 10); };
  auto w = rig.open("tool_rail");
  TrackToolWindow& tool = as_track(w);
  w->on_event(rig.ctx, 1001);
  tool.on_press(rig.ctx, c);
  tool.on_release(rig.ctx, step(c, 5, 2));
  EXPECT_EQ(rig.ctx.issued, std::vector<sim::cmd::Command>{(PortalBuild{c.x, c.ys + 6, 3, 1})});
}

// A rail drag whose run ends on the straight rail at (50, 1), level 0, at the map's top edge.
struct EdgeDrag {
  // The context keeps a pointer to the game, so the game is declared first and destroyed last, and
  // the window goes before the rig it was opened on. A copied or moved EdgeDrag would still point
  // at the old game.
  track_kit::Game game;
  Rig rig;
  std::unique_ptr<GameWindow> w;
  explicit EdgeDrag(Language lang = Language::de) {
    allow_portals(game);
    EXPECT_TRUE(game.net.map.set_track_sprite(50, 1, 0, 0x41));
    rig.ctx.game = &game;
    rig.ctx.lang = lang;
    // The drag is recorded and answered as built for 700, but not run. The map keeps just the rail
    // placed above, so the piece at the end of the drag is known.
    rig.ctx.run_issued = false;
    rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::none, 0, 700); };
    rig.ctx.issue_result = result(Reason::none, 0, 700);
    w = rig.open("tool_rail");
  }
  TrackToolWindow& tool() { return as_track(w); }
  void drag() {
    tool().on_press(rig.ctx, {50, 5});
    tool().on_release(rig.ctx, ScreenCell{50, 1});
  }
  // The question window shows the pending question and is answered.
  void answer(bool yes) {
    // The new question window picks up the pending question. Events 1000 and 1001 mean yes and no.
    // The tool does not hear of the answer here: it acts in on_resume, which the test calls
    // itself.
    std::unique_ptr<GameWindow> q = factory::question(*find_window("question"));
    ASSERT_EQ(q->open(rig.ctx), Step::keep);
    EXPECT_EQ(q->on_event(rig.ctx, yes ? 1000 : 1001), Step::close);
    q->close(rig.ctx);
  }
};

// The track is issued first and the question follows, so the rail gets built whatever the answer
// is. The site stays stored until on_resume uses it and clears it, which is why a second on_resume
// builds nothing.
TEST(TrackPortalOffer, RailDragToTheEdgeAsksForAPortalAndBuildsItOnYesOnce) {
  const Fresh fresh;
  const test::AppLogLevel level("info");
  const testing::LogCapture log;
  EdgeDrag edge;
  edge.drag();
  ASSERT_EQ(of_kind<TrackDrag>(edge.rig.ctx.issued).size(), 1u);
  EXPECT_EQ(edge.rig.ctx.opened.back(), "question");
  ASSERT_NE(pending_question(), nullptr);
  EXPECT_EQ(pending_question()->lines,
            (std::vector<std::string>{"VERBINDUNG NACH AUSSEN BAUEN?", "KOSTEN: 5.000.000 DM"}));
  EXPECT_EQ(edge.tool().portal_site(), (sim::transport::PortalSite{50, 1, 0}));
  // The log gives the fee in units and the question gives it in DM, at 10 DM a unit: 500000 units
  // are 5.000.000 DM.
  EXPECT_EQ(log.count("rail tool: drag reached the map edge at (50, 1) L0; asking for a portal (500000 units)"), 1u);
  edge.answer(true);
  EXPECT_EQ(edge.w->on_resume(edge.rig.ctx), Step::keep);
  EXPECT_EQ(of_kind<PortalBuild>(edge.rig.ctx.issued), (std::vector<PortalBuild>{{50, 1, 0, 0}}));
  EXPECT_FALSE(edge.tool().portal_site());
  EXPECT_EQ(edge.w->on_resume(edge.rig.ctx), Step::keep);
  EXPECT_EQ(of_kind<PortalBuild>(edge.rig.ctx.issued).size(), 1u);
}

TEST(TrackPortalOffer, NoBuildsNothingAndTheClosingClickStartsNoDrag) {
  const Fresh fresh;
  EdgeDrag edge;
  edge.drag();
  edge.answer(false);
  // The click that answered is still down when the tool comes back.
  ui::InputRouter& input = edge.rig.input();
  // The button is held while the tool resumes, so the map press that follows belongs to the click
  // on the answer and must be ignored.
  input.mouse_button(ui::Button::left, true);
  edge.w->on_resume(edge.rig.ctx);
  EXPECT_TRUE(of_kind<PortalBuild>(edge.rig.ctx.issued).empty());
  EXPECT_FALSE(edge.tool().portal_site());
  edge.w->on_event(edge.rig.ctx, 160);
  EXPECT_FALSE(edge.tool().drag_start());
  input.mouse_button(ui::Button::left, false);
  input.clear_presses();
  // The poll lets the tool see the button up. After that a press counts as a new click.
  edge.w->on_poll(edge.rig.ctx);
  // The next click starts a drag again.
  input.mouse_button(ui::Button::left, true);
  input.clear_presses();
  edge.w->on_event(edge.rig.ctx, 160);
  EXPECT_TRUE(edge.tool().drag_start());
}

TEST(TrackPortalOffer, CostIsShownInSixtyFourBitsAndInEnglish) {
  const Fresh fresh;
  EdgeDrag edge;
  edge.game.net.rules.tweak.portal_base_fee = 100'000'000;
  edge.game.net.rules.tweak.portal_class_fee = 100'000'000;
  // The fee is 100,000,000 + 4 * 100,000,000 = 500,000,000 units, which still fits 32 bits. Ten
  // times that in DM is 5,000,000,000, which does not.
  edge.game.net.city.size_class = 4;
  edge.drag();
  ASSERT_NE(pending_question(), nullptr);
  EXPECT_EQ(pending_question()->lines.at(1), "KOSTEN: 5.000.000.000 DM");
  // Takes the first question away, so that the one found after the second drag is surely the
  // English one.
  edge.answer(false);

  EdgeDrag english(Language::en);
  english.drag();
  ASSERT_NE(pending_question(), nullptr);
  EXPECT_EQ(pending_question()->lines,
            (std::vector<std::string>{"BUILD A CONNECTION TO THE OUTSIDE?", "COST: 5,000,000 DM"}));
}

TEST(TrackPortalOffer, NothingIsOfferedWithoutTheRuleAwayFromTheEdgeOrWhenTheQuestionCannotOpen) {
  {
    const Fresh fresh;
    EdgeDrag edge;
    edge.game.net.rules.tweak.player_portals = false;
    edge.drag();
    EXPECT_EQ(pending_question(), nullptr);
    EXPECT_TRUE(edge.rig.ctx.opened.empty());
  }
  {
    const Fresh fresh;
    EdgeDrag edge;
    // This drag ends at row 5 instead of row 1. The track is still issued, but no question window
    // is asked for.
    edge.tool().on_press(edge.rig.ctx, {50, 9});
    edge.tool().on_release(edge.rig.ctx, ScreenCell{50, 5});
    EXPECT_EQ(of_kind<TrackDrag>(edge.rig.ctx.issued).size(), 1u);
    EXPECT_TRUE(edge.rig.ctx.opened.empty());
  }
  {
    const Fresh fresh;
    const test::AppLogLevel level("info");
    const testing::LogCapture log;
    EdgeDrag edge;
    // The context now refuses to open windows. The tool must drop the stored site at once, or the
    // later on_resume could take it for an answered question.
    edge.rig.ctx.open_ok = false;
    edge.drag();
    EXPECT_EQ(log.count("rail tool: the question window did not open; no portal"), 1u);
    EXPECT_FALSE(edge.tool().portal_site());
    edge.w->on_resume(edge.rig.ctx);
    EXPECT_TRUE(of_kind<PortalBuild>(edge.rig.ctx.issued).empty());
  }
}

}  // namespace
}  // namespace vlk::app::tools
