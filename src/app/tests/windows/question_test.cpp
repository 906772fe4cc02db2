#include <vlk/app/windows/question.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/stubs.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/texts.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

const WindowEntry& question_row() { return *find_window("question"); }

std::unique_ptr<GameWindow> ask(std::vector<std::string> lines, std::vector<int>* answers) {
  QuestionRequest request{std::move(lines), nullptr};
  if (answers != nullptr) request.on_answer = [answers](bool yes) { answers->push_back(yes ? 1 : 0); };
  request_question(std::move(request));
  return factory::question(question_row());
}

// The first pixel of text colour right of the frame in the screen row y.
int first_text_x(const test::Screen& screen, int x0, int x1, int y) {
  for (int x = x0; x < x1; ++x) {
    if (screen.fb.pixels()[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] == 187) return x;
  }
  return -1;
}

// Text pixels (colour 187) in the screen rows [y0, y1) inside the frame of the window at x 168
// (its columns 169 to 470) but outside the columns [x0, x1).
int text_pixels_beside(const test::Screen& screen, int y0, int y1, int x0, int x1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 169; x < 471; ++x) {
      if (x >= x0 && x < x1) continue;
      if (screen.fb.pixels()[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] == 187) ++n;
    }
  }
  return n;
}

TEST(QuestionWindow, ShowsThreeLinesAtMostWrappedToItsWidthAndCentred) {
  test::Screen screen;
  test::ScreenContext ctx(&screen.desktop);
  const testing::LogCapture log;
  const auto w = ask({"ABCD", std::string(40, 'X'), "THE THIRD", "FOURTH"}, nullptr);
  ASSERT_EQ(w->open(ctx), Step::keep);
  // The word of 40 is cut after the 35 characters that fit between the margins: 4 lines, 18 * 4
  // + 46 = 118 high, at x 168 and y (480 - 118) / 2.
  ASSERT_EQ(w->drawn().size(), 1U);
  EXPECT_EQ(w->drawn()[0].rect, (render::Rect{168, 181, 304, 118}));
  EXPECT_EQ(w->hit_offset(), (render::Point{168, 181}));
  EXPECT_EQ(w->enter_confirm_code(), 1000);
  // The log has the lines asked (three at most), whole.
  EXPECT_EQ(log.count("question shown at (168, 181): 'ABCD / " + std::string(40, 'X') + " / THE THIRD'"), 1U);
  // Line i is drawn at y 8 + 18i + 2, centred at (38 - length) * 4; FOURTH is not shown.
  EXPECT_EQ(first_text_x(screen, 170, 472, 181 + 10) - 168, 136);
  EXPECT_EQ(first_text_x(screen, 170, 472, 181 + 28) - 168, 12);
  EXPECT_EQ(first_text_x(screen, 170, 472, 181 + 46) - 168, 132);
  EXPECT_EQ(first_text_x(screen, 170, 472, 181 + 64) - 168, 116);
  EXPECT_EQ(text_pixels_beside(screen, 181 + 8, 181 + 80, 168 + 10, 168 + 294), 0);
  // Buttons at (32, 90) and (160, 90), reporting 1000 and 1001.
  ASSERT_EQ(w->hit_tables().size(), 1U);
  const ui::HitTable& hits = w->hit_tables()[0];
  ASSERT_EQ(hits.size(), 3U);
  EXPECT_EQ(hits[0].id, 1000);
  EXPECT_EQ((render::Point{hits[0].x1, hits[0].y1}), (render::Point{32, 90}));
  EXPECT_EQ(hits[1].id, 1001);
  EXPECT_EQ((render::Point{hits[1].x1, hits[1].y1}), (render::Point{160, 90}));
  w->close(ctx);
}

// The damaged slot's question runs over one line of the window in both languages: it is wrapped
// at blanks into two lines that stay between the margins.
TEST(QuestionWindow, DamagedSlotQuestionIsWrappedWithinTheWindow) {
  struct Case {
    Language language;
    int second_line_x;  // (38 - length) * 4
  };
  // "BESCHÄDIGT. TROTZDEM ÜBERSCHREIBEN?" and "ANYWAY?".
  for (const Case c : {Case{Language::de, 12}, Case{Language::en, 124}}) {
    SCOPED_TRACE(static_cast<int>(c.language));
    test::Screen screen;
    test::ScreenContext ctx(&screen.desktop);
    const auto w = ask({std::string(text_utf8(Text::slot_damaged_overwrite, c.language))}, nullptr);
    ASSERT_EQ(w->open(ctx), Step::keep);
    ASSERT_EQ(w->drawn()[0].rect, (render::Rect{168, 199, 304, 82}));
    EXPECT_EQ(first_text_x(screen, 170, 472, 199 + 28) - 168, c.second_line_x);
    EXPECT_EQ(text_pixels_beside(screen, 199 + 8, 199 + 44, 168 + 10, 168 + 294), 0);
    w->close(ctx);
  }
}

