#include <vlk/app/windows/text_input.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/stubs.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/fixtures.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

constexpr render::Point kAt{100, 80};

// A window table whose window 19 has the size of the game's edit window.
formats::T6Fmt edit_fmt() {
  ui::fixtures::FmtText t;
  t.pad_to(19);
  t.window(19, 240, 136);
  return t.read();
}

struct Editor {
  test::Screen screen;
  test::ScreenContext ctx{&screen.desktop};
  std::vector<std::string> accepted;
  std::unique_ptr<GameWindow> window;

  explicit Editor(std::string text, std::uint64_t max_length = 20) {
    screen.kit.fmt = edit_fmt();
    request_text_input({kAt, std::move(text), max_length, [this](const std::string& t) { accepted.push_back(t); }});
    window = factory::text_input(*find_window("text_input"));
    EXPECT_EQ(window->open(ctx), Step::keep);
  }
  std::uint8_t& pixel(std::int32_t x, std::int32_t y) {
    return screen.fb.pixels()[static_cast<std::size_t>(kAt.y + y) * 640 + static_cast<std::size_t>(kAt.x + x)];
  }
  Step send(std::uint16_t code) { return window->on_event(ctx, code); }
  bool type(std::string_view utf8) { return window->on_text(ctx, utf8); }
  // The rows of the line under the field (the small font's 8 rows from y 31) across the window.
  std::vector<std::uint8_t> notice_rows() {
    std::vector<std::uint8_t> rows;
    for (std::int32_t y = 31; y < 39; ++y) {
      for (std::int32_t x = 0; x < 240; ++x) rows.push_back(pixel(x, y));
    }
    return rows;
  }
  // The text the window holds, read by accepting it.
  std::string text() {
    EXPECT_EQ(send(1000), Step::close);
    return accepted.empty() ? std::string("<none>") : accepted.back();
  }
};

TEST(TextInputCells, GridHoldsTheGamesCharacters) {
  EXPECT_EQ(text_input_char(0), 'A');
  EXPECT_EQ(text_input_char(25), 'Z');
  EXPECT_EQ(text_input_char(26), ' ');
  EXPECT_EQ(text_input_char(27), '0');
  EXPECT_EQ(text_input_char(36), '9');
  EXPECT_EQ(text_input_char(37), '!');
  EXPECT_EQ(text_input_char(51), '/');
  EXPECT_EQ(text_input_char(52), ':');
  EXPECT_EQ(text_input_char(58), '@');
  EXPECT_EQ(text_input_char(59), '\x66');
  EXPECT_EQ(text_input_char(61), '\x68');
  for (const int empty : {62, 63, 64, -1, 65}) EXPECT_EQ(text_input_char(empty), 0) << empty;
  for (int i = 0; i < 62; ++i) EXPECT_EQ(text_input_cell(text_input_char(i)), i) << i;
  for (const char c : {'\0', '[', 'a', '~', '\x69'}) EXPECT_EQ(text_input_cell(c), -1) << int(c);
}

TEST(TextInputWindow, KeepsTwentyCharactersWithTheCursorAfterThem) {
  Editor e(std::string(30, 'Q'), 64);
  e.send('Z');            // full: nothing goes in
  e.send(1002);           // the cursor is at the end: nothing to delete
  e.send(1001);           // the last character goes
  e.send('y');            // typed lower case, inserted upper case
  EXPECT_EQ(e.text(), std::string(19, 'Q') + "Y");
}

TEST(TextInputWindow, CellsInsertWhatTheGridHoldsAndKeysTheGamesLetters) {
  Editor e("");
  EXPECT_EQ(e.send(256 + 59), Step::keep);
  for (const int code : {256 + 62, 256 + 63, 256 + 64, int{'['}, int{'f'}, int{'?'}, int{'`'}, 27, 200}) {
    e.send(static_cast<std::uint16_t>(code));
  }
  EXPECT_EQ(e.text(), "\x66[F?");
}

// The rows under the field of a window that shows `line` (game text, empty: no line), as the
// window's open draws it and the small font writes the line over it.
std::vector<std::uint8_t> rows_showing(const std::string& line) {
  Editor e("");
  if (!line.empty()) {
    ui::draw_text8(e.screen.desktop.canvas(), e.screen.kit.fonts.asc08s, to_small_text(line), kAt.x + 10, kAt.y + 31,
                   187, false);
  }
  return e.notice_rows();
}

