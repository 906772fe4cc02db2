/*
 * Pins down what a window context answers when a window asks it something no game or screen
 * supplies: null pointers, empty lists, settings that are off and refused commands. Most tests
 * call a bare context directly. Where a default is built on another virtual method, a local
 * subclass overrides that one method and records calls or feeds in a value, so the inherited code
 * in between is what runs. The last test covers the value type that map previews are returned in.
 */
#include <vlk/app/windows/window_context.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Rect;

TEST(WindowContext, WithoutGameRefusesAndAnswersEmpty) {
  test::BareContext ctx;
  const sim::cmd::Command command = sim::cmd::BankOpen{};
  const sim::cmd::Result refused = ctx.check(command);
  EXPECT_EQ(refused.reason, sim::cmd::Reason::unavailable);
  EXPECT_EQ(refused.index, -1);
  EXPECT_EQ(refused, refusal_result());
  EXPECT_EQ(refused.message_a + refused.message_b + refused.code + refused.amount + refused.price, 0);
  EXPECT_FALSE(refused.news);
  EXPECT_TRUE(ctx.issued.empty());  // checking never issues

  EXPECT_EQ(ctx.network(), nullptr);
  EXPECT_EQ(ctx.game_state(), nullptr);
  EXPECT_EQ(ctx.city_model(), nullptr);
  EXPECT_EQ(ctx.game_tables(), nullptr);
  EXPECT_EQ(ctx.screen_palette(), nullptr);
  EXPECT_EQ(ctx.audio(), nullptr);
  EXPECT_EQ(ctx.system(), nullptr);
  EXPECT_EQ(ctx.scenario(), 0U);
  EXPECT_EQ(ctx.exe_text(0x52D3), "");

  EXPECT_EQ(ctx.map_view_rect(), (Rect{32, 16, 448, 432}));
  // Indices outside the split panels, such as -1 and 7, get the full screen width too, so a caller
  // need not check the view number first.
  for (const int view : {-1, 0, 1, 2, 7}) EXPECT_EQ(ctx.panel_right_edge(view), 640) << view;
  const render::Magnifier magnifier = ctx.map_magnifier();
  EXPECT_EQ(magnifier.factor, 1);
  EXPECT_EQ(magnifier.view, Rect{});
  EXPECT_EQ(ctx.bottom_bar_origin(), Point{});
  EXPECT_EQ(ctx.dialog_origin(), Point{});
  EXPECT_TRUE(ctx.ui_overlay_rects().empty());
  EXPECT_TRUE(ctx.map_pick_rects().empty());
  EXPECT_FALSE(ctx.map_viewport().has_value());
  EXPECT_FALSE(ctx.map_view_settings(0).has_value());
  EXPECT_FALSE(ctx.split_panel(1).has_value());
  EXPECT_EQ(ctx.panel_window(), 0);
  EXPECT_EQ(ctx.pick_window(), 0);
  EXPECT_EQ(ctx.menu_right(), 0);
  EXPECT_EQ(ctx.overlay_kind(), render::OverlayKind::none);
  EXPECT_EQ(ctx.fast_forward_label(), "");
  EXPECT_FALSE(ctx.tool_panel_accepts(502));
  EXPECT_FALSE(ctx.preview_map(command, false, Rect{0, 0, 640, 480}).has_value());
  EXPECT_FALSE(ctx.preview_network([](sim::transport::Network&) {}, Rect{0, 0, 640, 480}).has_value());
  EXPECT_FALSE(ctx.reservation_preview(Rect{0, 0, 640, 480}).has_value());
  render::Framebuffer8 fb{{8, 8}, 3};
  EXPECT_FALSE(ctx.render_map(fb, render::MapViewport{}, render::MapViewState{}));
  // Both calls get the same list, so one emptiness check at the end covers the two.
  WindowContext::TableList tables;
  ctx.menu_tables(tables);
  ctx.panel_tables(tables);
  EXPECT_TRUE(tables.empty());

  const VehicleTexts& texts = ctx.vehicle_texts();
  EXPECT_EQ(texts, VehicleTexts{});
  EXPECT_FALSE(texts.loaded());
  // The second context is a temporary that dies with this statement, so the shared texts must not
  // live inside a context.
  EXPECT_EQ(&texts, &test::BareContext{}.vehicle_texts());  // one shared instance

  // Window 93 has no language of its own here, so the answer follows the context's language.
  ctx.lang = Language::de;
  EXPECT_EQ(ctx.window_language(93), Language::de);
  EXPECT_EQ(ctx.drive_serial(), test::BareContext{}.drive_serial());
  EXPECT_EQ(ctx.export_dir(), std::filesystem::current_path());
}

