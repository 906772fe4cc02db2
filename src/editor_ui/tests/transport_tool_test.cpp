/*
 * Checks how the transport tool turns settings and pointer cells into editor commands, and how it
 * previews and explains them. The command tests compare its result with commands built directly by
 * the editor's helper functions, so they check which helper and arguments are picked and not the
 * geometry. The preview tests cover the dry run on a document, its cached result and the cells it
 * shows, and the reason tests cover the sentence made from a refused preview. The panel tests
 * click labels in a headless window and look at the changed settings or the returned command,
 * which the test has to execute itself if it wants the effect.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/editor_ui/tools/transport.hpp>
#include <vlk/sim/transport/station_tool.hpp>

#include "panel_kit.hpp"

namespace vlk::editor_ui {
namespace {

using editor::Document;
using editor::SimCommand;
using editor::Strictness;

std::unique_ptr<Document> blank() { return Document::create_blank(editor::testkit::game_tables(), 1, "TOOLS"); }

// A rail line of `steps` steps from `start` in direction `dir` on level 3.
void lay_rail(Document& doc, render::Point start, int dir, int steps) {
  sim::cmd::TrackDrag drag;
  drag.x = start.x;
  // The command takes a shifted row: a start at y = 40 is passed as 34.
  drag.ys = start.y - 6;
  drag.tunnel_level = 3;
  drag.dir = dir;
  drag.steps = steps;
  const editor::Result result = doc.execute(SimCommand{drag});
  // A fatal assertion in a helper ends the helper only, so the calling test would go on without
  // its rail.
  ASSERT_TRUE(result.ok()) << result.message;
}

template <class T>
const T* sim_part(const std::optional<editor::Command>& command) {
  // Unwraps two layers, first the editor command and then the simulation command inside it, and
  // gives null if either holds something else. The pointer refers into the argument and is good
  // only as long as that lives.
  if (!command) return nullptr;
  const auto* sim = std::get_if<SimCommand>(&*command);
  return sim == nullptr ? nullptr : std::get_if<T>(&sim->command);
}

TEST(TransportToolRotate, StepsTypesModuloEightOnlyInPlacingModes) {
  TransportTool tool;
  // The type starts at 0, so one step back wraps to 7 and one step forward returns to 0. A step of
  // 0 reports that nothing changed.
  EXPECT_TRUE(tool.rotate(-1));
  EXPECT_EQ(tool.settings().station_type, 7);
  EXPECT_TRUE(tool.rotate(+1));
  EXPECT_EQ(tool.settings().station_type, 0);
  EXPECT_FALSE(tool.rotate(0));

  tool.settings().station = StationMode::bus_stop;
  tool.settings().stop_type = 7;
  // Only the sign of the argument counts: one step from 7 wraps to 0, while three steps would have
  // ended at 2.
  EXPECT_TRUE(tool.rotate(+3));
  EXPECT_EQ(tool.settings().stop_type, 0);
  EXPECT_EQ(tool.settings().station_type, 0) << "the bus-stop mode turns the stop type only";

  for (const StationMode mode : {StationMode::expand, StationMode::reduce}) {
    tool.settings().station = mode;
    // The whole settings are compared, so a refused turn may not touch another field either.
    const TransportSettings before = tool.settings();
    EXPECT_FALSE(tool.rotate(1));
    EXPECT_FALSE(tool.rotate(-1));
    EXPECT_EQ(tool.settings(), before);
  }
}

// The mode is looked up for the tool that is passed in, so a rail in slope mode does not make the
// road tool turn. The variant itself is one field that both tools share.
TEST(TransportToolRotate, SlopeVariantRunsOneToFourOnlyInSlopeMode) {
  TransportTool tool;
  EXPECT_FALSE(tool.rotate_slope(Tool::rail, 1)) << "track mode has no slope";
  tool.settings().rail = TrackMode::slope;
  EXPECT_FALSE(tool.rotate_slope(Tool::road, 1)) << "the road tool is still in track mode";
  EXPECT_FALSE(tool.rotate_slope(Tool::station, 1));
  EXPECT_FALSE(tool.rotate_slope(Tool::rail, 0));

  std::vector<int> forward;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(tool.rotate_slope(Tool::rail, 1));
    forward.push_back(tool.settings().slope_variant);
  }
  // The variant starts at 1 and runs 2, 3, 4 and back to 1, so four steps make a full circle in
  // either direction.
  EXPECT_EQ(forward, (std::vector<int>{2, 3, 4, 1}));
  std::vector<int> back;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(tool.rotate_slope(Tool::rail, -1));
    back.push_back(tool.settings().slope_variant);
  }
  EXPECT_EQ(back, (std::vector<int>{4, 3, 2, 1}));

  // The clamp comes before the step: 9 counts as 4, and one step on wraps to 1. Clamping after the
  // step would turn 10 into 4 instead.
  tool.settings().slope_variant = 9;
  ASSERT_TRUE(tool.rotate_slope(Tool::rail, 1));
  EXPECT_EQ(tool.settings().slope_variant, 1) << "a stored 9 counts as 4";
  tool.settings().road = TrackMode::slope;
  tool.settings().slope_variant = -5;
  ASSERT_TRUE(tool.rotate_slope(Tool::road, -1));
  EXPECT_EQ(tool.settings().slope_variant, 4) << "a stored -5 counts as 1";
}

// A mode drags when its command needs a start and an end. The others act on a single cell, and so
// does the station tool, whatever the two track modes are set to.
TEST(TransportToolDrags, OnlyLineModesOfRailAndRoad) {
  TransportTool tool;
  struct Case {
    TrackMode mode;
    bool drags;
  };
  for (const Case c : {Case{TrackMode::track, true}, Case{TrackMode::tunnel, true}, Case{TrackMode::bridge, true},
                       Case{TrackMode::monorail, true}, Case{TrackMode::slope, false}, Case{TrackMode::portal, false},
                       Case{TrackMode::piece, false}}) {
    tool.settings().rail = c.mode;
    tool.settings().road = c.mode;
    EXPECT_EQ(tool.drags(Tool::rail), c.drags) << static_cast<int>(c.mode);
    EXPECT_EQ(tool.drags(Tool::road), c.drags) << static_cast<int>(c.mode);
    EXPECT_FALSE(tool.drags(Tool::station));
  }
}

// Start, end, level and the remove flag are the same on both sides of the comparison, so a failure
// points to a wrong game tool for the mode or to a lost argument.
TEST(TransportToolCommand, TrackModesBuildTheGameToolsWithTheirLabels) {
  const std::unique_ptr<Document> doc = blank();
  const auto& tables = doc->network().tables;
  struct Case {
    Tool tool;
    TrackMode mode;
    bool remove;
    sim::transport::TrackTool game_tool;
    std::string label;
  };
  using sim::transport::TrackTool;
  const std::vector<Case> cases = {
      {Tool::rail, TrackMode::track, false, TrackTool::rail, "rail"},
      {Tool::rail, TrackMode::tunnel, false, TrackTool::tunnel_rail, "rail tunnel"},
      {Tool::rail, TrackMode::bridge, true, TrackTool::bridge_rail, "remove rail bridge"},
      {Tool::rail, TrackMode::monorail, false, TrackTool::monorail, "monorail"},
      {Tool::road, TrackMode::track, true, TrackTool::road, "remove road"},
      {Tool::road, TrackMode::tunnel, false, TrackTool::tunnel_road, "road tunnel"},
      {Tool::road, TrackMode::bridge, false, TrackTool::bridge_road, "road bridge"},
      // The road tool has no monorail: that mode drags a plain road.
      {Tool::road, TrackMode::monorail, false, TrackTool::road, "road"},
  };
  for (const Case& c : cases) {
    // A fresh tool for each case, with the mode set only in the field of the tool under test. If
    // the code read the other tool's mode, it would find the default there.
    TransportTool tool;
    (c.tool == Tool::rail ? tool.settings().rail : tool.settings().road) = c.mode;
    const ToolCommand out = tool.command(*doc, c.tool, {40, 40}, {45, 41}, 3, c.remove);
    EXPECT_EQ(out.label, c.label);
    EXPECT_TRUE(out.refusal.empty()) << out.refusal;
    const editor::Command expected =
        SimCommand{editor::track_drag_command(tables, c.game_tool, c.remove, {40, 40}, {45, 41}, 3)};
    EXPECT_EQ(out.command, expected) << c.label;
  }
}

TEST(TransportToolCommand, SlopePortalAndPieceModes) {
  const std::unique_ptr<Document> doc = blank();
  TransportTool tool;
  // Portals and single pieces are refused under the game rules, so this test has to loosen the
  // strictness first.
  tool.settings().strictness = Strictness::format_only;

  tool.settings().road = TrackMode::slope;
  // The stored 7 is clamped when the command is built, so the expected calls carry variant 4. The
  // 4 behind the cell in those calls is the level.
  tool.settings().slope_variant = 7;
  tool.settings().slope_connect = true;
  ToolCommand out = tool.command(*doc, Tool::road, {10, 20}, {10, 20}, 4, false);
  EXPECT_EQ(out.label, "road slope");
  EXPECT_EQ(out.command, (editor::Command{SimCommand{editor::slope_command(true, 4, false, {10, 20}, 4, true)}}));
  tool.settings().rail = TrackMode::slope;
  out = tool.command(*doc, Tool::rail, {10, 20}, {10, 20}, 4, true);
  EXPECT_EQ(out.label, "remove rail slope");
  EXPECT_EQ(out.command, (editor::Command{SimCommand{editor::slope_command(false, 4, true, {10, 20}, 4, true)}}));

  tool.settings().rail = TrackMode::portal;
  // The second cell differs on purpose: a portal goes to the first cell and ignores where the
  // pointer ended.
  out = tool.command(*doc, Tool::rail, {1, 80}, {5, 80}, 3, false);
  EXPECT_EQ(out.label, "portal");
  EXPECT_EQ(out.command, (editor::Command{editor::SetPortal{1, 80, 3, 0}}));
  out = tool.command(*doc, Tool::rail, {1, 80}, {1, 80}, 3, true);
  EXPECT_EQ(out.label, "remove portal");
  EXPECT_EQ(out.command, (editor::Command{editor::SetPortal{1, 80, 3, 1}}));

  tool.settings().rail = TrackMode::piece;
  tool.settings().piece = 0x52;
  out = tool.command(*doc, Tool::rail, {30, 30}, {30, 30}, 2, false);
  EXPECT_EQ(out.label, "track piece");
  EXPECT_EQ(out.command, (editor::Command{editor::SetTrackPiece{30, 30, 2, 0x52}}));
  // Removing writes sprite 255 in place of the chosen 0x52, so the same command type serves both
  // directions.
  out = tool.command(*doc, Tool::rail, {30, 30}, {30, 30}, 2, true);
  EXPECT_EQ(out.label, "remove track piece");
  EXPECT_EQ(out.command, (editor::Command{editor::SetTrackPiece{30, 30, 2, 255}}));
  // A piece set beyond the sprite range through the settings is clamped; 255 places like a removal.
  tool.settings().piece = 400;
  EXPECT_EQ(tool.command(*doc, Tool::rail, {30, 30}, {30, 30}, 2, false).command,
            (editor::Command{editor::SetTrackPiece{30, 30, 2, 255}}));
  // The lower end is clamped as well: -3 becomes sprite 0.
  tool.settings().piece = -3;
  EXPECT_EQ(tool.command(*doc, Tool::rail, {30, 30}, {30, 30}, 2, false).command,
            (editor::Command{editor::SetTrackPiece{30, 30, 2, 0}}));
}

TEST(TransportToolCommand, GameRulesRefusePortalsAndPiecesButNotPortalRemoval) {
  const std::unique_ptr<Document> doc = blank();
  TransportTool tool;
  tool.settings().rail = TrackMode::portal;
  ToolCommand out = tool.command(*doc, Tool::rail, {1, 80}, {1, 80}, 3, false);
  EXPECT_FALSE(out.command.has_value());
  EXPECT_NE(out.refusal.find("format only"), std::string::npos) << out.refusal;
  // Removal passes under the same strictness that has just refused the placing, so an unwanted
  // portal can be taken away without loosening the rules.
  out = tool.command(*doc, Tool::rail, {1, 80}, {1, 80}, 3, true);
  EXPECT_EQ(out.command, (editor::Command{editor::SetPortal{1, 80, 3, 1}}));
  EXPECT_TRUE(out.refusal.empty());

  tool.settings().rail = TrackMode::piece;
  out = tool.command(*doc, Tool::rail, {30, 30}, {30, 30}, 3, false);
  EXPECT_FALSE(out.command.has_value());
  EXPECT_NE(out.refusal.find("format only"), std::string::npos) << out.refusal;

  // The preview keeps the refusal as its message, and the reason recognises it and gives it in the
  // language asked for.
  const TransportPreview& preview = tool.preview(*doc, Tool::rail, {30, 30}, {30, 30}, 3, false);
  EXPECT_FALSE(preview.ok);
  EXPECT_EQ(TransportTool::reason(preview, Lang::en, false), "Only with the strictness \"format only\".");
  EXPECT_EQ(TransportTool::reason(preview, Lang::de, false), "Nur in der Strenge \"Nur Format\".");
}

TEST(TransportToolCommand, StationModesAndOtherTools) {
  const std::unique_ptr<Document> doc = blank();
  // The line starts at (40, 40), and the station is tried at (38, 44) beside it. Without rails
  // there the dry run would find no fit, and the first check would dereference an empty optional.
  lay_rail(*doc, {40, 40}, 3, 10);
  TransportTool tool;
  tool.settings().station_type = 1;
  // Turned to the track by a dry run.
  ToolCommand out = tool.command(*doc, Tool::station, {38, 44}, {38, 44}, 3, false);
  EXPECT_EQ(out.label, "station");
  EXPECT_EQ(out.command, (editor::Command{SimCommand{*editor::auto_station_command(*doc, false, 1, {38, 44}, 3, false)}}));
  // Without turning, or where nothing fits, the pointer's own cell and type.
  tool.settings().auto_orient = false;
  out = tool.command(*doc, Tool::station, {38, 44}, {38, 44}, 3, false);
  EXPECT_EQ(out.command, (editor::Command{SimCommand{editor::station_command(false, 1, false, {38, 44}, 3)}}));
  tool.settings().auto_orient = true;
  tool.settings().station = StationMode::bus_stop;
  // Out of range on purpose: the command clamps 12 to 7, unlike turning, which wraps around. No
  // track is near (90, 90), so the pointer's own cell is used.
  tool.settings().stop_type = 12;
  out = tool.command(*doc, Tool::station, {90, 90}, {90, 90}, 3, true);
  EXPECT_EQ(out.label, "remove bus stop");
  EXPECT_EQ(out.command, (editor::Command{SimCommand{editor::station_command(true, 7, true, {90, 90}, 3)}}));

  tool.settings().station = StationMode::expand;
  // The expand mode needs a station under the pointer to name in its command. Without one there is
  // a refusal text and no command.
  out = tool.command(*doc, Tool::station, {90, 90}, {90, 90}, 3, false);
  EXPECT_FALSE(out.command.has_value());
  EXPECT_EQ(out.refusal, "no station at this cell");

  // Tools that do not belong here get a refusal text as well, so a caller can pass in whichever
  // tool is active.
  out = tool.command(*doc, Tool::select, {90, 90}, {90, 90}, 3, false);
  EXPECT_EQ(out.refusal, "not a transport tool");
  EXPECT_FALSE(out.command.has_value());
  out = tool.command(*doc, Tool::vehicle, {90, 90}, {90, 90}, 3, false);
  EXPECT_EQ(out.refusal, "not a transport tool");

  out = tool.command(*doc, Tool::demolish, {90, 90}, {90, 90}, 3, false);
  EXPECT_EQ(out.refusal, "nothing to remove");
  out = tool.command(*doc, Tool::demolish, {38, 44}, {38, 44}, 3, false);
  EXPECT_EQ(out.label, "demolish");
  // The tool hands on the strictness from its settings, and a fresh tool starts with the game
  // rules.
  EXPECT_EQ(out.command, editor::demolish_command(*doc, {38, 44}, 3, Strictness::game_rules));
}

TEST(TransportToolCommand, StageDirectionFollowsModeAndButton) {
  const std::unique_ptr<Document> doc = blank();
  lay_rail(*doc, {40, 40}, 3, 10);
  // Type 5 is a large station. A small one would be refused under the game rules before its
  // direction could be checked.
  const std::optional<sim::cmd::StationTool> large = editor::auto_station_command(*doc, false, 5, {38, 44}, 3, false);
  ASSERT_TRUE(large.has_value());
  ASSERT_TRUE(doc->execute(SimCommand{*large}).ok());

  TransportTool tool;
  struct Case {
    StationMode mode;
    bool remove;
    std::string label;
    int expand;
  };
  // The remove button turns the direction round: expanding with it held reduces, and reducing with
  // it held expands. The four cases cover both modes with both states of the button.
  for (const Case& c : {Case{StationMode::expand, false, "expand station", 1},
                        Case{StationMode::expand, true, "reduce station", 0},
                        Case{StationMode::reduce, false, "reduce station", 0},
                        Case{StationMode::reduce, true, "expand station", 1}}) {
    tool.settings().station = c.mode;
    const ToolCommand out = tool.command(*doc, Tool::station, {38, 44}, {38, 44}, 3, c.remove);
    EXPECT_EQ(out.label, c.label);
    const auto* stage = sim_part<sim::cmd::StationStage>(out.command);
    // The pointer is read below, so this has to stop the test; the refusal text then says why
    // there was no command.
    ASSERT_NE(stage, nullptr) << out.refusal;
    EXPECT_EQ(stage->expand, c.expand);
  }
}

TEST(TransportToolCommand, SmallStationKeepsItsSizeUnderGameRules) {
  const std::unique_ptr<Document> doc = blank();
  lay_rail(*doc, {40, 40}, 3, 10);
  // Type 1 makes a small station, which the game rules do not let grow or shrink.
  ASSERT_TRUE(doc->execute(SimCommand{*editor::auto_station_command(*doc, false, 1, {38, 44}, 3, false)}).ok());
  TransportTool tool;
  tool.settings().station = StationMode::expand;
  const TransportPreview& preview = tool.preview(*doc, Tool::station, {38, 44}, {38, 44}, 3, false);
  EXPECT_FALSE(preview.ok);
  // The refusal comes before a command exists. That differs from a station that may not be placed,
  // where the preview still carries the command.
  EXPECT_FALSE(preview.command.has_value());
  EXPECT_EQ(TransportTool::reason(preview, Lang::en, false),
            "Small (country) station, type 0-3: keeps its size. Only large stations (type 4-7) can be expanded or "
            "reduced.");
  // Expert mode appends the technical text.
  const std::string expert = TransportTool::reason(preview, Lang::en, true);
  // The technical text stands in square brackets behind the plain sentence, so both can be told
  // apart.
  EXPECT_NE(expert.find("[" + preview.message + "]"), std::string::npos) << expert;
}

TEST(TransportToolPreview, RefusedStationStillShowsItsFootprint) {
  const std::unique_ptr<Document> doc = blank();
  TransportTool tool;
  // Type 4 over bare land is refused, yet the preview keeps the command and the code of the
  // refusal. The command is what lets it work out the cells the building would cover.
  tool.settings().station_type = 4;
  const TransportPreview& preview = tool.preview(*doc, Tool::station, {60, 60}, {60, 60}, 3, false);
  ASSERT_FALSE(preview.ok);
  EXPECT_TRUE(preview.station);
  EXPECT_NE(preview.code, 0);
  const auto* station = sim_part<sim::cmd::StationTool>(preview.command);
  ASSERT_NE(station, nullptr);
  std::vector<render::Point> footprint;
  // The expected cells come from the previewed command itself and the document's tables, in the
  // same order. The fixed count of 10 guards against two equally empty lists.
  for (const editor::MapCell& c : editor::station_footprint(doc->network().tables, *station))
    footprint.push_back({c.x, c.y});
  EXPECT_EQ(footprint.size(), 10u);
  EXPECT_EQ(preview.cells, footprint);

  // A bus stop shows its one cell.
  tool.settings().station = StationMode::bus_stop;
  // The call returns a reference into the tool, so the values of the previous preview should not
  // be read after this point.
  const TransportPreview& stop = tool.preview(*doc, Tool::station, {60, 60}, {60, 60}, 3, false);
  ASSERT_FALSE(stop.ok);
  EXPECT_EQ(stop.cells, (std::vector<render::Point>{{60, 60}}));
  // Removing shows nothing it would not change.
  const TransportPreview& removal = tool.preview(*doc, Tool::station, {60, 60}, {60, 60}, 3, true);
  EXPECT_FALSE(removal.ok);
  EXPECT_TRUE(removal.cells.empty());
}

// The game's station tool finds no track level over bare land: the reason names the rails that
// are missing, for a train station and a bus stop (its road), in both languages.
TEST(TransportToolReason, StationOverLandWithoutRailsNamesTheMissingRails) {
  // Nothing is laid on this document, so both kinds of station fail for the same cause and give
  // the same code.
  const std::unique_ptr<Document> doc = blank();
  for (const StationMode mode : {StationMode::station, StationMode::bus_stop}) {
    TransportTool tool;
    tool.settings().station = mode;
    const TransportPreview& preview = tool.preview(*doc, Tool::station, {60, 60}, {60, 60}, 3, false);
    ASSERT_FALSE(preview.ok);
    EXPECT_EQ(preview.code, sim::transport::kStationNoLevel);
    const std::string en = TransportTool::reason(preview, Lang::en, false);
    const std::string de = TransportTool::reason(preview, Lang::de, false);
    // A search from the back that may start only at position 0 is a test for the beginning of the
    // text.
    EXPECT_EQ(en.rfind("No rails beside", 0), 0u) << en;
    // The sentence listed for code -1 in the plain-text test below contains both phrases, so one
    // text can answer for both modes.
    EXPECT_NE(en.find(mode == StationMode::bus_stop ? "a road" : "straight rails"), std::string::npos) << en;
    EXPECT_EQ(de.rfind("Keine Schienen neben", 0), 0u) << de;
    EXPECT_NE(de.find(mode == StationMode::bus_stop ? "Straße" : "gerade Schienen"), std::string::npos) << de;
  }
}

// The cache is tested with a trick: the map is changed without renewing the document's hash. If
// the old result comes back, no new dry run took place; if the result differs, one did.
TEST(TransportToolPreview, RunsTheCommandDryAndCachesByHashAndKey) {
  const std::unique_ptr<Document> doc = blank();
  TransportTool tool;
  const TransportPreview& placing = tool.preview(*doc, Tool::rail, {40, 40}, {44, 49}, 3, false);
  ASSERT_TRUE(placing.ok) << placing.message;
  EXPECT_FALSE(placing.station);
  EXPECT_EQ(placing.code, 0);
  ASSERT_TRUE(placing.command.has_value());
  // On success the message is the text of the command, not a refusal, which is why the reason
  // below has to be empty.
  EXPECT_EQ(placing.message, editor::to_string(*placing.command));
  EXPECT_FALSE(placing.cells.empty());
  EXPECT_EQ(TransportTool::reason(placing, Lang::en, true), "");

  lay_rail(*doc, {40, 40}, 3, 10);
  // Journal length and hash are taken before the dry run, so a command that was really executed
  // would show in one of them.
  const std::size_t journaled = doc->journal().entries().size();
  const std::string hash = doc->state_hash();
  const TransportPreview& first = tool.preview(*doc, Tool::rail, {40, 40}, {40, 40}, 3, true);
  ASSERT_TRUE(first.ok) << first.message;
  ASSERT_FALSE(first.cells.empty());
  // Copied by value, so the comparisons below do not depend on what later preview calls do to the
  // object behind the reference.
  const std::vector<render::Point> cells = first.cells;
  EXPECT_EQ(doc->state_hash(), hash);
  EXPECT_EQ(doc->journal().entries().size(), journaled) << "a dry run is not journaled";

  // Take the track away behind the document's back: its hash stays, so the same inputs are not
  // run again.
  ASSERT_TRUE(editor::DocumentAccess::network(*doc).map.set_track_sprite(40, 40, 3, 0xFF));
  const TransportPreview& again = tool.preview(*doc, Tool::rail, {40, 40}, {40, 40}, 3, true);
  // The same address with the same cells is the proof: a fresh dry run would have met the missing
  // track at (40, 40).
  EXPECT_EQ(&again, &first);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.cells, cells);
  // A setting the drag does not use still renews the key, and the dry run sees the missing track.
  tool.settings().slope_connect = true;
  const TransportPreview& renewed = tool.preview(*doc, Tool::rail, {40, 40}, {40, 40}, 3, true);
  // Whether the removal is now refused or just changes other cells is left open; either one shows
  // that the map was read again.
  EXPECT_TRUE(!renewed.ok || renewed.cells != cells) << renewed.message;
  // So does a changed document with the old key.
  tool.settings().slope_connect = false;
  // Setting the flag back repeats the inputs of the first call. The refresh makes the hash follow
  // the direct change to the map, and the check below confirms it before the preview relies on it.
  editor::DocumentAccess::refresh(*doc);
  ASSERT_NE(doc->state_hash(), hash);
  const TransportPreview& rehashed = tool.preview(*doc, Tool::rail, {40, 40}, {40, 40}, 3, true);
  EXPECT_TRUE(!rehashed.ok || rehashed.cells != cells) << rehashed.message;
}

// Covers the ways a refused preview gets its sentence: from a known message, from the code of the
// station tool, or from the general result when neither is known. A successful preview has no
// sentence.
TEST(TransportToolReason, PlainTextsByMessageCodeAndResult) {
  struct Case {
    TransportPreview preview;
    std::string en;
    std::string de;
  };
  // Leaves the code and the station flag at their defaults, so the message alone has to lead to
  // the text.
  const auto with_message = [](std::string message) {
    TransportPreview p;
    p.message = std::move(message);
    return p;
  };
  // The message is one the reason does not know, so the sentence has to come from the code.
  const auto station_code = [](int code) {
    TransportPreview p;
    p.station = true;
    p.code = code;
    p.message = "station_tool refused";
    p.command = editor::Command{SimCommand{sim::cmd::StationTool{}}};
    return p;
  };
  // Several messages carry coordinates, slot numbers or a command in front, such as "(3, 4) L0:".
  // The match must therefore work on a part of the text and not on the whole.
  std::vector<Case> cases = {
      {with_message("x: station 2 is small (type 1) and keeps its size; only ..."),
       tt::transport::kSmallStation.en, tt::transport::kSmallStation.de},
      {with_message("set_portal x=1: needs the strictness \"format only\""),
       "Only with the strictness \"format only\".", "Nur in der Strenge \"Nur Format\"."},
      {with_message("nothing to remove"), "nothing to remove", "nichts zu entfernen"},
      {with_message("no station at this cell"), "no station at this cell", "kein Bahnhof an dieser Zelle"},
      {with_message("(3, 4) L0: no vehicle of slots 0..49 / 52..61 there"), "No vehicle here.",
       "Hier steht kein Fahrzeug."},
      {with_message("slot 50: the editor places slots 0..49 / 52..61 (50/51: Super Project)"),
       tt::transport::kSlotNotPlaced.en, tt::transport::kSlotNotPlaced.de},
      // Any other model text is not shown as it is: a plain sentence in the language stands for it.
      {with_message("not a transport tool"), "That is not possible here.", "Das geht hier nicht."},
  };
  // The order has to follow the tool's own table, because the loop below pairs entry i here with
  // entry i there. The English sentences are written out, while the German ones are taken from the
  // table.
  const std::vector<std::pair<int, std::string>> codes = {
      {-1, "No rails beside the building: a station needs 5 straight rails beside it, a bus stop a road."},
      {-2, "A small station and a bus stop stand on the ground; above it only a large station."},
      {-3, "Below the ground only a large station."},
      {-30, "The cells below are not free."},
      {-4, "A station needs 5 straight rails beside the building; a bus stop needs a road."},
      {-5, "The rails must be straight and parallel to the platform."},
      {-6, "The building's cells are not free."},
      {-11, "Nothing to remove here."},
      {-12, "No station here."},
      {-13, "No bus stop here."},
      {-21, "The platform cells are not free."},
      {-23, "The station is already at its largest."},
      {-24, "The station is already at its smallest."},
  };
  // Has to stop the test: with fewer entries in the table the loop would read past its end.
  ASSERT_EQ(std::size(tt::transport::kStationCodes), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    cases.push_back({station_code(codes[i].first), codes[i].second, tt::transport::kStationCodes[i].text.de});
  }
  // A code the table does not know, and a code outside the station tool: the result's plain text.
  TransportPreview unknown = station_code(-99);
  // The result is set by hand, since the fallback takes its sentence from there. For -99 that is
  // the plain text for an occupied cell.
  unknown.result = editor::refuse(editor::Refusal::occupied, "occupied");
  cases.push_back({unknown, plain_refusal(unknown.result, Lang::en), plain_refusal(unknown.result, Lang::de)});
  // Code -4 has its own sentence in the station table, but with the station flag off it must not
  // be used: other commands may give the same number a different meaning.
  TransportPreview rail = station_code(-4);
  rail.station = false;
  rail.result = unknown.result;
  cases.push_back({rail, plain_refusal(rail.result, Lang::en), plain_refusal(rail.result, Lang::de)});

  for (const Case& c : cases) {
    EXPECT_EQ(TransportTool::reason(c.preview, Lang::en, false), c.en) << c.preview.message << " " << c.preview.code;
    EXPECT_EQ(TransportTool::reason(c.preview, Lang::de, false), c.de) << c.preview.message << " " << c.preview.code;
  }
  // The expected fallback texts come from the same function the tool uses, so this makes sure that
  // two empty strings were not compared.
  EXPECT_FALSE(plain_refusal(unknown.result, Lang::en).empty());
  EXPECT_EQ(TransportTool::reason(station_code(-12), Lang::en, true), "No station here. [station_tool refused]");
  TransportPreview ok = station_code(-12);
  // Success wins over the code: even with -12 set and expert mode on, the text stays empty.
  ok.ok = true;
  EXPECT_EQ(TransportTool::reason(ok, Lang::en, true), "");
}

TEST(TransportToolRecords, LabelReadsTableIndexNameCellAndLevel) {
  // Four records of 48 bytes. Bytes 0, 1 and 2 hold x, y and the level, and the name starts at
  // byte 16.
  sim::transport::StopTable table(4, 48);
  table.set_byte(3, 0, 12);
  table.set_byte(3, 1, 40);
  table.set_byte(3, 2, 0);
  const std::string nord = "NORD";
  // NORD fills bytes 16 to 19 and byte 20 stays zero, so the X written to byte 21 must not show up
  // in the label.
  for (std::size_t i = 0; i < nord.size(); ++i) table.set_byte(3, 16 + i, static_cast<std::uint8_t>(nord[i]));
  table.set_byte(3, 21, 'X');  // behind the zero byte that ends the name
  EXPECT_EQ(record_label(table, 3, false), "AS 3: NORD (12, 40) L0");
  table.set_byte(1, 0, 7);
  table.set_byte(1, 1, 9);
  table.set_byte(1, 2, 11);
  EXPECT_EQ(record_label(table, 1, true), "SB 1:  (7, 9) L11") << "an unnamed record keeps both blanks";
  EXPECT_EQ(record_name(table, 3), "NORD");
  // Four records have the indices 0 to 3. Index 4 is one too far and gives an empty name, not a
  // read behind the table.
  EXPECT_EQ(record_name(table, 4), "");
}

// The panel of one tool with its last returned command.
struct TransportPanel {
  // The callback keeps a pointer to this object, so a panel has to stay where it was built and
  // must not be copied or moved.
  TransportPanel(const Document* doc, Tool which, bool expert, Lang lang = Lang::en)
      : driver([this, doc, which, expert, lang] {
          // Only a returned command is stored. A click may take more than one frame, and the
          // frames without a command must not wipe out the one that had it.
          if (std::optional<editor::Command> c = tool.ui_panel(which, lang, doc, nullptr, expert)) out = std::move(c);
        }) {}

  std::optional<editor::Command> press(const std::string& label) {
    // Cleared first, so a press that gives no command cannot return the one from an earlier press.
    out.reset();
    EXPECT_TRUE(driver.click(label)) << label;
    return out;
  }

  TransportTool tool;
  std::optional<editor::Command> out;
  // Declared last, so the tool and the stored command exist before the driver and are destroyed
  // after it; its callback uses both.
  testkit::PanelDriver driver;
};

TEST(TransportToolPanel, TrackModesRawRowsOnlyInExpertModeUnderFormatOnly) {
  const std::unique_ptr<Document> doc = blank();
  TransportPanel simple(doc.get(), Tool::road, false);
  EXPECT_FALSE(simple.driver.locate("Map-edge portal").has_value());
  EXPECT_FALSE(simple.driver.locate("Strictness").has_value());
  EXPECT_FALSE(simple.driver.locate("Monorail").has_value()) << "the road tool has no monorail";
  EXPECT_FALSE(simple.driver.locate("Repair AP/PB records").has_value());
  // A mode button changes the settings and returns no command, since nothing on the map is to
  // change yet.
  EXPECT_EQ(simple.press("Bridge"), std::nullopt);
  EXPECT_EQ(simple.tool.settings().road, TrackMode::bridge);

  TransportPanel expert(doc.get(), Tool::rail, true);
  EXPECT_TRUE(expert.driver.locate("Monorail").has_value());
  // The button is drawn and takes the click, but it is disabled, so the mode has to stay at track
  // until the strictness is loosened below.
  EXPECT_EQ(expert.press("Map-edge portal"), std::nullopt);
  EXPECT_EQ(expert.tool.settings().rail, TrackMode::track) << "disabled under the game rules";
  expert.press("Format only");
  EXPECT_EQ(expert.tool.settings().strictness, Strictness::format_only);
  expert.press("Map-edge portal");
  EXPECT_EQ(expert.tool.settings().rail, TrackMode::portal);
  // The panel hands this command back and leaves the running to its caller; the document stays as
  // it is.
  EXPECT_EQ(expert.press("Repair AP/PB records"), (editor::Command{editor::RepairJunctions{}}));
  expert.press("Slope");
  EXPECT_EQ(expert.tool.settings().rail, TrackMode::slope);
  expert.press("Auto-connect ramp (extra)");
  EXPECT_TRUE(expert.tool.settings().slope_connect);

  // Without a document the panel still draws, but leaves out the button that would need one.
  TransportPanel no_map(nullptr, Tool::rail, true);
  EXPECT_FALSE(no_map.driver.locate("Repair AP/PB records").has_value());
  TransportPanel german(doc.get(), Tool::station, false, Lang::de);
  german.press("Bushaltestelle");
  EXPECT_EQ(german.tool.settings().station, StationMode::bus_stop);
  german.press("Nach dem Gleis ausrichten");
  EXPECT_FALSE(german.tool.settings().auto_orient);
  TransportPanel other(doc.get(), Tool::vehicle, true);
  // Drawn once by hand, because no click is made here.
  other.driver.frame();
  EXPECT_FALSE(other.driver.locate("Format only").has_value()) << "other tools draw nothing";
}

TEST(TransportToolPanel, PieceFieldStopsBelowTheRemovalSprite) {
  const std::unique_ptr<Document> doc = blank();
  TransportPanel panel(doc.get(), Tool::rail, true);
  panel.tool.settings().strictness = Strictness::format_only;
  panel.tool.settings().rail = TrackMode::piece;
  panel.tool.settings().piece = 255;
  // Through the settings a piece of 255 places like a removal; the panel never offers it.
  EXPECT_EQ(panel.tool.command(*doc, Tool::rail, {30, 30}, {30, 30}, 3, false).command,
            (editor::Command{editor::SetTrackPiece{30, 30, 3, 255}}));
  // Drawing one frame is enough to bring the value into the range 0 to 254; nobody has to touch
  // the field.
  panel.driver.frame();
  EXPECT_EQ(panel.tool.settings().piece, 254);
  EXPECT_TRUE(panel.driver.locate("Track piece (hex)").has_value());
  // The lower end works in the same way: -7 becomes 0.
  panel.tool.settings().piece = -7;
  panel.driver.frame();
  EXPECT_EQ(panel.tool.settings().piece, 0);
}

// Two lines of rail carry one small and one large station, so the list can be tried with a record
// that may change its size and one that may not.
TEST(TransportToolPanel, RecordListRenameAndStages) {
  const std::unique_ptr<Document> doc = blank();
  lay_rail(*doc, {40, 40}, 3, 10);
  lay_rail(*doc, {80, 40}, 3, 10);
  ASSERT_TRUE(doc->execute(SimCommand{*editor::auto_station_command(*doc, false, 1, {38, 44}, 3, false)}).ok());
  // The order of the two commands decides the records: the small station of type 1 gets record 0
  // and the large one of type 5 gets record 1. The list positions below rely on that.
  ASSERT_TRUE(doc->execute(SimCommand{*editor::auto_station_command(*doc, false, 5, {78, 44}, 3, false)}).ok());
  sim::transport::Network& net = editor::DocumentAccess::network(*doc);
  ASSERT_TRUE(net.stations.active(0) && net.stations.active(1));
  ASSERT_FALSE(net.stations.active(2));
  const std::string nord = "NORD";
  // Writes the full 16 bytes of the name, with zeros behind NORD, so nothing of an earlier name is
  // left over.
  for (std::size_t i = 0; i < 16; ++i)
    net.stations.set_byte(1, 16 + i, i < nord.size() ? static_cast<std::uint8_t>(nord[i]) : 0);
  // A record behind the first free one holds data: the list ends before it.
  net.stations.set_byte(3, 0, 90);
  // The bytes were written past the document, so it has to be brought up to date before the panel
  // reads it.
  editor::DocumentAccess::refresh(*doc);

  TransportPanel panel(doc.get(), Tool::station, false);
  EXPECT_FALSE(panel.driver.locate("Rename").has_value()) << "no record chosen";
  // ImGui does not draw the part of a label from ## on, so this box is found by its identifier and
  // not by a visible text.
  ASSERT_TRUE(panel.driver.click("##records"));
  EXPECT_EQ(panel.driver.popup_items(), 2);
  ASSERT_TRUE(panel.driver.click_popup_item(1));
  // The name field is filled from the chosen record, so pressing the button without typing gives
  // back the stored name.
  EXPECT_EQ(panel.press("Rename"), (editor::Command{editor::SetStopName{0, 1, "NORD"}}));
  // Read from the record itself, because the station tool and not this test picked the level.
  const int level = net.stations.level(1);
  EXPECT_EQ(panel.press("Expand##stage"), (editor::Command{SimCommand{sim::cmd::StationStage{1, 1, level}}}));
  EXPECT_EQ(panel.press("Reduce##stage"), (editor::Command{SimCommand{sim::cmd::StationStage{1, 0, level}}}));

  // The small station keeps its size under the game rules; format only may reduce it.
  ASSERT_TRUE(panel.driver.click("##records"));
  ASSERT_TRUE(panel.driver.click_popup_item(0));
  // Choosing another record has to refill the name field; otherwise record 0 would be offered the
  // text left over from record 1.
  EXPECT_EQ(panel.press("Rename"), (editor::Command{editor::SetStopName{0, 0, record_name(net.stations, 0)}}));
  EXPECT_EQ(panel.press("Expand##stage"), std::nullopt);
  EXPECT_EQ(panel.press("Reduce##stage"), std::nullopt);
  panel.tool.settings().strictness = Strictness::format_only;
  // The looser strictness opens one direction only: a small station may shrink, but there is still
  // no command to expand it.
  EXPECT_EQ(panel.press("Expand##stage"), std::nullopt);
  EXPECT_EQ(panel.press("Reduce##stage"), (editor::Command{SimCommand{sim::cmd::StationStage{0, 0, net.stations.level(0)}}}));
}

}  // namespace
}  // namespace vlk::editor_ui
