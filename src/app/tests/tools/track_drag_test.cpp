#include <vlk/app/tools/track_tools.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/texts/keymap.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/message.hpp>

#include "track_kit.hpp"

namespace vlk::app::tools {
namespace {

using sim::cmd::Reason;
using sim::cmd::TrackDrag;
using track_kit::of_kind;
using track_kit::result;
using track_kit::Rig;

struct Fresh {
  Fresh() { reset(); }
  ~Fresh() { reset(); }
  static void reset() {
    reset_track_tool_memory();
    reset_tool_modes();
  }
};

TrackToolWindow& as_track(const std::unique_ptr<GameWindow>& w) { return dynamic_cast<TrackToolWindow&>(*w); }

// The mouse over the map: a press at a cell reaches the tool as code 160 (the desktop's poll took
// the button's press), the release and every move at the tool's next poll.
void press(Rig& rig, GameWindow& w, ScreenCell c) {
  rig.input().set_position(track_kit::cell_point(rig.ctx, c));
  rig.input().mouse_button(ui::Button::left, true);
  rig.input().clear_presses();
  w.on_event(rig.ctx, 160);
}
void release(Rig& rig, GameWindow& w) {
  rig.input().mouse_button(ui::Button::left, false);
  w.on_poll(rig.ctx);
}
void move(Rig& rig, GameWindow& w, ScreenCell c) {
  rig.input().set_position(track_kit::cell_point(rig.ctx, c));
  w.on_poll(rig.ctx);
}

// Every track drag is accepted at level 3 for 700.
sim::cmd::Result accept_all(const sim::cmd::Command&) { return result(Reason::none, 3, 700); }

TEST(TrackDrag, PressAndReleaseOnOneCellThenPressOnAnotherBuildsBetweenThem) {
  const Fresh fresh;
  Rig rig;
  rig.ctx.answer = accept_all;
  auto w = rig.open("tool_rail");
  TrackToolWindow& tool = as_track(w);
  const ScreenCell a{12, 30};
  const ScreenCell b = step(a, 5, 4);
  press(rig, *w, a);
  release(rig, *w);
  ASSERT_EQ(tool.drag_start(), a);
  EXPECT_TRUE(tool.released());
  move(rig, *w, step(a, 5, 2));
  EXPECT_TRUE(rig.ctx.issued.empty());
  EXPECT_FALSE(tool.lines().empty());
  press(rig, *w, b);
  release(rig, *w);
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  const TrackDrag& built = std::get<TrackDrag>(rig.ctx.issued[0]);
  EXPECT_EQ(built.x, a.x);
  EXPECT_EQ(built.ys, a.ys);
  EXPECT_EQ(built.dir, 5);
  EXPECT_EQ(built.steps, 4);
  EXPECT_FALSE(tool.drag_start());
  // A press and a release on another cell build at once.
  press(rig, *w, b);
  move(rig, *w, step(b, 3, 2));
  release(rig, *w);
  ASSERT_EQ(rig.ctx.issued.size(), 2u);
  EXPECT_EQ(std::get<TrackDrag>(rig.ctx.issued[1]).dir, 3);
  EXPECT_EQ(std::get<TrackDrag>(rig.ctx.issued[1]).steps, 2);
}

TEST(TrackDrag, DragEndingOnItsStartBuildsNothingWithRailButIssuesWithTunnelOrRemoving) {
  struct Case {
    const char* row;
    bool remove;
    bool issues;
  };
  for (const Case c :
       {Case{"tool_rail", false, false}, Case{"tool_road", false, false}, Case{"tool_tunnel", false, true},
        Case{"tool_rail", true, true}, Case{"tool_monorail", true, true}}) {
    const Fresh fresh;
    Rig rig;
    rig.ctx.settings->level = 5;
    rig.ctx.answer = accept_all;
    const test::AppLogLevel level("debug");
    const testing::LogCapture log;
    auto w = rig.open(c.row);
    TrackToolWindow& tool = as_track(w);
    if (c.remove) w->on_event(rig.ctx, 1001);
    const ScreenCell a{12, 30};
    press(rig, *w, a);
    release(rig, *w);
    press(rig, *w, a);
    release(rig, *w);
    EXPECT_FALSE(tool.drag_start()) << c.row;
    if (!c.issues) {
      EXPECT_TRUE(rig.ctx.issued.empty()) << c.row;
      EXPECT_EQ(log.count(fmt::format("track tool {}: drag ended on its start cell; nothing to build", tool.tool())),
                1u)
          << c.row;
      continue;
    }
    ASSERT_EQ(rig.ctx.issued.size(), 1u) << c.row;
    const TrackDrag& built = std::get<TrackDrag>(rig.ctx.issued[0]);
    EXPECT_EQ(built.dir, -1) << c.row;
    EXPECT_EQ(built.steps, 0) << c.row;
    EXPECT_EQ(built.remove, c.remove ? 1 : 0) << c.row;
  }
}

TEST(TrackDrag, UnaffordableDragStillShowsLinePriceAndGhost) {
  const Fresh fresh;
  for (const char* row : {"tool_rail", "tool_tunnel"}) {
    Rig rig;
    rig.ctx.settings->level = 5;
    rig.ctx.answer = [](const sim::cmd::Command&) { return result(Reason::cannot_afford, 3, 98765); };
    auto w = rig.open(row);
    TrackToolWindow& tool = as_track(w);
    const ScreenCell a{12, 30};
    press(rig, *w, a);
    move(rig, *w, step(a, 3, 4));
    ASSERT_TRUE(tool.drag_start()) << row;
    const TrackDrag drag = tool.drag_command(a, step(a, 3, 4), false);
    ASSERT_FALSE(rig.ctx.ghosted.empty()) << row;
    EXPECT_EQ(rig.ctx.ghosted.back(), sim::cmd::Command{drag}) << row;
    // The price fills 11 digit cells ending at x 108 of the price row: drawing it again changes
    // nothing, while a dash there would.
    const std::vector<std::uint8_t> shown = rig.screen.pixels();
    tool.show_price(rig.ctx, 98765, 11, std::nullopt);
    EXPECT_EQ(rig.screen.pixels(), shown) << row;
    tool.show_price_dash(rig.ctx, 108, 11);
    EXPECT_NE(rig.screen.pixels(), shown) << row;
    if (std::string(row) == "tool_rail") {
      EXPECT_EQ(tool.lines(), tool.drag_line_pixels(rig.ctx, a, step(a, 3, 4), 3, false));
      EXPECT_FALSE(tool.lines().empty());
    } else {
      EXPECT_TRUE(tool.lines().empty());  // the tunnel's line needs the network
    }
  }
}

TEST(TrackDragHover, ModernTunnelAndBridgeStartAtTheFirstAcceptedOrientation) {
  struct Case {
    const char* row;
    std::int32_t accepted;  // the one direction the game accepts; -1: none
    std::int32_t hover;
    std::size_t checks;
  };
  for (const Case c : {Case{"tool_tunnel", 7, 7, 4}, Case{"tool_tunnel", 3, 3, 3}, Case{"tool_tunnel", -1, 1, 4},
                       Case{"tool_bridge", 4, 4, 8}, Case{"tool_bridge", 6, 6, 4}, Case{"tool_bridge", -1, 1, 8}}) {
    const Fresh fresh;
    Rig rig;
    rig.ctx.modern = true;
    rig.ctx.settings->level = 5;
    const std::int32_t accepted = c.accepted;
    rig.ctx.answer = [accepted](const sim::cmd::Command& cmd) {
      const auto* d = std::get_if<TrackDrag>(&cmd);
      return result(d != nullptr && d->dir == accepted ? Reason::none : Reason::start_refused);
    };
    auto w = rig.open(c.row);
    TrackToolWindow& tool = as_track(w);
    const ScreenCell cell = *tool.cursor_cell();
    rig.ctx.checked.clear();
    EXPECT_EQ(tool.hover_dir(rig.ctx, cell), c.hover) << c.row << " " << c.accepted;
    EXPECT_EQ(rig.ctx.checked.size(), c.checks) << c.row << " " << c.accepted;
    // The start ghost shows that orientation.
    rig.ctx.ghosted.clear();
    tool.on_cursor(rig.ctx, cell);
    ASSERT_FALSE(rig.ctx.ghosted.empty());
    EXPECT_EQ(std::get<TrackDrag>(rig.ctx.ghosted.back()).dir, c.hover) << c.row;
  }
  // The Classic presentation keeps the remembered direction and asks nothing.
  const Fresh fresh;
  Rig rig;
  auto w = rig.open("tool_bridge");
  TrackToolWindow& tool = as_track(w);
  rig.ctx.checked.clear();
  EXPECT_EQ(tool.hover_dir(rig.ctx, *tool.cursor_cell()), 1);
  EXPECT_TRUE(rig.ctx.checked.empty());
}

TEST(TrackDragHover, VariantKeyTurnsTheTunnelBetweenTheAxesAndTheRailBridgeThroughAll) {
  const auto key = static_cast<std::uint16_t>(std::tolower(key_char(KeyAction::tool_variant)));
  const auto back = static_cast<std::uint16_t>(std::toupper(key));
  struct Case {
    const char* row;
    std::vector<std::uint16_t> keys;
    std::vector<int> axes;
  };
  const Case cases[] = {
      {"tool_tunnel", {key, key, back}, {3, 1, 3}},
      {"tool_bridge", {key, key, key, key, back}, {2, 3, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    const Fresh fresh;
    Rig rig;
    rig.ctx.modern = true;
    rig.ctx.settings->level = 5;
    rig.ctx.answer = accept_all;
    auto w = rig.open(c.row);
    TrackToolWindow& tool = as_track(w);
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      w->on_event(rig.ctx, c.keys[k]);
      ASSERT_TRUE(tool.preview_axis()) << c.row << " " << k;
      EXPECT_EQ(*tool.preview_axis(), c.axes[k]) << c.row << " " << k;
      EXPECT_EQ(tool.hover_dir(rig.ctx, *tool.cursor_cell()), c.axes[k]) << c.row << " " << k;
    }
    // The next drag from that cell keeps the chosen axis.
    const ScreenCell a = *tool.cursor_cell();
    tool.on_press(rig.ctx, a);
    const sim::cmd::TrackDrag d = tool.drag_command(a, step(a, (c.axes.back() + 4) % 8, 3), true);
    EXPECT_EQ(d.dir % 4, c.axes.back()) << c.row;
    // Moving off the cell drops the axis.
    tool.on_event(rig.ctx, 1001);
    tool.on_cursor(rig.ctx, step(a, 6, 2));
    EXPECT_FALSE(tool.preview_axis()) << c.row;
  }
}

TEST(TrackDragCommit, TunnelAboveGroundIsRefusedUnlessTunnelsAreFlexible) {
  const Fresh fresh;
  for (const bool flexible : {false, true}) {
    Rig rig;
    track_kit::Game game;
    game.net.rules.modern_construction = true;
    game.net.rules.tweak.flexible_tunnels = flexible;
    rig.ctx.game = &game;
    rig.ctx.settings->level = 12;
    rig.ctx.answer = accept_all;
    rig.ctx.issue_result = result(Reason::none, 3, 700);
    auto w = rig.open("tool_tunnel");
    const ScreenCell a{12, 30};
    press(rig, *w, a);
    move(rig, *w, step(a, 5, 3));
    release(rig, *w);
    if (!flexible) {
      EXPECT_TRUE(rig.ctx.issued.empty());
      EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{20, 57}}));
    } else {
      EXPECT_EQ(of_kind<TrackDrag>(rig.ctx.issued).size(), 1u);
      EXPECT_EQ(std::count(rig.ctx.messages.begin(), rig.ctx.messages.end(), std::pair{20, 57}), 0);
    }
  }
}