TEST(WindowContext, EverySettingIsOffByDefault) {
  test::BareContext ctx;
  // The lambdas hold ctx by reference and run only in the loop below, so ctx must outlive the
  // list. The names serve the failure message. A new setting is covered only once it gets a row
  // here.
  const std::vector<std::pair<const char*, std::function<bool()>>> settings{
      {"build_over_held", [&] { return ctx.build_over_held(); }},
      {"reserve_held", [&] { return ctx.reserve_held(); }},
      {"build_over_enabled", [&] { return ctx.build_over_enabled(); }},
      {"boerse_refresh", [&] { return ctx.boerse_refresh(); }},
      {"full_edge_hits", [&] { return ctx.full_edge_hits(); }},
      {"demolish_tool", [&] { return ctx.demolish_tool(); }},
      {"modern_rules", [&] { return ctx.modern_rules(); }},
      {"better_menus", [&] { return ctx.better_menus(); }},
      {"modern_ui", [&] { return ctx.modern_ui(); }},
      {"remove_key_held", [&] { return ctx.remove_key_held(); }},
      {"hover_removal", [&] { return ctx.hover_removal(); }},
      {"ghost_preview", [&] { return ctx.ghost_preview(); }},
      {"super_project_map", [&] { return ctx.super_project_map(); }},
      {"super_project_build_over", [&] { return ctx.super_project_build_over(); }},
      {"station_rails", [&] { return ctx.station_rails(); }},
  };
  for (const auto& [name, value] : settings) EXPECT_FALSE(value()) << name;
}

TEST(WindowContext, MessageBufferWithoutGameReadsNothing) {
  struct Ctx : test::BareContext {
    // Returns a usable template, so an attempt to read the text would leave an entry in asked.
    std::string exe_text(std::uint32_t ds) override {
      asked.push_back(ds);
      return "COST %ld";
    }
    std::vector<std::uint32_t> asked;
  } ctx;
  // Trace level has to be on while the call runs; otherwise a count of 0 could just mean the line
  // was filtered out.
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  ctx.message_buffer(0x3222, "12");
  EXPECT_TRUE(ctx.asked.empty());
  EXPECT_EQ(log.count("message buffer"), 0U);
}

TEST(WindowContext, FollowVehicleInView0FollowsOthersDoNothing) {
  // Overrides the method without a window number, which the inherited follow_vehicle_in reaches
  // for window 0 alone, passing on x, y and level.
  struct Ctx : test::BareContext {
    void follow_vehicle(int x, int y, int level) override { followed.emplace_back(x, y, level); }
    std::vector<std::tuple<int, int, int>> followed;
  } ctx;
  ctx.follow_vehicle_in(0, 10, 20, 3);
  ctx.follow_vehicle_in(1, 11, 21, 4);
  ctx.follow_vehicle_in(2, 12, 22, 5);
  EXPECT_EQ(ctx.followed, (std::vector<std::tuple<int, int, int>>{{10, 20, 3}}));
}

TEST(WindowContext, OwnMessageAsDropsTheSpeakerByDefault) {
  test::BareContext ctx;
  ctx.own_message_as(35, "HELLO");
  EXPECT_EQ(ctx.own_messages, std::vector<std::string>{"HELLO"});
}

TEST(WindowContext, MapPointFollowsTheMagnifier) {
  struct Ctx : test::BareContext {
    render::Magnifier map_magnifier() override { return {Rect{32, 16, 448, 432}, factor}; }
    int factor = 1;
  } ctx;
  // Subtracting the view's corner here would give (100, 100).
  EXPECT_EQ(ctx.map_point({132, 116}), (Point{132, 116}));  // factor 1: unchanged, not moved to the view
  ctx.factor = 2;
  // Offset from the view's corner divided by the factor: (132 - 32) / 2 = 50 and (116 - 16) / 2 =
  // 50.
  EXPECT_EQ(ctx.map_point({132, 116}), (Point{50, 50}));
  // One pixel left of the view gives -1 / 2, which must round down to -1. Plain integer division
  // would give 0 and place the point inside the view.
  EXPECT_EQ(ctx.map_point({31, 16}), (Point{-1, 0}));
  test::BareContext plain;
  EXPECT_EQ(plain.map_point({5, 7}), (Point{5, 7}));
}

TEST(WindowContext, MapPreviewIsAGhostPictureWithAResult) {
  MapPreview preview;
  EXPECT_FALSE(preview.has_picture());
  EXPECT_EQ(preview.result.reason, sim::cmd::Reason::none);
  EXPECT_EQ(preview.result.index, -1);
  // Writing through the base reference shows that the preview itself is the picture, not a holder
  // of a separate copy.
  render::GhostPicture& picture = preview;
  picture.area = Rect{1, 2, 3, 4};
  EXPECT_TRUE(preview.has_picture());
}

}  // namespace
}  // namespace vlk::app
