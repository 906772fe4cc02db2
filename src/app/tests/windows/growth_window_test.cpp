// The growth window on a real desktop over a fixture game session: editing and accepting the
// two names through the player's clicks and keys, and the distribution diamond.
#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/economy.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/testing/support.hpp>

#include "session_context.hpp"

namespace vlk::app::test {
namespace {

namespace cmd = sim::cmd;

// The rig's open_code takes kCode to open the window, while kCity and kCompany are the codes of
// the two name boxes that the tests click.
constexpr std::uint16_t kCode = 140;
constexpr std::uint16_t kCity = 1000;
constexpr std::uint16_t kCompany = 1001;
// The window's top left corner on the screen. The pixel checks below add window-relative offsets
// to it, so they hold only while the window opens at this place.
constexpr render::Point kAt{32, 272};

// Zeroes the field first, so a shorter name leaves no tail of the one before. The copy has no
// bound of its own: `text` must be at most 20 bytes, and at exactly 20 no terminating zero
// remains.
void set_name(std::array<std::uint8_t, 20>& field, std::string_view text) {
  field.fill(0);
  std::copy(text.begin(), text.end(), field.begin());
}

// GoogleTest builds a new fixture for each test, so names, issued commands and open windows don't
// carry over from one test to the next.
class GrowthWindowTest : public ::testing::Test {
 protected:
  void type(std::string_view text) {
    for (const char c : text) rig.key(ui::Key::character, static_cast<std::uint8_t>(c));
  }
  // Whether the field at `x`, `y` (relative to the window) of `cells` cells shows `text`.
  bool field_shows(std::int32_t x, std::int32_t y, std::int32_t cells, std::string_view text) {
    // Draws the expected field on a scratch buffer with the screen's own font, then compares the
    // two pixel by pixel. The whole field is compared, not just the letters, so a leftover cursor
    // or the tail of a longer name also counts as a difference.
    render::Framebuffer8 scratch{{640, 480}, 0};
    ui::Canvas canvas(scratch);
    const std::int32_t fx = kAt.x + x;
    const std::int32_t fy = kAt.y + y;
    // The box's right and bottom edges are inclusive, hence the - 1: nine cells at x = 78 run from
    // 110 to 253, which is 144 pixels.
    canvas.box(fx, fy, fx + 16 * cells - 1, fy + 15, 11);
    ui::draw_text16(canvas, rig.screen.kit.fonts.asc16l, text, fx, fy + 2, 187, false);
    for (std::int32_t py = fy; py <= fy + 15; ++py) {
      for (std::int32_t px = fx; px < fx + 16 * cells; ++px) {
        if (scratch.at({px, py}) != rig.screen.fb.at({px, py})) return false;
      }
    }
    return true;
  }
  // Keeps the order of issue and skips other commands, such as the GrowthOpen sent at opening, so
  // comparing the whole vector also checks how many renames there were.
  std::vector<cmd::SetName> renames() const {
    std::vector<cmd::SetName> out;
    for (const cmd::Command& c : rig.ctx.issued)
      if (const auto* s = std::get_if<cmd::SetName>(&c)) out.push_back(*s);
    return out;
  }

