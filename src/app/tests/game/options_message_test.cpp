// The Modern options window under a message box: the box alone takes the input, so a wheel turn
// over the page while the box is open scrolls nothing, and after the box closes over the scrolled
// page the screen shows what a full repaint of the page shows. The same holds for the note that a
// switch to a language without an imported edition opens on the title screen: it lies over the
// page drawn anew in that language and gives that page back when it closes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/texts/texts.hpp>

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
  d.frames_for(ui::Desktop::kEarlyPressUs);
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

// The pixels of `r` in which two canvases differ.
std::size_t differing_in(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::int32_t width,
                         render::Rect r) {
  std::size_t n = 0;
  for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
    for (std::int32_t x = r.x; x < r.x + r.w; ++x) {
      const auto i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      n += a.at(i) != b.at(i) ? 1U : 0U;
    }
  }
  return n;
}

TEST(OptionsUnderAMessage, LanguageNoteOnTheTitleLiesOverThePageAndGivesBackThePageInTheNewLanguage) {
  // The title screen's 640 x 480 canvas: the Modern page (428 x 432 at (106, 16)) with the
  // language section's buttons DEUTSCH and ENGLISH at (408, 244) and (472, 244). The kit's data is
  // German and no English edition is imported, so English asks for the note, which the title
  // screen opens at once.
  AppDriver d(Settings{}, {640, 480});
  d.frame();
  GameApp& app = d.app();
  ASSERT_EQ(app.screen(), Screen::title);
  const WindowEntry* row = find_window(Trigger::system_menu, 163);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(GameAppAccess::game_windows(app).open(app.window_context(), *row));
  d.frame();
  ASSERT_EQ(app.window_name(), "options");
  constexpr float kGermanX = 408;
  constexpr float kEnglishX = 472;
  constexpr float kLanguageY = 244;
  d.move(kGermanX, kLanguageY);
  d.frames(2);
  const std::vector<std::uint8_t> german = pixels(app);

  d.click(kEnglishX, kLanguageY);
  d.frames(2);
  ASSERT_EQ(GameAppAccess::settings(app).language, Language::en);
  ASSERT_TRUE(GameAppAccess::flow(app).message_open());
  const std::vector<std::uint8_t> with_note = pixels(app);
  const render::Point box = GameAppAccess::flow(app).message_origin();
  ASSERT_TRUE((render::Rect{106, 16, 428, 432}.contains({box.x + 104, box.y + 56})));
  d.frames_for(ui::Desktop::kEarlyPressUs);
  d.click(static_cast<float>(box.x + 40), static_cast<float>(box.y + 40));
  d.frames(3);
  ASSERT_FALSE(GameAppAccess::flow(app).message_open());
  ASSERT_EQ(app.window_name(), "options");
  d.move(kEnglishX, kLanguageY);
  d.frames(2);
  const std::vector<std::uint8_t> after = pixels(app);

  // The English page drawn anew where it stands: the same button once more, which gives no note.
  d.click(kEnglishX, kLanguageY);
  d.frames(2);
  ASSERT_FALSE(GameAppAccess::flow(app).message_open());
  const std::vector<std::uint8_t> english = pixels(app);
  EXPECT_EQ(differing(after, english), 0u);
  // The note was shown over the page, not under it: inside the box most pixels were the box's.
  const render::Rect inside{box.x + 8, box.y + 8, 96, 48};
  EXPECT_GT(differing_in(with_note, english, 640, inside), static_cast<std::size_t>(inside.w * inside.h / 2));

  // Back to German: no note, and the page is the one from before the switch.
  d.click(kGermanX, kLanguageY);
  d.frames(2);
  ASSERT_FALSE(GameAppAccess::flow(app).message_open());
  EXPECT_EQ(differing(german, pixels(app)), 0u);
}

}  // namespace
}  // namespace vlk::app
