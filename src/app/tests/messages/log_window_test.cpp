/*
 * Checks the message log window and the text helpers behind it by driving a window on a test
 * screen and comparing its state, its hit boxes and single pixels. The text tests call the helpers
 * directly. The window tests share one kit that owns screen, log and window; it queues input on
 * the screen and then calls the window's update, which acts on it. An open window keeps reading
 * the kit's log, so tests change that log in place and update again. Row positions assume the 21
 * rows of the kit's default 640 by 480 canvas.
 */
#include <vlk/app/messages/log_window.hpp>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "../windows/program_window_kit.hpp"

namespace vlk::app {
namespace {

using test::WindowScreen;

// Every entry gets the date 003-05-04 and the hour 14, so tests that depend on order have to tell
// entries apart by text or kind.
LogEntry entry(LogKind kind, std::string text, std::string speaker = "BAULEITER",
               std::optional<LogSite> site = std::nullopt) {
  LogEntry e;
  e.year = 3;
  e.month = 5;
  e.day = 4;
  e.hour = 14;
  e.kind = kind;
  e.speaker = std::move(speaker);
  e.text = std::move(text);
  e.site = site;
  return e;
}

// The number in the text is the index in the log: "ENTRY 0" is the oldest, n - 1 the newest. These
// texts fit one line, so an unfiltered list has as many lines as the log has entries.
MessageLog log_of(std::size_t n, LogKind kind = LogKind::advisor) {
  MessageLog log;
  for (std::size_t i = 0; i < n; ++i) log.add(entry(kind, "ENTRY " + std::to_string(i)));
  return log;
}

// The window is declared after the screen and the log it works with, so it is destroyed before
// them. The jump callback holds the kit's address, so a kit has to stay where it was built while
// its window is open.
struct LogKit {
  test::KeyOverridesReset reset;
  WindowScreen s;
  MessageLog log;
  LogWindow window;
  std::vector<LogSite> jumps;
  // Starts as true, so a check for false passes only if the callback ran and found the window
  // already closed.
  bool open_at_jump = true;