  EconomyRig rig;
};

TEST_F(GrowthWindowTest, PlayerRenamesTheCityAndTheCompanyThroughTheSession) {
  set_name(rig.state().city_name, "");
  ASSERT_TRUE(rig.open_code(kCode));
  EXPECT_TRUE(std::holds_alternative<cmd::GrowthOpen>(rig.ctx.issued.front()));
  rig.click(kCity);
  type("abc");
  // The trailing underscore is the cursor of the open edit. It is drawn but never becomes part of
  // the name, as the command below shows.
  EXPECT_TRUE(field_shows(78, 11, 9, "ABC_"));
  rig.click(kCity);
  EXPECT_EQ(renames(), std::vector<cmd::SetName>{cmd::make_set_name(false, "ABC")});
  EXPECT_EQ(name_of(rig.state().city_name), "ABC");
  // The rename must reach the simulation's journal as a command; a window that wrote the name
  // straight into the state would pass the check above but not this one.
  EXPECT_EQ(rig.session->simulation().journal().back().command, (cmd::Command{cmd::make_set_name(false, "ABC")}));
  EXPECT_TRUE(field_shows(78, 11, 9, "ABC"));

  // The company's name is kept in the saved AV.DAT.
  set_name(rig.state().company_name, "");
  rig.click(kCompany);
  type("tarvo 2");
  rig.click(kCompany);
  EXPECT_EQ(name_of(rig.state().company_name), "TARVO 2");
  const testing::TempDir dir;
  ASSERT_TRUE(rig.session->save(dir.path() / "SAVE").ok());
  const auto loaded = session_kit::load(dir.path() / "SAVE");
  EXPECT_EQ(name_of(loaded->state().company_name), "TARVO 2");
  EXPECT_EQ(name_of(loaded->state().city_name), "ABC");
}

TEST_F(GrowthWindowTest, NameKeepsSixteenCharactersAndBackspaceStopsAtEmpty) {
  set_name(rig.state().company_name, "");
  ASSERT_TRUE(rig.open_code(kCode));
  rig.click(kCompany);
  rig.key(ui::Key::backspace);  // nothing to remove
  // Seventeen characters: the g finds sixteen there already and is dropped. The backspace then
  // removes the F, and x takes its place as the sixteenth, giving 0123456789ABCDEX.
  type("0123456789abcdefg");
  rig.key(ui::Key::backspace);
  type("x");
  rig.click(kCompany);
  EXPECT_EQ(renames(), std::vector<cmd::SetName>{cmd::make_set_name(true, "0123456789ABCDEX")});
}

TEST_F(GrowthWindowTest, StoredNameWithBlanksIsEditedWithoutThem) {
  std::array<std::uint8_t, 20>& field = rig.state().city_name;
  field.fill(0);
  const std::string padded = "TENLETTERS    ";
  std::copy(padded.begin(), padded.end(), field.begin());
  EXPECT_EQ(name_of(field), "TENLETTERS");
  ASSERT_TRUE(rig.open_code(kCode));
  rig.click(kCity);
  // The cursor stands right after the last letter, so the four stored blanks are gone from the
  // edit text too, and typing would continue the word.
  EXPECT_TRUE(field_shows(78, 11, 9, "TENLETTERS_"));
}

TEST_F(GrowthWindowTest, SwitchingFieldsAcceptsEscapeCancelsAndAnEmptyNameRenamesNothing) {
  set_name(rig.state().city_name, "OLD");
  set_name(rig.state().company_name, "CO");
  ASSERT_TRUE(rig.open_code(kCode));
  rig.click(kCity);
  type("x");
  rig.click(kCompany);  // accepts OLDX first
  EXPECT_EQ(renames(), std::vector<cmd::SetName>{cmd::make_set_name(false, "OLDX")});
  EXPECT_TRUE(field_shows(246, 30, 8, "CO_"));
  rig.key(ui::Key::escape);  // ends the edit, keeps the window
  EXPECT_EQ(rig.wm.top_name(), "growth");
  EXPECT_TRUE(field_shows(246, 30, 8, "CO"));
  rig.click(kCompany);
  // Two backspaces take away both letters of CO, so the next click accepts an empty text.
  rig.key(ui::Key::backspace);
  rig.key(ui::Key::backspace);
  rig.click(kCompany);  // empty: nothing renamed
  EXPECT_EQ(renames().size(), 1u);
  EXPECT_EQ(name_of(rig.state().company_name), "CO");
  // With no edit open, the same key that ended the edit before now closes the window.
  rig.key(ui::Key::escape);
  EXPECT_TRUE(rig.wm.empty());
}

TEST_F(GrowthWindowTest, DistributionDiamondReachesFourTenthsOfEachValue) {
  // Opened by its factory, so that the statistics set here are not recomputed by the row's
  // opening command.
  ASSERT_NE(rig.session->city(), nullptr);
  // The first three values are drawn upward, to the left and downward from the centre, each with a
  // length of 4 x value / 10 in whole pixels: 36, 40 and 3.
  rig.session->city()->state.stats.distribution = {90, 100, 9, 0};
  const WindowEntry* row = find_window("growth");
  ASSERT_NE(row, nullptr);
  std::unique_ptr<GameWindow> w = row->make(*row);
  ASSERT_EQ(w->open(rig.ctx), Step::keep);
  const render::Framebuffer8& fb = rig.screen.fb;
  const render::Point c{kAt.x + 434, kAt.y + 83};
  EXPECT_EQ(fb.at({c.x, c.y - 36}), 204);  // 90: the outermost tick
  EXPECT_NE(fb.at({c.x, c.y - 37}), 204);
  EXPECT_EQ(fb.at({c.x - 40, c.y}), 204);  // 100: beyond it
  EXPECT_NE(fb.at({c.x - 41, c.y}), 204);
  EXPECT_EQ(fb.at({c.x, c.y + 3}), 204);  // 9: 4 x 9 / 10
  EXPECT_EQ(fb.at({c.x, c.y + 4}), 203);  // the tick below it
  // The ticks are 4 pixels apart, so 20 is the fifth and reaches two pixels off the axis, while 36
  // is the ninth and stays short.
  EXPECT_EQ(fb.at({c.x + 20, c.y - 2}), 203);  // every fifth tick is longer
  EXPECT_NE(fb.at({c.x + 36, c.y - 2}), 203);
  w->close(rig.ctx);
}

TEST(GrowthWindow, WithoutASessionItClosesAndWarns) {
  GameScreen screen;
  SessionContext ctx(screen.desktop, nullptr);
  // The capture has to exist before open is called, or the warning would be missed.
  const testing::LogCapture log;
  const WindowEntry* row = find_window("growth");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->make(*row)->open(ctx), Step::close);
  EXPECT_EQ(log.count("window 'growth': no game running, nothing to show"), 1u);
}

}  // namespace
}  // namespace vlk::app::test