TEST(TrackDragCommit, RefusedMonorailAndBridgeStartsAreExplainedInOwnWords) {
  struct Case {
    const char* row;
    int dialogue;
    bool any_platform;
    bool modern;
    std::optional<Text> own;  // none: the game's own message is shown by the build
    bool as_speaker;
  };
  const Case cases[] = {
      {"tool_monorail", 78, false, true, Text::monorail_start, true},
      {"tool_monorail", 79, false, true, Text::monorail_start, true},
      {"tool_monorail", 78, true, true, Text::monorail_start_any, true},
      {"tool_monorail", 80, false, true, std::nullopt, false},
      {"tool_monorail", 78, false, false, std::nullopt, false},
      {"tool_bridge", 78, false, true, Text::bridge_start, false},
      {"tool_bridge", 79, false, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const Fresh fresh;
    Rig rig;
    track_kit::Game game;
    game.net.rules.modern_construction = true;
    game.net.rules.tweak.monorail_any_platform = c.any_platform;
    rig.ctx.game = &game;
    rig.ctx.modern = c.modern;
    rig.ctx.settings->level = 5;
    const int dialogue = c.dialogue;
    rig.ctx.answer = [dialogue](const sim::cmd::Command&) {
      sim::cmd::Result r = result(Reason::start_refused);
      r.message_a = 20;
      r.message_b = dialogue;
      return r;
    };
    auto w = rig.open(c.row);
    const ScreenCell a{12, 30};
    press(rig, *w, a);
    move(rig, *w, step(a, 5, 3));
    release(rig, *w);
    const std::string what = std::string(c.row) + " " + std::to_string(c.dialogue);
    if (!c.own) {
      EXPECT_EQ(of_kind<TrackDrag>(rig.ctx.issued).size(), 1u) << what;
      EXPECT_TRUE(rig.ctx.spoken.empty()) << what;
      EXPECT_TRUE(rig.ctx.own_messages.empty()) << what;
      continue;
    }
    // The drag still goes to the game, which refuses it; its message gives way to the own words.
    EXPECT_EQ(of_kind<TrackDrag>(rig.ctx.issued).size(), 1u) << what;
    EXPECT_TRUE(rig.ctx.messages.empty()) << what;
    const std::string said = text(*c.own, rig.ctx.language());
    if (c.as_speaker) {
      EXPECT_EQ(rig.ctx.spoken, (std::vector<std::pair<int, std::string>>{{20, said}})) << what;
    } else {
      EXPECT_EQ(rig.ctx.own_messages, std::vector<std::string>{said}) << what;
    }
  }
}

TEST(TrackDragCommit, MessageOfTheResultNotesTheDragsSiteFirst) {
  const Fresh fresh;
  Rig rig;
  rig.ctx.settings->level = 5;
  rig.ctx.answer = accept_all;
  rig.ctx.issue_result = result(Reason::cannot_afford, 3, 700);
  rig.ctx.issue_result.message_a = 20;
  rig.ctx.issue_result.message_b = 12;
  auto w = rig.open("tool_rail");
  const ScreenCell a{12, 30};
  press(rig, *w, a);
  move(rig, *w, step(a, 5, 3));
  release(rig, *w);
  ASSERT_EQ(rig.ctx.issued.size(), 1u);
  EXPECT_EQ(rig.ctx.sites.size(), 1u);
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{20, 12}}));
}

