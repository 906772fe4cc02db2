/*
 * Checks which text set the windows, tables and clock names come from when a second language
 * covers part of the data. A helper builds a partial English set over the kit's German data. The
 * tests hand its address to the application through the resources, then compare languages, table
 * addresses and log lines. The application keeps that address, so the set is declared first and
 * outlives it. Language changes are written straight into the settings and reach the texts at the
 * next sync, called directly or run by a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/other_texts.hpp>

namespace vlk::app {
namespace {

using fixtures::AppDriver;
using fixtures::AppKit;

// Other texts in English over the kit's window table: windows 1 and 3 taken over, own DIAL and
// clock names but no PNAME.
OriginalTexts english_texts(TextSource source, const formats::T6Fmt& fmt) {
  OriginalTexts t;
  t.language = Language::en;
  t.source = source;
  t.edition = source == TextSource::edition ? "EN-CD" : "";
  t.fmt = fmt;
  t.dial = ui::fixtures::default_dial();
  ui::ClockNames clock;
  clock.month[0] = "JAN";
  clock.english_order = true;
  t.clock = clock;
  // One flag per window of the table, all off at first. The two lines after it index without a
  // check, so the table needs at least four windows.
  t.windows.assign(fmt.windows().size(), false);
  t.windows[1] = true;
  t.windows[3] = true;
  return t;
}

Settings english() {
  Settings s;
  s.language = Language::en;
  return s;
}

TEST(TextSets, OwnLabelsShowCoveredWindowsInEnglishAndTheRestInTheEditionsLanguage) {
  // Level and capture are set up before the application, because the line counted at the end is
  // written without a frame or a sync call in this test.
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  AppKit kit;
  const OriginalTexts other = english_texts(TextSource::own_labels, kit.fmt);
  AppResources res = kit.resources();
  res.other_texts = &other;
  GameApp app(res, kit.config(), english());
  EXPECT_EQ(app.wanted_texts(), &other);
  EXPECT_EQ(app.window_language(1), Language::en);
  EXPECT_EQ(app.window_language(3), Language::en);
  EXPECT_EQ(app.window_language(2), Language::de);
  // -1 and the flag count lie just outside the flags on either side; both fall back to German.
  EXPECT_EQ(app.window_language(-1), Language::de);
  EXPECT_EQ(app.window_language(static_cast<std::int64_t>(other.windows.size())), Language::de);
  // The windows ask through their context, which answers window by window as the application does.
  EXPECT_EQ(app.window_context().language(), Language::en);
  EXPECT_EQ(app.window_context().window_language(1), Language::en);
  EXPECT_EQ(app.window_context().window_language(2), Language::de);
  // The other texts' tables where they have them, the edition's otherwise.
  const ui::UiResources& ui = GameAppAccess::ui(app);
  // Addresses are compared, not contents: the English table is a copy of the kit's, so equal
  // contents would not tell which of the two is in use.
  EXPECT_EQ(ui.fmt, &other.fmt);
  EXPECT_EQ(ui.dial, &*other.dial);
  EXPECT_EQ(ui.pname, &kit.pname);
  EXPECT_EQ(GameAppAccess::clock_names(app).month[0], "JAN");
  EXPECT_TRUE(GameAppAccess::clock_names(app).english_order);
  EXPECT_EQ(log.count("original windows in en (own labels): 2 of "), 1u);
}

// Own labels do not count as an edition: the same English set that labels windows 1 and 3 still
// leads to the note.
TEST(TextSets, MissingEditionNoteIsGivenOncePerChangeToTheMissingLanguage) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  AppKit kit;
  const OriginalTexts other = english_texts(TextSource::own_labels, kit.fmt);
  AppResources res = kit.resources();
  res.other_texts = &other;
  GameApp app(res, kit.config(), Settings{});
  app.announce_missing_texts();  // German, as at start: nothing to say
  EXPECT_TRUE(app.notices().queued().empty());

  GameAppAccess::settings(app).language = Language::en;
  app.sync_texts();
  app.announce_missing_texts();
  // The language has not changed since the call before, so this one must queue nothing.
  app.announce_missing_texts();
  ASSERT_EQ(GameAppAccess::queued_messages(app).size(), 1u);
  EXPECT_EQ(GameAppAccess::queued_messages(app)[0].lines.empty(), false);
  EXPECT_EQ(log.count("menus in en: no imported edition in that language, a note is shown"), 1u);

  // Passing through German arms the note again. The first one is still queued, so the second
  // brings the count to 2.
  GameAppAccess::settings(app).language = Language::de;
  app.announce_missing_texts();
  GameAppAccess::settings(app).language = Language::en;
  app.announce_missing_texts();
  EXPECT_EQ(GameAppAccess::queued_messages(app).size(), 2u);
}

// Differs from the test before in the source of the set: with an edition in English there is
// nothing to announce.
TEST(TextSets, ImportedEditionInTheChosenLanguageGivesNoNote) {
  AppKit kit;
  const OriginalTexts other = english_texts(TextSource::edition, kit.fmt);
  AppResources res = kit.resources();
  res.other_texts = &other;
  GameApp app(res, kit.config(), Settings{});
  GameAppAccess::settings(app).language = Language::en;
  app.sync_texts();
  app.announce_missing_texts();
  EXPECT_TRUE(app.notices().queued().empty());
  EXPECT_EQ(app.window_language(1), Language::en);
}

TEST(TextSets, ClassicCanvasKeepsTheEditionsTexts) {
  AppKit kit;
  const OriginalTexts other = english_texts(TextSource::edition, kit.fmt);
  AppResources res = kit.resources();
  res.other_texts = &other;
  Settings s = english();
  s.extras.classic_canvas = true;
  GameApp app(res, kit.config(), s);
  // An English edition is at hand and English is chosen, yet the classic canvas alone rules the
  // other texts out.
  EXPECT_EQ(app.wanted_texts(), nullptr);
  EXPECT_EQ(app.window_language(1), Language::de);
  // English is chosen, but a window of the German data draws its labels in German.
  EXPECT_EQ(app.window_context().language(), Language::en);
  EXPECT_EQ(app.window_context().window_language(1), Language::de);
  EXPECT_EQ(GameAppAccess::ui(app).fmt, &kit.fmt);
  EXPECT_EQ(GameAppAccess::ui(app).dial, &kit.dial);
}

TEST(TextSets, SyncSwitchesOnlyOnAChangeAndGoesBackToTheEditionsTexts) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  AppKit kit;
  const OriginalTexts other = english_texts(TextSource::edition, kit.fmt);
  AppResources res = kit.resources();
  res.other_texts = &other;
  GameApp app(res, kit.config(), Settings{});
  app.set_canvas({640, 480});
  for (int i = 0; i < 3; ++i) app.frame(AppDriver::kFrameUs, true);
  // The prefix matches the line of either language, so three frames in German may log just the one
  // switch made at the start.
  EXPECT_EQ(log.count("original windows in "), 1u);
  GameAppAccess::settings(app).language = Language::en;
  for (int i = 0; i < 3; ++i) app.frame(AppDriver::kFrameUs, true);
  EXPECT_EQ(log.count("original windows in en (edition EN-CD): 2 of "), 1u);
  EXPECT_EQ(GameAppAccess::ui(app).fmt, &other.fmt);
  GameAppAccess::settings(app).language = Language::de;
  app.frame(AppDriver::kFrameUs, true);
  // One line from the start and one from the return; the English switch between them has its own
  // wording.
  EXPECT_EQ(log.count("original windows in the data's language (de)"), 2u);
  EXPECT_EQ(GameAppAccess::ui(app).fmt, &kit.fmt);
  EXPECT_EQ(GameAppAccess::clock_names(app).month[0], kit.resources().clock_names.month[0]);
}

}  // namespace
}  // namespace vlk::app