// Typed text goes in as the game's letters (small letters as capitals, the umlauts and the sharp
// s as the game's codes, the ASCII signs that the grid lacks but the game's letters hold); a
// character without a game letter is left out and the line under the field says so.
TEST(TextInputWindow, TypedTextGoesInAsTheGamesLettersOrTheWindowSaysWhy) {
  struct Case {
    std::string typed;
    std::string stored;
    bool refused;
  };
  const std::vector<Case> cases{
      {"Stra\u00dfe", "STRA\x69" "E", false},
      {"H\u00dcGELSTRA\u00dfE", "H\x68GELSTRA\x69" "E", false},
      {"\u00e4\u00f6\u00fc \u00c4\u00d6\u00dc", "\x66\x67\x68 \x66\x67\x68", false},
      {"a_b[1]^\\ #&", "A_B[1]^\\ #&", false},
      {"\u00bf\u00a1", "\x62\x63", false},
      {"Caf\u00e9", "CAF", true},
      {"5 \u20ac", "5 ", true},
      {"\u00a7\u00b0\u00b5\u00b2\u00e8", "", true},
      {"`{|}~", "", true},
      {"GRO\u1e9e", "GRO", true},  // the capital sharp s has no letter of the game's own
      {"\xc3(", "(", true},        // a broken UTF-8 byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Editor e("");
    const testing::LogCapture log;
    EXPECT_TRUE(e.type(c.typed));
    EXPECT_EQ(e.notice_rows(), rows_showing(c.refused ? text(Text::name_char_missing, Language::en) : ""));
    EXPECT_EQ(log.count("left out, the game's font has no such character"), c.refused ? 1U : 0U);
    EXPECT_EQ(e.text(), c.stored);
  }
}

// A character that the game's letters hold but the font draws no glyph for is left out as well.
TEST(TextInputWindow, TypedLetterThatTheFontLacksIsLeftOutWithTheLine) {
  Editor e("");
  e.screen.kit.fonts.asc16l = ui::fixtures::font(16, formats::FontVariant::large, 0x69 - 32);  // up to Ü
  const testing::LogCapture log;
  e.type("\u00dcber die Stra\u00dfe");
  EXPECT_EQ(log.count("text input: '\u00df' left out"), 1U);
  const std::vector<std::uint8_t> line = rows_showing(text(Text::name_char_missing, Language::en));
  EXPECT_NE(line, rows_showing(""));
  EXPECT_EQ(e.notice_rows(), line);
  EXPECT_EQ(e.text(), "\x68" "BER DIE STRAE");
}

// The line goes with the next edit; a full text says how long it may be, typed or clicked, in the
// game's language.
TEST(TextInputWindow, FullTextSaysItsLimitAndTheNextEditClearsTheLine) {
  Editor e("", 5);
  e.ctx.lang = Language::de;
  e.type("Stra\u00dfen");
  const std::string full = fill_text(text(Text::name_full, Language::de), {"5"});
  EXPECT_EQ(full, "H\x67" "CHSTENS 5 ZEICHEN");
  EXPECT_EQ(e.notice_rows(), rows_showing(full));
  e.send(1001);
  EXPECT_EQ(e.notice_rows(), rows_showing(""));
  e.send(256);  // A fits
  EXPECT_EQ(e.notice_rows(), rows_showing(""));
  e.send(256 + 1);  // B does not
  EXPECT_EQ(e.notice_rows(), rows_showing(full));
  e.send('`');  // typed as a key: no game letter
  EXPECT_EQ(e.notice_rows(), rows_showing(text(Text::name_char_missing, Language::de)));
  EXPECT_EQ(e.text(), "STRAA");
}

TEST(TextInputWindow, EditingRedrawsEvenWhenNothingChanged) {
  Editor e("AB");
  // Cursor after "AB" at 66 + 16 in the field's text row.
  EXPECT_EQ(e.pixel(66 + 16, 13), 187);
  EXPECT_EQ(e.pixel(66 + 16, 26), 187);
  EXPECT_EQ(e.pixel(62, 10), 11);
  EXPECT_EQ(e.pixel(229, 29), 11);
  EXPECT_EQ(e.pixel(100, 20), 191);
  EXPECT_EQ(e.pixel(10, 40), 11);    // cell 0's box
  EXPECT_EQ(e.pixel(12, 41), 187);   // its letter
  EXPECT_EQ(e.pixel(12, 40 + 36 + 1), 11);  // cell 26 (row 2, column 0), the blank: no letter
  for (const int code : {int{'['}, 1002, 256 + 63}) {
    e.pixel(100, 20) = 0;
    EXPECT_EQ(e.send(static_cast<std::uint16_t>(code)), Step::keep);
    EXPECT_EQ(e.pixel(100, 20), 191) << code;
  }
  e.pixel(100, 20) = 0;
  e.send(27);  // not an edit: nothing drawn
  EXPECT_EQ(e.pixel(100, 20), 0);
  e.send(1001);
  e.send(1001);
  e.pixel(100, 20) = 0;
  e.send(8);  // backspace at the start
  EXPECT_EQ(e.pixel(100, 20), 191);
  EXPECT_EQ(e.pixel(66, 13), 187);  // the cursor at the start
  EXPECT_EQ(e.text(), "");
}