TEST(QuestionWindow, LinesAreConvertedAndCentredByTheirGameLength) {
  test::Screen screen;
  test::ScreenContext ctx(&screen.desktop);
  // Two characters, four bytes of UTF-8: centred at (38 - 2) * 4 = 144, the umlaut drawn as the
  // game's code 0x66.
  const auto w = ask({"\xC3\xA4" "b"}, nullptr);
  ASSERT_EQ(w->open(ctx), Step::keep);
  EXPECT_EQ(w->drawn()[0].rect.h, 64);
  const int y = (480 - 64) / 2;
  EXPECT_EQ(first_text_x(screen, 170, 472, y + 10) - 168, 144);

  render::Framebuffer8 expected{{640, 480}, 0};
  ui::Canvas canvas(expected);
  ui::draw_text16(canvas, screen.kit.fonts.asc16l, "\x66" "B", 168 + 144, y + 10, 187, false);
  for (int yy = y + 10; yy < y + 26; ++yy) {
    for (int xx = 168 + 144; xx < 168 + 160; ++xx) {
      const std::size_t i = static_cast<std::size_t>(yy) * 640 + static_cast<std::size_t>(xx);
      EXPECT_EQ(screen.fb.pixels()[i] == 187, expected.pixels()[i] == 187) << xx << "," << yy;
    }
  }
}

TEST(QuestionWindow, AnswersByButtonOrLetter) {
  struct Case {
    std::uint16_t code;
    int answer;  // -1: no answer, the window stays
  };
  for (const Case c : {Case{1000, 1}, {1001, 0}, {'J', 1}, {'Y', 1}, {'j', 1}, {'y', 1}, {'N', 0}, {'n', 0},
                       {'x', -1}, {27, -1}, {1002, -1}}) {
    test::BareContext ctx;
    std::vector<int> answers;
    const testing::LogCapture log;
    const auto w = ask({"SURE?"}, &answers);
    const Step step = w->on_event(ctx, c.code);
    if (c.answer < 0) {
      EXPECT_EQ(step, Step::keep) << c.code;
      EXPECT_TRUE(answers.empty()) << c.code;
    } else {
      EXPECT_EQ(step, Step::close) << c.code;
      EXPECT_EQ(answers, std::vector<int>{c.answer}) << c.code;
      EXPECT_EQ(log.count(c.answer == 1 ? "question answered: yes" : "question answered: no"), 1U) << c.code;
    }
  }
}

TEST(QuestionWindow, OnlyTheLastRequestIsAsked) {
  test::BareContext ctx;
  std::vector<int> first;
  std::vector<int> second;
  request_question({{"FIRST"}, [&](bool yes) { first.push_back(yes); }});
  request_question({{"SECOND"}, [&](bool yes) { second.push_back(yes); }});
  const auto w = factory::question(question_row());
  EXPECT_EQ(w->on_event(ctx, 'y'), Step::close);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, std::vector<int>{1});
  // The request was taken: the next opening has nothing to ask.
  const testing::LogCapture log;
  const auto silent = factory::question(question_row());
  EXPECT_NE(dynamic_cast<SilentWindow*>(silent.get()), nullptr);
  EXPECT_EQ(silent->open(ctx), Step::close);
  EXPECT_EQ(log.count("window 'question' opened without a request_question(); nothing to ask"), 1U);
}

TEST(QuestionWindow, WithoutLinesOnlyTheButtonsShow) {
  test::Screen screen;
  test::ScreenContext ctx(&screen.desktop);
  const testing::LogCapture log;
  const auto w = ask({}, nullptr);
  ASSERT_EQ(w->open(ctx), Step::keep);
  EXPECT_EQ(w->drawn()[0].rect, (render::Rect{168, (480 - 46) / 2, 304, 46}));
  EXPECT_EQ(log.count("question shown at (168, 217): ''"), 1U);
  w->close(ctx);
}

}  // namespace
}  // namespace vlk::app