  explicit LogKit(render::Size size = {640, 480}) : s(size) {}
  bool open(Language language = Language::en) {
    return window.open(s.desktop, language, log, [this](const LogSite& site) {
      jumps.push_back(site);
      open_at_jump = window.is_open();
    });
  }
  // The point counts from the window's corner, which is read before the update because the update
  // may close the window. As the update runs before the release, the effect a test sees comes from
  // the press alone.
  void click(render::Point p, ui::Button button = ui::Button::left) {
    s.press({window.rect().x + p.x, window.rect().y + p.y}, button);
    window.update(s.desktop);
    s.release(button);
  }
  // The key does nothing to the window until the update reads it from the input.
  void key(ui::Key k, bool ctrl = false, bool shift = false, bool alt = false) {
    s.key(k, 0, ctrl, shift, alt);
    window.update(s.desktop);
  }
};

// A label loses its trailing colon, and a known speaker is named in the asked language whatever
// language the entry holds: "BANK CLERK" becomes "BANKBEAMTER" in German. Some known names get a
// short form, such as "SITE MGR". An unknown name stays whole, even at 13 letters, one more than a
// speaker line takes.
TEST(LogTexts, SpeakerLabels) {
  struct Case {
    std::string speaker;
    Language language;
    std::string label;
  };
  for (const Case& c : std::vector<Case>{
           {"BANKBEAMTER:", Language::de, "BANKBEAMTER"},
           {"BANKBEAMTER:", Language::en, "BANK CLERK"},
           {"BANK CLERK", Language::de, "BANKBEAMTER"},
           {"CONSTRUCTION MANAGER:", Language::en, "SITE MGR"},
           {to_game_text("BÖRSENMANAGER"), Language::de, to_game_text("BÖRSE")},
           {"STOCK EXCHANGE MANAGER", Language::en, "EXCHANGE"},
           {"ABCDEFGHIJKLM:", Language::de, "ABCDEFGHIJKLM"},
           {to_game_text("SEKRETÄRIN MEIER:"), Language::de, to_game_text("SEKRETÄRIN MEIER")},
           {"", Language::en, ""},
       }) {
    EXPECT_EQ(log_speaker_label(c.speaker, c.language), c.label) << c.speaker;
  }
}

// Lines hold 12 characters and break at blanks; a longer word is split, so the 13 letters of
// ADMINISTRATOR leave an "R" for the next line. Six lines are the limit: 80 letters would need
// seven, so the sixth keeps 11 and ends in a dot. An empty label gives one empty line, not none.
TEST(LogTexts, SpeakerLinesKeepTheWholeName) {
  struct Case {
    std::string label;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{
           {"", {""}},
           {"ABCDEFGHIJKL", {"ABCDEFGHIJKL"}},
           {to_game_text("SEKRETÄRIN MEIER"), {to_game_text("SEKRETÄRIN"), "MEIER"}},
           {"DEPARTMENT STORE ADMINISTRATOR", {"DEPARTMENT", "STORE", "ADMINISTRATO", "R"}},
           {std::string(80, 'X'), {std::string(12, 'X'), std::string(12, 'X'), std::string(12, 'X'),
                                   std::string(12, 'X'), std::string(12, 'X'), std::string(11, 'X') + "."}},
       }) {
    EXPECT_EQ(log_speaker_lines(c.label), c.lines) << c.label;
  }
}

TEST(LogTexts, CaptionKindsDatesAndHints) {
  const test::KeyOverridesReset reset;
  EXPECT_EQ(log_caption(Language::de), "NACHRICHTEN-LOG");
  EXPECT_EQ(log_filter_label(LogKind::stock, Language::de), to_game_text("BÖRSE"));
  EXPECT_EQ(log_filter_label(LogKind::advisor, Language::en), "ADVISORS");
  EXPECT_EQ(log_kind_name(LogKind::advisor, Language::en), "ADVISOR");
  EXPECT_EQ(log_kind_name(LogKind::construction, Language::de), "BAU");
  // The year is padded to three digits, and the entry's hour is left out.
  EXPECT_EQ(log_date_text(entry(LogKind::news, "")), "003-05-04");
  EXPECT_EQ(log_hint(Language::en)[1], "CLOSE: ESC, RIGHT CLICK, L OR OK");
  // The hint has to name the key that is bound now, so after rebinding the expected text is built
  // with key_label.
  set_key_overrides({{"message_log", "k"}});
  EXPECT_EQ(log_hint(Language::en)[1],
            to_small_text(to_game_text("CLOSE: ESC, RIGHT CLICK, " + key_label(KeyAction::message_log, Language::en) +
                                       " OR OK")));
  EXPECT_EQ(log_hint(Language::de)[0],
            to_small_text(to_game_text("EINTRAG ANKLICKEN: KARTE SPRINGT ZUM ORT. BLÄTTERN: MAUSRAD, PFEILE, BILD AUF / AB")));
}

TEST(LogLines, WrapAtMostThreeLinesAnEntry) {
  MessageLog log;
  log.add(entry(LogKind::news, std::string(240, 'A')));  // one long word: one line
  std::string words;
  // 48 words of five characters make 240, the longest text an entry keeps. Nine words and the
  // blanks between them take 9 * 4 + 8 = 44 characters, so the whole text would need six lines and
  // is held to three.
  for (int i = 0; i < 48; ++i) words += "WORD ";
  log.add(entry(LogKind::news, words.substr(0, 240)));
  log.add(entry(LogKind::news, ""));
  // A speaker longer than its column goes on over the entry's next lines, whole.
  log.add(entry(LogKind::advisor, "HALLO", to_game_text("SEKRETÄRIN MEIER:")));
  // Lines follow the order of the indexes passed in, not that of the log: entries 2, 1, 0 and 3
  // give 1 + 3 + 1 + 2 = 7 lines.
  const std::vector<LogLine> lines = log_lines(log, {2, 1, 0, 3}, Language::de);
  ASSERT_EQ(lines.size(), 7u);
  // An entry without text still takes a line, which carries its speaker.
  EXPECT_EQ(lines[0], (LogLine{2, true, "", "BAULEITER"}));
  EXPECT_EQ(lines[1].entry, 1u);
  EXPECT_TRUE(lines[1].first);
  EXPECT_FALSE(lines[2].first);
  EXPECT_EQ(lines[2].speaker, "");
  EXPECT_EQ(lines[3].entry, 1u);
  EXPECT_EQ(lines[3].text.size(), 44u);
  EXPECT_EQ(lines[4], (LogLine{0, true, std::string(240, 'A'), "BAULEITER"}));
  EXPECT_EQ(lines[5], (LogLine{3, true, "HALLO", to_game_text("SEKRETÄRIN")}));
  EXPECT_EQ(lines[6], (LogLine{3, false, "", "MEIER"}));
  // Four entries have the indexes 0 to 3; 4 is the first bad one and throws instead of being
  // skipped.
  EXPECT_THROW((void)log_lines(log, {4}, Language::de), std::out_of_range);
}

// The expected heights are 102 plus 16 for each row, centred with at least 16 above. A canvas 600
// high gives (600 - 32 - 102) / 16 = 29 rows, so the height is 566 and y is (600 - 566) / 2 = 17.
// The rows stop shrinking at six, so on a canvas 100 high the window reaches past the lower edge.
TEST(LogWindow, GeometryByCanvas) {
  struct Case {
    render::Size canvas;
    render::Rect rect;
    std::size_t rows;
  };
  for (const Case& c : std::vector<Case>{{{800, 600}, {92, 17, 616, 566}, 29},
                                         {{640, 480}, {12, 21, 616, 438}, 21},
                                         {{640, 231}, {12, 16, 616, 198}, 6},
                                         {{640, 230}, {12, 16, 616, 198}, 6},
                                         {{640, 100}, {12, 16, 616, 198}, 6}}) {
    LogKit k(c.canvas);
    const std::vector<std::uint8_t> before = k.s.pixels();
    ASSERT_TRUE(k.open());
    EXPECT_EQ(k.window.rect(), c.rect) << c.canvas.w << "x" << c.canvas.h;
    EXPECT_EQ(k.window.visible(), c.rows) << c.canvas.w << "x" << c.canvas.h;
    // Closing has to put back every pixel and free the background slot.
    k.window.close(k.s.desktop);
    EXPECT_EQ(k.s.pixels(), before);
    EXPECT_EQ(k.s.desktop.stack().used(), 0u);
  }
}

TEST(LogWindow, EmptyLogShowsTheEmptyText) {
  for (const Language language : {Language::de, Language::en}) {
    LogKit k;
    ASSERT_TRUE(k.open(language));
    const render::Rect r = k.window.rect();
    EXPECT_TRUE(k.s.label_at({r.x + 16, r.y + 59}, language == Language::de ? "KEINE NACHRICHTEN" : "NO MESSAGES"));
    // The term 16 * 21 stands for the full row area: an empty log does not make the window
    // shorter.
    EXPECT_TRUE(k.s.small_at({r.x + 16, r.y + 69 + 16 * 21}, log_hint(language)[0]));
    EXPECT_TRUE(k.s.small_at({r.x + 16, r.y + 80 + 16 * 21}, log_hint(language)[1]));
    EXPECT_TRUE(k.s.label_at({r.x + r.w - 80 + 1 + ui::FmtRenderer::centred_text_offset(64, 2), r.y + 74 + 16 * 21}, "OK"));
    const ui::HitTable& hits = k.window.hits();
    ASSERT_EQ(hits.size(), 7u);  // five filters, OK, end
    // Five filters share 584 pixels. In whole numbers the second starts at 16 + 584 / 5 = 132 and
    // the third at 16 + 584 * 2 / 5 = 249; a box ends two before the next one starts, here at 130
    // and 247.
    EXPECT_EQ(hits[0], ui::make_box(2, LogWindow::kFilterFirst, 16, 28, 130, 49, ui::kHoverSwap));
    EXPECT_EQ(hits[1], ui::make_box(2, LogWindow::kFilterFirst + 1, 132, 28, 247, 49, ui::kHoverSwap));
    EXPECT_EQ(hits[5], ui::make_box(2, LogWindow::kOk, 536, 406, 599, 427, ui::kHoverSwap));
    EXPECT_EQ(hits[6], ui::HitEntry{});
    // Every filter is on: its inside is green with the label drawn again.
    EXPECT_EQ(k.s.at(r.x + 17, r.y + 29), 203);
    EXPECT_EQ(k.s.at(r.x + 16 + 113, r.y + 48), 203);
  }
}

TEST(LogWindow, RowsShowDateSpeakerAndText) {
  LogKit k;
  k.log.add(entry(LogKind::bank, "FIRST", "BANKBEAMTER:"));
  std::string words;
  // At nine words a line, twenty words wrap into 9, 9 and 2, so this entry takes rows 0 to 2 and
  // the older one starts at row 3.
  for (int i = 0; i < 20; ++i) words += "WORD ";
  k.log.add(entry(LogKind::news, words, "", LogSite{10, 20, 3}));
  ASSERT_TRUE(k.open());
  const render::Rect r = k.window.rect();
  ASSERT_EQ(k.window.line_count(), 4u);  // newest first: three lines, then one
  EXPECT_TRUE(k.s.label_at({r.x + 16, r.y + 59}, "003-05-04"));
  EXPECT_TRUE(k.s.label_at({r.x + 96, r.y + 59}, "NEWS"));  // no speaker: the kind's name
  EXPECT_TRUE(k.s.label_at({r.x + 200, r.y + 59}, k.window.lines()[0].text));
  EXPECT_TRUE(k.s.label_at({r.x + 200, r.y + 75}, k.window.lines()[1].text));
  // The date stands on an entry's first line only.
  EXPECT_FALSE(k.s.label_at({r.x + 16, r.y + 75}, "003-05-04"));
  // The older entry below a separator.
  EXPECT_EQ(k.s.at(r.x + 16, r.y + 58 + 48 - 1), 11);
  EXPECT_EQ(k.s.at(r.x + 581, r.y + 58 + 48 - 1), 11);
  EXPECT_TRUE(k.s.label_at({r.x + 96, r.y + 58 + 48 + 1}, "BANK CLERK"));
  EXPECT_TRUE(k.s.label_at({r.x + 200, r.y + 58 + 48 + 1}, "FIRST"));
  // Only the rows of the entry with a site have boxes.
  const ui::HitTable& hits = k.window.hits();
  EXPECT_EQ(*test::hit(hits, LogWindow::kRowFirst), ui::make_box(2, LogWindow::kRowFirst, 16, 58, 580, 73, 0));
  EXPECT_NE(test::hit(hits, LogWindow::kRowFirst + 2), nullptr);
  EXPECT_EQ(test::hit(hits, LogWindow::kRowFirst + 3), nullptr);
  // A line refers to its entry by index in the log, so the last line listed belongs to entry 0.
  EXPECT_EQ(k.window.line_at(3)->entry, 0u);
  EXPECT_FALSE(k.window.line_at(4).has_value());
  EXPECT_FALSE(k.window.pick(k.s.desktop, 3));  // no site
  EXPECT_TRUE(k.window.is_open());
}

// With 22 lines for 21 rows the list can move by exactly one, so a missing clamp at either end
// would show at once.
TEST(LogWindow, ScrollingOneLineMoreThanRows) {
  LogKit k;
  k.log = log_of(22);
  ASSERT_TRUE(k.open());
  const std::size_t v = k.window.visible();
  ASSERT_EQ(v, 21u);
  EXPECT_TRUE(k.window.scrolls());
  EXPECT_EQ(test::hit(k.window.hits(), LogWindow::kScrollUp)->y1, 58);
  EXPECT_EQ(test::hit(k.window.hits(), LogWindow::kScrollDown)->y1, 16 * 21 + 37);
  k.key(ui::Key::end);
  EXPECT_EQ(k.window.top(), 1u);
  k.key(ui::Key::home, true);
  EXPECT_EQ(k.window.top(), 0u);
  k.key(ui::Key::page_down, false, true);
  EXPECT_EQ(k.window.top(), 1u);  // never past the last full page

  k.log = log_of(60);
  ASSERT_TRUE(k.open());
  k.key(ui::Key::page_down);
  // A page is one line less than the visible rows, 20 here, so the last line shown becomes the
  // first.
  EXPECT_EQ(k.window.top(), v - 1);
  k.key(ui::Key::up, false, false, true);
  EXPECT_EQ(k.window.top(), v - 2);
  // A positive wheel count moves towards the newer entries: 19 - 3 = 16.
  k.window.wheel(k.s.desktop, 3);
  EXPECT_EQ(k.window.top(), v - 5);
  k.click({590, 16 * 21 + 40});  // down arrow
  EXPECT_EQ(k.window.top(), v - 4);
  k.click({590, 60});  // up arrow
  EXPECT_EQ(k.window.top(), v - 5);
}

TEST(LogWindow, FiltersReturnToTheTop) {
  LogKit k;
  for (int i = 0; i < 30; ++i) k.log.add(entry(i % 2 == 0 ? LogKind::bank : LogKind::construction, "X"));
  ASSERT_TRUE(k.open());
  k.window.scroll(k.s.desktop, 5);
  ASSERT_EQ(k.window.top(), 5u);
  // The bank button off: its green goes, the list keeps the construction entries.
  k.click({20, 35});
  // x 20 lies in the first filter's box, 16 to 130, which belongs to news; the next click at 17
  // hits the same box and turns it on again.
  EXPECT_EQ(k.window.filter(), kAllLogKinds & ~log_bit(LogKind::news));
  k.click({16 + 1, 35});
  EXPECT_EQ(k.window.filter(), kAllLogKinds);
  k.window.scroll(k.s.desktop, 5);
  // The left edge of the third filter, bank: 16 + 233 = 249.
  const std::int32_t bank_x = 16 + 584 * 2 / 5;
  k.click({bank_x + 10, 35});
  EXPECT_EQ(k.window.filter(), kAllLogKinds & ~log_bit(LogKind::bank));
  EXPECT_EQ(k.window.top(), 0u);
  EXPECT_EQ(k.window.line_count(), 15u);
  EXPECT_EQ(k.s.at(k.window.rect().x + bank_x + 1, k.window.rect().y + 29), 11);
  k.click({bank_x + 10, 35});
  EXPECT_EQ(k.window.line_count(), 30u);
  EXPECT_EQ(k.window.top(), 0u);
  // 0xE0 sets bits 5 to 7 only. Bits that stand for no kind are masked off, and the filter of 0
  // that remains is kept, so nothing is listed.
  k.window.set_filter(k.s.desktop, 0xE0);  // no kind of the five
  EXPECT_EQ(k.window.filter(), 0);
  EXPECT_EQ(k.window.line_count(), 0u);
  const render::Rect r = k.window.rect();
  EXPECT_TRUE(k.s.label_at({r.x + 16, r.y + 59}, "NO MESSAGES"));
}

TEST(LogWindow, KeysThatClose) {
  LogKit k;
  k.log = log_of(3);
  ASSERT_TRUE(k.open());
  // With ctrl, shift or alt held, these keys must not close the window.
  k.key(ui::Key::escape, true);
  k.key(ui::Key::del, false, true);
  k.key(ui::Key::escape, false, false, true);
  EXPECT_TRUE(k.window.is_open());
  k.s.typed('l');
  // The letter and a press outside the window wait for the same update. The letter closes the
  // window, and the press has to be used up too, or it would still be pending for whatever reads
  // the input next.
  k.s.press({1, 1});
  k.window.update(k.s.desktop);
  EXPECT_FALSE(k.window.is_open());
  EXPECT_FALSE(k.s.desktop.input().left_pressed_pending());
  k.s.release();
  for (const ui::Key key : {ui::Key::escape, ui::Key::del}) {
    ASSERT_TRUE(k.open());
    k.key(key);
    EXPECT_FALSE(k.window.is_open());
  }
  // A rebound log key closes in place of the old one.
  set_key_overrides({{"message_log", "k"}});
  ASSERT_TRUE(k.open());
  k.s.typed('l');
  k.window.update(k.s.desktop);
  EXPECT_TRUE(k.window.is_open());
  k.s.typed('k');
  k.window.update(k.s.desktop);
  EXPECT_FALSE(k.window.is_open());
  // A right click and OK close.
  ASSERT_TRUE(k.open());
  k.click({300, 300}, ui::Button::right);
  EXPECT_FALSE(k.window.is_open());
  ASSERT_TRUE(k.open());
  // The point is (576, 416), inside the OK box of 536 to 599 by 406 to 427.
  k.click({k.window.rect().w - 40, 16 * 21 + 80});
  EXPECT_FALSE(k.window.is_open());
  EXPECT_TRUE(k.jumps.empty());
}

TEST(LogWindow, RowWithASiteClosesThenJumps) {
  LogKit k;
  k.log.add(entry(LogKind::construction, "BUILT", "BAULEITER", LogSite{12, 40, 5}));
  k.log.add(entry(LogKind::advisor, "NO PLACE"));
  const std::vector<std::uint8_t> before = k.s.pixels();
  ASSERT_TRUE(k.open());
  k.click({300, 58 + 5});  // the newest entry has no site: no box
  EXPECT_TRUE(k.window.is_open());
  EXPECT_TRUE(k.jumps.empty());
  // The second row covers y 74 to 89, so this click at 79 hits the older entry, which has a site.
  k.click({300, 58 + 16 + 5});
  EXPECT_FALSE(k.window.is_open());
  ASSERT_EQ(k.jumps.size(), 1u);
  EXPECT_EQ(k.jumps[0], (LogSite{12, 40, 5}));
  // The window closes before it calls back, so the jump starts with the window gone.
  EXPECT_FALSE(k.open_at_jump);
  EXPECT_EQ(k.s.pixels(), before);
}

TEST(LogWindow, LogGrowingWhileOpenIsListedAgain) {
  LogKit k;
  k.log = log_of(100);
  ASSERT_TRUE(k.open());
  k.key(ui::Key::end);
  EXPECT_EQ(k.window.top(), k.window.max_top());
  for (int i = 0; i < 10; ++i) k.log.add(entry(LogKind::news, "LATE"));
  k.window.update(k.s.desktop);
  EXPECT_EQ(k.window.line_count(), 110u);
  EXPECT_EQ(k.window.lines().front().text, "LATE");
  // The list was scrolled, so after the clear the update has to bring the top back to 0 as well,
  // and picking row 0 must fail instead of reading a line that is gone.
  k.log.clear();
  k.window.update(k.s.desktop);
  EXPECT_EQ(k.window.line_count(), 0u);
  EXPECT_EQ(k.window.top(), 0u);
  EXPECT_FALSE(k.window.pick(k.s.desktop, 0));
}

TEST(LogWindow, FullLogRotatingWhileOpenIsListedAgain) {
  LogKit k;
  k.log = log_of(kMaxLogEntries);
  ASSERT_TRUE(k.open());
  ASSERT_EQ(k.window.lines().front().text, "ENTRY 499");
  // A full log drops "ENTRY 0" for the new entry and stays at 500, so a window comparing sizes
  // alone would miss the change.
  k.log.add(entry(LogKind::news, "NEWEST"));
  ASSERT_EQ(k.log.size(), kMaxLogEntries);
  k.window.update(k.s.desktop);
  EXPECT_EQ(k.window.line_count(), kMaxLogEntries);
  EXPECT_EQ(k.window.lines().front().text, "NEWEST");
  EXPECT_EQ(k.window.lines().back().text, "ENTRY 1");
}

TEST(LogWindow, OpenWithoutAFreeSlotFails) {
  LogKit k;
  // Twenty saved areas use up the background slots. Opening must then fail before it draws
  // anything, since the window could not restore what it covers.
  for (std::int32_t i = 0; i < 20; ++i) ASSERT_TRUE(k.s.desktop.stack().save(k.s.desktop.canvas(), 100 + i, 0, 0, 4, 4));
  const std::vector<std::uint8_t> before = k.s.pixels();
  const testing::LogCapture log;
  EXPECT_FALSE(k.open());
  EXPECT_FALSE(k.window.is_open());
  EXPECT_EQ(k.s.pixels(), before);
  EXPECT_EQ(log.count("message log not opened: no free background slot (20 used)"), 1u);
}

TEST(LogWindow, ReopeningAfterDropShowsTheNewScreen) {
  LogKit k;
  ASSERT_TRUE(k.open());
  k.window.drop();
  // The pattern differs from the screen the window first covered, so closing after the second open
  // would reveal a background kept from before the drop. The count of used slots shows that the
  // drop left none taken.
  for (std::size_t i = 0; i < k.s.fb.pixels().size(); ++i) k.s.fb.pixels()[i] = static_cast<std::uint8_t>(i % 19);
  const std::vector<std::uint8_t> redrawn = k.s.pixels();
  ASSERT_TRUE(k.open(Language::de));
  k.window.close(k.s.desktop);
  EXPECT_EQ(k.s.pixels(), redrawn);
  EXPECT_EQ(k.s.desktop.stack().used(), 0u);
}

}  // namespace
}  // namespace vlk::app