TEST(TextInputWindow, FieldClickPlacesTheCursor) {
  struct Case {
    std::string text;
    int x;  // pixels from the window's left edge
    std::string result;
  };
  for (const Case& c : {Case{"ABCD", 61, "ZABCD"}, {"ABCD", 78, "ABZCD"}, {"A", 78, "AZ"}, {"ABCD", 62, "ZABCD"},
                        {"ABCD", 70, "AZBCD"}}) {
    Editor e(c.text);
    e.screen.desktop.input().set_position({kAt.x + c.x, kAt.y + 15});
    e.send(1003);
    e.send('z');
    EXPECT_EQ(e.text(), c.result) << c.text << " " << c.x;
  }
}

TEST(TextInputWindow, HitTableReportsCellsAndTheField) {
  Editor e("");
  EXPECT_EQ(e.window->hit_offset(), kAt);
  ASSERT_EQ(e.window->hit_tables().size(), 2U);
  std::vector<const ui::HitTable*> tables;
  for (const auto& t : e.window->hit_tables()) tables.push_back(&t);
  const auto hit = [&](int x, int y) {
    const auto r = ui::hit_test(tables, {kAt.x + x, kAt.y + y}, kAt);
    return r ? r->id : 0;
  };
  EXPECT_EQ(hit(10 + 13 * 7 + 4, 40 + 18 * 4 + 4), 256 + 59);
  EXPECT_EQ(hit(10, 40), 256);
  EXPECT_EQ(hit(10 + 13 * 13, 40), 0);
  EXPECT_EQ(hit(62, 10), 1003);
  EXPECT_EQ(hit(229, 29), 1003);
  EXPECT_EQ(e.window->enter_confirm_code(), 1000);
}

TEST(TextInputWindow, OkAcceptsOnceAndEscapeNothing) {
  Editor e("NAME");
  const testing::LogCapture log;
  EXPECT_EQ(e.send(27), Step::keep);
  EXPECT_TRUE(e.accepted.empty());
  EXPECT_EQ(e.send(1000), Step::close);
  EXPECT_EQ(e.send(1000), Step::close);
  EXPECT_EQ(e.accepted, std::vector<std::string>{"NAME"});
  EXPECT_EQ(log.count("text input accepted: 'NAME'"), 2U);
  e.window->close(e.ctx);
}

// The log shows the typed umlauts as UTF-8, the callback gets the game's codes.
TEST(TextInputWindow, AcceptedLineLogsUtf8) {
  Editor e("ZWEI ST\x66" "DTE \x68" "BER");
  const testing::LogCapture log;
  EXPECT_EQ(e.text(), "ZWEI ST\x66" "DTE \x68" "BER");
  EXPECT_EQ(log.count("text input accepted: 'ZWEI STÄDTE ÜBER'"), 1U);
  e.window->close(e.ctx);
}

TEST(TextInputWindow, WithoutRequestASilentWindowOpens) {
  request_text_input({kAt, "OLD", 8, [](const std::string&) { FAIL() << "a dropped request was accepted"; }});
  factory::reset_text_input_request();
  const testing::LogCapture log;
  const auto w = factory::text_input(*find_window("text_input"));
  EXPECT_NE(dynamic_cast<SilentWindow*>(w.get()), nullptr);
  EXPECT_EQ(log.count("window 'text_input' opened without a request_text_input(); nothing to edit"), 1U);

  // A newer request replaces a pending one, whose callback never runs.
  std::vector<std::string> accepted;
  request_text_input({kAt, "FIRST", 8, [&](const std::string& t) { accepted.push_back("first " + t); }});
  request_text_input({kAt, "SECOND", 8, [&](const std::string& t) { accepted.push_back("second " + t); }});
  const auto editor = factory::text_input(*find_window("text_input"));
  test::BareContext ctx;
  EXPECT_EQ(editor->on_event(ctx, 1000), Step::close);
  EXPECT_EQ(accepted, std::vector<std::string>{"second SECOND"});
}

}  // namespace
}  // namespace vlk::app
