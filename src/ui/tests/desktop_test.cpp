#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vlk/testing/support.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>

namespace vlk::ui {
namespace {

using render::Framebuffer8;

constexpr std::int64_t kFrame = 16'667;  // a frame at 60 a second

std::vector<std::uint8_t> pixels(const Framebuffer8& fb) { return {fb.pixels().begin(), fb.pixels().end()}; }

struct Rig {
  fixtures::DesktopKit kit;
  Framebuffer8 fb{{640, 480}, 0};
  Desktop desktop{fb, kit.resources(), fixtures::cursor_image()};
  Rig() {
    for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(i * 7 % 251);
  }
};

TEST(Desktop, OpenCloseLeavesCanvasAndCursorAsBefore) {
  for (const bool visible : {true, false}) {
    Rig rig;
    rig.desktop.input().mouse_move({30, 30});
    (void)rig.desktop.poll({});
    if (visible) rig.desktop.show_cursor();
    const auto before = pixels(rig.fb);
    const auto drawn = rig.desktop.open_window(0, 20, 20);
    EXPECT_EQ(rig.desktop.cursor().visible(), visible);
    EXPECT_EQ(drawn.rect, (render::Rect{20, 20, 200, 100}));
    EXPECT_EQ(rig.desktop.stack().used(), 1u);
    EXPECT_NE(pixels(rig.fb), before);
    rig.desktop.close_window(0, 20, 20);
    EXPECT_EQ(pixels(rig.fb), before);
    EXPECT_EQ(rig.desktop.cursor().visible(), visible);
    EXPECT_EQ(rig.desktop.stack().used(), 0u);
  }
}

TEST(Desktop, HiddenCursorStaysHiddenAndUnknownWindowThrows) {
  Rig rig;
  const auto before = pixels(rig.fb);
  rig.desktop.draw_image(fixtures::pattern_image(4, 4), 0, 0, -1);
  EXPECT_FALSE(rig.desktop.cursor().visible());
  EXPECT_EQ(rig.desktop.stack().used(), 0u);  // save id -1 saves nothing
  rig.desktop.draw_image(fixtures::pattern_image(4, 4), 10, 0, 5);
  EXPECT_TRUE(rig.desktop.stack().has(5));
  rig.desktop.close_window(5, 10, 0);
  EXPECT_THROW((void)rig.desktop.open_window(99, 0, 0), formats::FormatError);
}

TEST(Desktop, BuiltWindowIsSavedUnderItsOwnId) {
  Rig rig;
  formats::FmtWindow w;
  w.id = 4242;
  w.width = 50;
  w.height = 20;
  const auto drawn = rig.desktop.open_window(w, 5, 5);
  EXPECT_EQ(drawn.id, 4242u);
  EXPECT_TRUE(rig.desktop.stack().has(4242));
}

TEST(Desktop, DrawPictureFromSourceOrLogsMissing) {
  Rig rig;
  rig.kit.pictures.add("A.256", fixtures::pattern_image(3, 3, 40));
  EXPECT_TRUE(rig.desktop.draw_picture("A.256", 1, 1, -1));
  EXPECT_EQ(rig.fb.at({1, 1}), 40);
  testing::LogCapture log;
  EXPECT_FALSE(rig.desktop.draw_picture("B\x1b.256", 7, 8, -1));
  EXPECT_EQ(log.count("picture B\\x1b.256 is not available (draw at 7,8)"), 1u);
}

TEST(Desktop, SetTextsWithoutTableKeepsOld) {
  Rig rig;
  testing::LogCapture log;
  rig.desktop.set_texts(nullptr, nullptr, nullptr);
  EXPECT_EQ(log.count("Desktop::set_texts without T6.FMT; the texts stay as they are"), 1u);
  EXPECT_EQ(rig.desktop.resources().fmt, &rig.kit.fmt);
  const auto other = fixtures::FmtText().window(0, 30, 30).read();
  rig.desktop.set_texts(&other, nullptr, nullptr);
  EXPECT_EQ(rig.desktop.open_window(0, 0, 0).rect.w, 30);
}

TEST(Desktop, HoldReportClearsHighlightPressReportKeepsIt) {
  for (const bool on_press : {false, true}) {
    Rig rig;
    rig.fb.fill(11);
    const HitTable t{make_box(1, 77, 100, 100, 140, 120, kHoverSwap), HitEntry{}};
    const std::array<const HitTable*, 1> tables{&t};
    PollArgs args;
    args.tables = tables;
    args.report_on_press = on_press;
    rig.desktop.show_cursor();
    rig.desktop.input().mouse_move({130, 110});
    (void)rig.desktop.poll(args);
    EXPECT_TRUE(rig.desktop.hover().active());
    EXPECT_EQ(rig.fb.at({100, 100}), 183);
    rig.desktop.input().mouse_button(Button::left, true);
    EXPECT_EQ(rig.desktop.poll(args).code, 77);
    EXPECT_EQ(rig.desktop.hover().active(), on_press);
    EXPECT_EQ(rig.fb.at({100, 100}), on_press ? 183 : 11);
    // The cursor is drawn over the highlight at the pointer.
    EXPECT_EQ(rig.fb.at({130, 110}), 200);
    // With the cursor hidden the poll removes the highlight.
    rig.desktop.input().mouse_button(Button::left, false);
    rig.desktop.hide_cursor();
    (void)rig.desktop.poll(args);
    EXPECT_FALSE(rig.desktop.hover().active());
    EXPECT_EQ(rig.fb.at({100, 100}), 11);
  }
}

TEST(Desktop, WindowOnTopTakesOnlyPressesMadeAfterTheFrameThatShowedIt) {
  // The owner's frames: the input is handed in, `begin_frame`, the polls (a window may come on
  // top in them, or while the input is handed in), `frame_shown`, and the canvas goes out.
  struct Case {
    const char* what;
    Button button;
    bool press_before_window;  // pressed before the window came on top, else after it
    bool shown_between;        // the frame that drew the window went out between the two
    std::uint16_t code;
  };
  const std::vector<Case> cases{
      {"left press read with the window's first frame, made before it", Button::left, true, false, 0},
      {"left press made before the window, a frame later", Button::left, true, true, 0},
      {"right press made before the window (no Esc)", Button::right, true, true, 0},
      {"left press made after the window came on top, before it was shown", Button::left, false, false, 0},
      {"right press made after the window came on top, before it was shown", Button::right, false, false, 0},
      {"left press made after the window was shown", Button::left, false, true, 77},
      {"right press made after the window was shown", Button::right, false, true, kCodeEsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    const HitTable t{make_box(1, 77, 100, 100, 140, 120, 0), HitEntry{}};
    const std::array<const HitTable*, 1> tables{&t};
    PollArgs args;
    args.tables = tables;
    args.report_on_press = true;
    InputRouter& input = rig.desktop.input();
    input.mouse_move({130, 110});
    const auto press = [&] {
      input.mouse_button(c.button, true);
      input.mouse_button(c.button, false);
    };
    rig.desktop.frame_shown();
    if (c.press_before_window) press();
    (void)rig.desktop.take_stamp();
    if (c.shown_between) rig.desktop.frame_shown();
    if (!c.press_before_window) press();
    rig.desktop.begin_frame(kFrame);
    EXPECT_EQ(rig.desktop.poll(args).code, c.code);
    // A press of the next frame is the window's.
    rig.desktop.frame_shown();
    input.mouse_button(Button::left, true);
    input.mouse_button(Button::left, false);
    rig.desktop.begin_frame(kFrame);
    EXPECT_EQ(rig.desktop.poll(args).code, 77);
  }
}

// A window that one press answers or sends away takes no press in its first quarter second on the
// screen, counted in frame time from the frame that showed it; a long frame counts a tenth of a
// second. Another window takes the press of the next frame. Keys act at once, and once a key has
// closed the window, the window after it takes presses as any other.
TEST(Desktop, WindowIgnoringEarlyPressesTakesNoneInItsFirstQuarterSecond) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> frames;  // the frames after the one that showed the window; the last has the press
    Button button;
    std::uint16_t ignoring;  // the code the window that ignores early presses gets
    std::uint16_t other;     // the code any other window gets
  };
  const std::vector<std::int64_t> a_fifth(13, kFrame);   // 0.217 s
  const std::vector<std::int64_t> a_third(19, kFrame);  // 0.317 s
  const std::vector<Case> cases{
      {"left press a frame after", {kFrame}, Button::left, 0, 77},
      {"left press 0.2 s after", a_fifth, Button::left, 0, 77},
      {"right press 0.2 s after (no Esc)", a_fifth, Button::right, 0, kCodeEsc},
      {"left press 0.3 s after", a_third, Button::left, 77, 77},
      {"right press 0.3 s after", a_third, Button::right, kCodeEsc, kCodeEsc},
      {"left press after one stalled frame of a second", {1'000'000}, Button::left, 0, 77},
      {"left press after three stalled frames", {1'000'000, 1'000'000, 1'000'000}, Button::left, 77, 77},
  };
  for (const Case& c : cases) {
    for (const bool ignoring : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (ignoring ? ", window ignoring early presses" : ", other window"));
      Rig rig;
      const HitTable t{make_box(1, 77, 100, 100, 140, 120, 0), HitEntry{}};
      const std::array<const HitTable*, 1> tables{&t};
      PollArgs args;
      args.tables = tables;
      args.report_on_press = true;
      InputRouter& input = rig.desktop.input();
      input.mouse_move({130, 110});
      rig.desktop.begin_frame(kFrame);
      (void)rig.desktop.take_stamp();
      if (ignoring) rig.desktop.ignore_early_presses();
      (void)rig.desktop.open_window(0, 20, 20);
      rig.desktop.frame_shown();
      for (std::size_t i = 0; i + 1 < c.frames.size(); ++i) {
        rig.desktop.begin_frame(c.frames[i]);
        EXPECT_EQ(rig.desktop.poll(args).code, 0);
        rig.desktop.frame_shown();
      }
      input.mouse_button(c.button, true);
      input.mouse_button(c.button, false);
      rig.desktop.begin_frame(c.frames.back());
      EXPECT_EQ(rig.desktop.poll(args).code, ignoring ? c.ignoring : c.other);
    }
  }
  // A key typed in the window's first frame on the screen acts and closes the window; a window
  // that comes next (a menu the next key opens) takes a press of the frame after it was shown.
  Rig rig;
  const HitTable under{make_box(1, 77, 100, 100, 140, 120, 0), HitEntry{}};
  const std::array<const HitTable*, 1> tables{&under};
  PollArgs args;
  args.tables = tables;
  args.report_on_press = true;
  InputRouter& input = rig.desktop.input();
  input.mouse_move({130, 110});
  rig.desktop.begin_frame(kFrame);
  (void)rig.desktop.take_stamp();
  rig.desktop.ignore_early_presses();
  (void)rig.desktop.open_window(0, 20, 20);
  rig.desktop.frame_shown();
  input.key({Key::character, 'j'});
  rig.desktop.begin_frame(kFrame);
  EXPECT_EQ(rig.desktop.poll({}).code, 'j');
  rig.desktop.close_window(0, 20, 20);
  (void)rig.desktop.take_stamp();
  (void)rig.desktop.open_window(0, 20, 20);
  rig.desktop.frame_shown();
  input.mouse_button(Button::left, true);
  input.mouse_button(Button::left, false);
  rig.desktop.begin_frame(kFrame);
  EXPECT_EQ(rig.desktop.poll(args).code, 77);
}

}  // namespace
}  // namespace vlk::ui