// A drag refused without a message of the original (over houses, say): the Modern interface says
// that nothing can be built there, Classic stays silent; a refusal with nothing to build gives no
// such message.
TEST(TrackDragCommit, RefusalWithoutAMessageIsToldInModern) {
  const struct {
    bool modern;
    Reason reason;
    bool told;
  } cases[] = {
      {true, Reason::position_refused, true}, {true, Reason::start_refused, true},
      {false, Reason::position_refused, false}, {true, Reason::no_effect, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.modern << " " << sim::cmd::reason_name(c.reason));
    const Fresh fresh;
    Rig rig;
    rig.ctx.modern = c.modern;
    rig.ctx.settings->level = 5;
    rig.ctx.answer = accept_all;
    rig.ctx.issue_result = result(c.reason, 3, 0);
    auto w = rig.open("tool_rail");
    const ScreenCell a{12, 30};
    press(rig, *w, a);
    move(rig, *w, step(a, 5, 3));
    release(rig, *w);
    ASSERT_EQ(rig.ctx.issued.size(), 1u);
    EXPECT_TRUE(rig.ctx.messages.empty());
    EXPECT_EQ(rig.ctx.own_messages, c.told ? std::vector<std::string>{text(Text::ghost_refused, rig.ctx.language())}
                                           : std::vector<std::string>{});
  }
}

