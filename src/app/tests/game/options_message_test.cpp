// The Modern options window under a message box: the box alone takes the input, so a wheel turn
// over the page while the box is open scrolls nothing, and after the box closes over the scrolled
// page the screen shows what a full repaint of the page shows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/windows/registry.hpp>

namespace vlk::app {
namespace {

using fixtures::AppDriver;

std::vector<std::uint8_t> pixels(GameApp& app) {
  const render::Framebuffer8& fb = GameAppAccess::canvas(app);
  std::vector<std::uint8_t> out;
  for (std::int32_t y = 0; y < fb.height(); ++y) {
    const auto row = fb.row(y);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::size_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t n = a.size() == b.size() ? 0 : a.size() + b.size();
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1U : 0U;
  return n;
}

TEST(OptionsUnderAMessage, ScrolledPageAfterTheMessageClosesEqualsAFullRepaint) {
  // A 640 x 480 canvas: the Modern page (428 x 432 at (106, 16)) scrolls by sections.
  AppDriver d(Settings{}, {640, 480});
  ASSERT_TRUE(d.enter_quiet_map_screen());
  GameApp& app = d.app();

  const WindowEntry* row = find_window(Trigger::system_menu, 163);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(GameAppAccess::game_windows(app).open(app.window_context(), *row));
  d.frame();
  ASSERT_EQ(app.window_name(), "options");
  // Two sections down with the scroll column's lower arrow.
  constexpr float kDownX = 519;
  constexpr float kDownY = 428;
  constexpr float kUpY = 36;
  d.click(kDownX, kDownY);
  d.frames(2);
  d.click(kDownX, kDownY);
  d.frames(2);

  app.queue_plain_message("A MESSAGE OVER THE OPTIONS");
  d.frames(2);
  ASSERT_TRUE(GameAppAccess::flow(app).message_open());
  // Wheel turns toward the player over the page, beside the box (which lies over the page).
  wheel_event(app, d.mapping, 0, -1, 120, 440, false);
  wheel_event(app, d.mapping, 0, -1, 120, 440, false);
  d.frame();
  const render::Point box = GameAppAccess::flow(app).message_origin();
  ASSERT_TRUE((render::Rect{106, 16, 428, 432}.contains(box)));
  d.click(static_cast<float>(box.x + 40), static_cast<float>(box.y + 40));
  d.frames(4);
  ASSERT_FALSE(GameAppAccess::flow(app).message_open());
  ASSERT_EQ(app.window_name(), "options");
  d.move(kDownX, kDownY);
  d.frames(2);
  const std::vector<std::uint8_t> after = pixels(app);

  // The page drawn anew where it stands: one section up and down again.
  d.click(kDownX, kUpY);
  d.frames(2);
  d.click(kDownX, kDownY);
  d.frames(2);
  EXPECT_EQ(differing(after, pixels(app)), 0u);
}

}  // namespace
}  // namespace vlk::app