// A rail drag straight across the screen (direction 6) over empty cells runs where the tool has no
// track piece: the Modern interface shows no line and no price while dragging and, on release,
// says why; the drag it issues lays and books nothing. A drag along an axis, one that meets track
// already there (which it may join), and Classic are not explained.
TEST(TrackDragCommit, DirectionWithoutATrackPieceShowsNoPriceAndIsExplained) {
  const struct {
    bool modern;
    int dir;
    bool over_track;
    bool told;
  } cases[] = {{true, 6, false, true},
               {true, 2, false, true},
               {true, 5, false, false},
               {true, 6, true, false},
               {false, 6, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "modern " << c.modern << " dir " << c.dir << " over track " << c.over_track);
    const Fresh fresh;
    Rig rig;
    track_kit::Game game;
    rig.ctx.game = &game;
    rig.ctx.modern = c.modern;
    const testing::LogCapture log;
    auto w = rig.open("tool_rail");
    TrackToolWindow& tool = as_track(w);
    const ScreenCell a{12, 30};
    const ScreenCell b = step(a, c.dir, 4);
    const TrackDrag drag = tool.drag_command(a, b, c.modern);
    ASSERT_EQ(drag.dir, c.dir);
    const sim::cmd::Result checked = rig.ctx.check(drag);
    ASSERT_EQ(checked.reason, Reason::none);
    ASSERT_GT(checked.price, 0);
    ASSERT_GE(checked.index, 0);
    if (c.over_track) {
      const ScreenCell m = step(a, c.dir, 2);
      ASSERT_TRUE(game.net.map.set_track_sprite(m.x, m.ys + 2 * checked.index, checked.index,
                                                sim::fixtures::sprite::kRailStraight));
    }
    press(rig, *w, a);
    move(rig, *w, b);
    // The price box holds the dash, not the price, exactly when nothing would be laid.
    const std::vector<std::uint8_t> shown = rig.screen.pixels();
    tool.show_price_dash(rig.ctx, 108, 11);
    EXPECT_EQ(rig.screen.pixels() == shown, c.told);
    tool.show_price(rig.ctx, checked.price, 11, std::nullopt);
    EXPECT_EQ(rig.screen.pixels() == shown, !c.told);
    EXPECT_EQ(tool.lines().empty(), c.told);
    const sim::transport::MapLayers map_before = game.net.map;
    release(rig, *w);
    EXPECT_EQ(of_kind<TrackDrag>(rig.ctx.issued).size(), 1u);
    if (c.told) {
      EXPECT_TRUE(game.net.map == map_before) << "nothing laid";
      EXPECT_EQ(game.state.cash, 100'000'000) << "nothing booked";
    }
    const std::string why =
        text(Text::ghost_refused, rig.ctx.language()) + " " + text(Text::track_no_piece, rig.ctx.language());
    EXPECT_EQ(rig.ctx.own_messages, c.told ? std::vector<std::string>{why} : std::vector<std::string>{});
    const std::string line =
        fmt::format("track tool 0: no track piece runs in direction {}; nothing laid, explained", c.dir);
    EXPECT_EQ(log.count(line), c.told ? 1u : 0u);
    for (const Language language : {Language::de, Language::en}) {
      const std::string said = text(Text::ghost_refused, language) + " " + text(Text::track_no_piece, language);
      EXPECT_TRUE(ui::message_text_fits(said)) << language_code(language);
    }
  }
}

// A drag that the tool refuses in its own words sets the tool variant back as a laid drag does,
// so that a station expansion after it prices its land along 5 x 1 and not along the 1 x 5 that a
// station type or a slope variant left: a rail drag in a direction without a track piece, a
// monorail and a bridge start off a platform, and for comparison a laid drag.
TEST(TrackDragCommit, RefusedDragSetsTheToolVariantBackAsALaidDrag) {
  struct Case {
    const char* row;
    int dir;
    bool explained;
  };
  const Case cases[] = {{"tool_rail", 6, true}, {"tool_monorail", 5, true}, {"tool_bridge", 5, true},
                        {"tool_rail", 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << " dir " << c.dir);
    const Fresh fresh;
    Rig rig;
    track_kit::Game game;
    game.net.rules.modern_construction = true;
    game.net.tool_variant = 2;  // the other axis: land priced 1 x 5
    rig.ctx.game = &game;
    rig.ctx.modern = true;
    rig.ctx.settings->level = 5;
    auto w = rig.open(c.row);
    const ScreenCell a{12, 30};
    press(rig, *w, a);
    move(rig, *w, step(a, c.dir, 3));
    release(rig, *w);
    EXPECT_EQ(of_kind<TrackDrag>(rig.ctx.issued).size(), 1u);
    EXPECT_EQ(rig.ctx.spoken.size() + rig.ctx.own_messages.size(), c.explained ? 1u : 0u) << "told in own words";
    EXPECT_EQ(game.net.tool_variant, 0) << "variant 0: a station expansion prices its land along 5 x 1";
  }
}

}  // namespace
}  // namespace vlk::app::tools
